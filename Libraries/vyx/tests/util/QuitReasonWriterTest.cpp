#include "vyx/QuitReasonWriter.h"

#include "QtPrinters.h"
#include "TestSupport/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class QuitReasonWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        path = m_dir.filePath(QStringLiteral("vantor-quit-reason"));
        QuitReasonWriter::setFileUrl(QUrl::fromLocalFile(path));
        QuitReasonWriter::setWriteEnabled(false);
        QuitReasonWriter::resetReason();
    }

    void TearDown() override
    {
        QuitReasonWriter::setWriteEnabled(false);
        QuitReasonWriter::resetReason();
        QuitReasonWriter::setFileUrl(QUrl(QString::fromLatin1(QuitReasonWriter::kFileUrl)));
    }

    QByteArray content() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList folderEntries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    }

    QTemporaryDir m_dir;
    QString path;
};

} // namespace

TEST(QuitReasonsTest, NamesAndMetaObject)
{
    EXPECT_STREQ(QuitReasonWriter::kFileUrl, "file:///tmp/vantor-quit-reason");
    EXPECT_EQ(
        QUrl(QString::fromLatin1(QuitReasonWriter::kFileUrl)).toLocalFile(), QStringLiteral("/tmp/vantor-quit-reason"));
    const char* names[] = { "Poweroff", "Reboot", "UpdateFromLoader", "UpdateFromFile", "UpdateFromUrl",
        "UpdateFirmware", "TestApp", "ControllerMode", "AnalyticsChange" };
    const QMetaEnum metaEnum = QMetaEnum::fromType<QuitReasons::Reason>();
    ASSERT_EQ(metaEnum.keyCount(), 9);
    for (int value = 0; value < 9; ++value) {
        EXPECT_EQ(QuitReasons::reasonName(static_cast<QuitReasons::Reason>(value)), QLatin1String(names[value]));
        EXPECT_STREQ(metaEnum.valueToKey(value), names[value]);
    }
    EXPECT_TRUE(QuitReasons::reasonName(static_cast<QuitReasons::Reason>(9)).isEmpty());
}

TEST_F(QuitReasonWriterTest, WritesOnlyAChangedReasonAndExactlyItsName)
{
    QuitReasonWriter::setWriteEnabled(true);
    QuitReasonWriter::writeReason(QuitReasons::Reboot);
    EXPECT_EQ(content(), QByteArray("Reboot"));
    EXPECT_EQ(QuitReasonWriter::currentReason(), QuitReasons::Reboot);

    // The same reason again writes nothing.
    ASSERT_TRUE(QFile::remove(path));
    QuitReasonWriter::writeReason(QuitReasons::Reboot);
    EXPECT_FALSE(QFileInfo::exists(path));

    QuitReasonWriter::writeReason(QuitReasons::Poweroff);
    EXPECT_EQ(content(), QByteArray("Poweroff"));
    QuitReasonWriter::writeReason(QuitReasons::AnalyticsChange);
    EXPECT_EQ(content(), QByteArray("AnalyticsChange"));
    // A value outside the table leaves an empty file.
    QuitReasonWriter::writeReason(static_cast<QuitReasons::Reason>(42));
    EXPECT_EQ(content(), QByteArray());
    // No temporary file is left beside it.
    EXPECT_EQ(folderEntries(), QStringList { QStringLiteral("vantor-quit-reason") });
}

TEST_F(QuitReasonWriterTest, ReasonSetWhileDisabledIsWrittenOnEnable)
{
    QuitReasonWriter::writeReason(QuitReasons::UpdateFromUrl);
    EXPECT_FALSE(QFileInfo::exists(path));
    QuitReasonWriter::setWriteEnabled(true);
    EXPECT_EQ(content(), QByteArray("UpdateFromUrl"));
}

TEST_F(QuitReasonWriterTest, EnablingWithPoweroffWritesNothing)
{
    QuitReasonWriter::setWriteEnabled(true);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(QuitReasonWriterTest, ResetRemovesTheFileAndIsQuietWithoutOne)
{
    QuitReasonWriter::setWriteEnabled(true);
    QuitReasonWriter::writeReason(QuitReasons::TestApp);
    ASSERT_TRUE(QFileInfo::exists(path));
    testsupport::LogCapture log;
    QuitReasonWriter::resetReason();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QuitReasonWriter::currentReason(), QuitReasons::Poweroff);
    QuitReasonWriter::resetReason();
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(QuitReasonWriterTest, PlantedLinkDoesNotRedirectTheWrite)
{
    const QString victim = m_dir.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    ASSERT_TRUE(QFile::link(victim, path));
    QuitReasonWriter::setWriteEnabled(true);
    QuitReasonWriter::writeReason(QuitReasons::UpdateFirmware);

    QFile victimFile(victim);
    ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(victimFile.readAll(), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(content(), QByteArray("UpdateFirmware"));

    // A dangling link is removed itself; its target never comes into being.
    const QString nowhere = m_dir.filePath(QStringLiteral("nowhere"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(nowhere, path));
    QuitReasonWriter::resetReason();
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

TEST_F(QuitReasonWriterTest, UnwritableLocationIsOnlyLogged)
{
    QuitReasonWriter::setFileUrl(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing/vantor-quit-reason"))));
    QuitReasonWriter::setWriteEnabled(true);
    testsupport::LogCapture log;
    QuitReasonWriter::writeReason(QuitReasons::Reboot);
    EXPECT_TRUE(log.contains(
        QtWarningMsg, QStringLiteral("Unable to write quit reason to file! Error: No such file or directory")))
        << log.texts().join('\n').toStdString();
    EXPECT_EQ(QuitReasonWriter::currentReason(), QuitReasons::Reboot);
}
