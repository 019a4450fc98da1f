#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "FileFormats/MetaDataReader.h"
#include "FileFormats/MetaDataWriter.h"
#include "FileFormats/vyxFileFactory.h"
#include "FileFormats/vyxFileFormats.h"
#include "Platform/UnitPaths.h"
#include "TestMedia.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempUnitDir.h"
#include "WaitFor.h"

namespace {

class MetaDataWriterTest : public ::testing::Test
{
protected:
    MetaData reread(const QString& path)
    {
        vyx::refptr<vyxFile> file = factory->createFile(path.toUtf8().constData(), false);
        file->open(std::ios_base::in | std::ios_base::binary);
        MetaData m;
        EXPECT_TRUE(MetaDataReader::loadMetadata(file, m, ~0u));
        return m;
    }
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    QTemporaryDir dir;
    std::shared_ptr<vyxFileFactory> factory = std::make_shared<vyxFileFactory>(false);
};

TEST_F(MetaDataWriterTest, BpmIntoAnMp3WithoutTagCreatesId3v23)
{
    const QString path = testmedia::copyTo("plain.mp3", dir.path());
    ASSERT_TRUE(MetaDataWriter::updateMetadata(factory, path, MetaData::Bpm, QVariant("128")));
    EXPECT_EQ(reread(path)[MetaData::Bpm], "128");
    TagLib::MPEG::File file(path.toUtf8().constData());
    ASSERT_TRUE(file.hasID3v2Tag());
    EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 3u);
    // Updating reuses the frame.
    ASSERT_TRUE(MetaDataWriter::updateMetadata(factory, path, MetaData::Bpm, QVariant(130)));
    EXPECT_EQ(reread(path)[MetaData::Bpm], "130");
}

TEST_F(MetaDataWriterTest, FlacEditsAreReadBack)
{
    const QString path = testmedia::copyTo("tagged.flac", dir.path());
    const std::map<MetaData::MetaDataField, QVariant> edits { { MetaData::Bpm, "140" }, { MetaData::Key, "4A" },
        { MetaData::Label, "New Label" }, { MetaData::Composer, "New Composer" }, { MetaData::Remixer, "New Remixer" },
        { MetaData::Title, "New Title" }, { MetaData::TrackNumber, 3 }, { MetaData::Year, "1999" } };
    ASSERT_TRUE(MetaDataWriter::updateMetadata(factory, path, edits));
    const MetaData m = reread(path);
    EXPECT_EQ(m[MetaData::Bpm], "140");
    EXPECT_EQ(m[MetaData::Key], "4A");
    EXPECT_EQ(m[MetaData::Label], "New Label");
    EXPECT_EQ(m[MetaData::Composer], "New Composer");
    EXPECT_EQ(m[MetaData::Remixer], "New Remixer");
    EXPECT_EQ(m[MetaData::Title], "New Title");
    EXPECT_EQ(m[MetaData::TrackNumber], "3");
    EXPECT_EQ(m[MetaData::Year], "1999");
    // The audio is untouched.
    vyxFileFormats formats(factory);
    auto reader = formats.createReaderFor(path);
    ASSERT_TRUE(reader);
    EXPECT_EQ(testmedia::readAll(*reader).size(), size_t(2 * 22050));
}

TEST_F(MetaDataWriterTest, RefusedWritesLeaveTheFileAlone)
{
    const QString m4a = testmedia::copyTo("tagged.m4a", dir.path());
    const QByteArray before = contents(m4a);
    EXPECT_FALSE(MetaDataWriter::updateMetadata(factory, m4a, MetaData::Key, "5A"));
    EXPECT_EQ(contents(m4a), before);
    EXPECT_FALSE(MetaDataWriter::updateMetadata(factory, m4a, MetaData::Title, QVariant(QVariantList { 1, 2 })));
    EXPECT_EQ(contents(m4a), before);
    EXPECT_TRUE(MetaDataWriter::updateMetadata(factory, m4a, MetaData::FileSize, "1"));
    EXPECT_EQ(contents(m4a), before);
    EXPECT_FALSE(MetaDataWriter::updateMetadata(factory, dir.filePath("missing.mp3"), MetaData::Title, "x"));
}

TEST_F(MetaDataWriterTest, MapIsWrittenInFieldOrderUpToTheFirstFailure)
{
    const QString path = testmedia::copyTo("tagged.m4a", dir.path());
    const std::map<MetaData::MetaDataField, QVariant> edits { { MetaData::Bpm, "99" }, { MetaData::Title, "Second" },
        { MetaData::Artist, "First" }, { MetaData::Genre, "Never" } };
    EXPECT_FALSE(MetaDataWriter::updateMetadata(factory, path, edits));
    const MetaData m = reread(path);
    EXPECT_EQ(m[MetaData::Artist], "First");
    EXPECT_EQ(m[MetaData::Title], "Second");
    EXPECT_NE(m[MetaData::Genre], "Never");
}

TEST_F(MetaDataWriterTest, ConversionsAndId3Helper)
{
    bool ok = false;
    EXPECT_EQ(MetaDataWriter::convertQVariantToTagLibString(QVariant("Ünïcode"), ok),
        TagLib::String("Ünïcode", TagLib::String::UTF8));
    EXPECT_TRUE(ok);
    MetaDataWriter::convertQVariantToTagLibString(QVariant(), ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(MetaDataWriter::convertQVariantToUnsignedInt(QVariant("12"), ok), 12u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(MetaDataWriter::convertQVariantToUnsignedInt(QVariant("twelve"), ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(MetaDataWriter::addOrUpdateId3Tag("x", "TBPM", nullptr));
}

TEST_F(MetaDataWriterTest, NoWriteWhileDecksDecodeTheFile)
{
    testsupport::TempUnitDir unit;
    platform::setSimulationRoot(unit.root());
    QDir().mkpath(unit.unitPath(platform::kInternalPartition));
    for (bool caching : { false, true }) {
        const QString path = testmedia::copyTo("plain.mp3", dir.path(), caching ? "cached.mp3" : "plain.mp3");
        auto shared = std::make_shared<vyxFileFactory>(caching);
        vyxFileFormats formats(shared);
        auto reader = formats.createReaderFor(path);
        ASSERT_TRUE(reader);
        if (caching) {
            // The deck really reads through a cached file, and its copy exists meanwhile.
            ASSERT_TRUE(testmedia::waitFor([&] {
                return !QDir(unit.unitPath("/media/qx77-internal/BelcoraTempFiles")).entryList(QDir::Files).isEmpty();
            }));
        }
        EXPECT_FALSE(MetaDataWriter::updateMetadata(shared, path, MetaData::Bpm, "100")) << caching;
        reader.reset();
        EXPECT_TRUE(MetaDataWriter::updateMetadata(shared, path, MetaData::Bpm, "100")) << caching;
        EXPECT_EQ(reread(path)[MetaData::Bpm], "100") << caching;
    }
    platform::setSimulationRoot(QString());
}

TEST_F(MetaDataWriterTest, TagLibLogsStayRoutedAfterAWrite)
{
    const QString path = testmedia::copyTo("plain.mp3", dir.path());
    ASSERT_TRUE(MetaDataWriter::updateMetadata(factory, path, MetaData::Title, "x"));
    reread(path);
    ASSERT_TRUE(MetaDataWriter::updateMetadata(factory, path, MetaData::Title, "y"));
    TagLib::DebugListener* listener = MetaDataReader::installedTagLogListener();
    ASSERT_NE(listener, nullptr);
    QLoggingCategory::setFilterRules(QStringLiteral("vyx.metadata.reader.taglib.debug=true"));
    testsupport::LogCapture log;
    listener->printMessage("TagLib: a message\n");
    QLoggingCategory::setFilterRules(QString());
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().category, "vyx.metadata.reader.taglib");
    EXPECT_EQ(messages.front().text, "TagLib: a message");
}

} // namespace
