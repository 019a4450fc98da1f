#include "VfsArchiveWriter.h"

#include "vyx/vyxVfs.h"
#include "vyx/vyxVfsFileDazuza.h"
#include "vyx/vyxVfsFileDazuzaHandler.h"
#include "vyx/vyxVfsIndex.h"

#include <TestSupport/LogCapture.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace vfstest;

namespace {

// Two archives, one scrambled, both loaded and reached through Qt's own file classes.
class VfsFileDazuzaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ArchiveWriter plain;
        m_plainArchive = plain.write({
            Dir { "Devices", { Dir { "Pad", {}, { File { "KnownDevices.xml", m_known } } } },
                { File { "list.txt", "one\ntwo\nthree\n" }, File { "shared.txt", "plain" } } },
            Dir { "Skins", {}, {} },
        });
        ASSERT_TRUE(writeFile(m_dir.filePath("plain.vfsb"), m_plainArchive));
        ArchiveWriter scrambled;
        scrambled.scrambled = true;
        ASSERT_TRUE(writeFile(m_dir.filePath("secret.vfsb"),
            scrambled.write({ Dir { "devices", {}, { File { "shared.txt", "scrambled" }, File { "big.bin", m_big } } },
                Dir { "Fonts", {}, {} } })));
        ASSERT_TRUE(m_vfs->loadVfsFile(m_dir.filePath("plain.vfsb").toUtf8()));
        ASSERT_TRUE(m_vfs->loadVfsFile(m_dir.filePath("secret.vfsb").toUtf8()));
        m_handler = std::make_unique<vyxVfsFileDazuzaHandler>(m_vfs);
    }

    static QStringList list(const QString& path, QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot)
    {
        return QDir(path).entryList(filters, QDir::Unsorted);
    }

    QTemporaryDir m_dir;
    const QByteArray m_known = patternBytes(300, 1);
    const QByteArray m_big = patternBytes(70000, 5);
    QByteArray m_plainArchive;
    vyx::refptr<vyxVfs> m_vfs = vyx::make<vyxVfs>();
    std::unique_ptr<vyxVfsFileDazuzaHandler> m_handler;
};

TEST_F(VfsFileDazuzaTest, QFileReadsArchivedFilesUnderEveryNameForm)
{
    for (const char* name : { "vfs:/Devices/Pad/KnownDevices.xml", "/vfs:/Devices/Pad/KnownDevices.xml",
             "vfs:/DEVICES/pad/knowndevices.XML", "vfs://Devices/./Pad/../Pad/KnownDevices.xml",
             "/vfs:Devices/Pad/KnownDevices.xml" }) {
        QFile file(QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(file.size(), 300) << name;
        EXPECT_EQ(file.readAll(), m_known) << name;
        EXPECT_TRUE(file.atEnd());
    }

    QFile big(QStringLiteral("vfs:/Devices/big.bin"));
    ASSERT_TRUE(big.open(QIODevice::ReadOnly));
    EXPECT_EQ(big.readAll(), m_big);
    ASSERT_TRUE(big.seek(40000));
    EXPECT_EQ(big.read(100), m_big.mid(40000, 100));
    EXPECT_FALSE(big.seek(70001));

    QFile lines(QStringLiteral("vfs:/devices/list.txt"));
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_EQ(lines.readLine(), "one\n");
    EXPECT_EQ(lines.readLine(), "two\n");

    // The first archive loaded wins for a file both hold.
    QFile shared(QStringLiteral("vfs:/Devices/shared.txt"));
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
    EXPECT_EQ(shared.readAll(), "plain");

    QFile missing(QStringLiteral("vfs:/Devices/none.txt"));
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    QFile directory(QStringLiteral("vfs:/Devices"));
    EXPECT_FALSE(directory.open(QIODevice::ReadOnly));
}

TEST_F(VfsFileDazuzaTest, NothingCanBeWrittenOrChanged)
{
    const QString name = QStringLiteral("vfs:/Devices/list.txt");
    for (QIODevice::OpenMode mode : { QIODevice::OpenMode(QIODevice::WriteOnly),
             QIODevice::OpenMode(QIODevice::ReadWrite), QIODevice::OpenMode(QIODevice::Append) }) {
        QFile file(name);
        EXPECT_FALSE(file.open(mode)) << int(mode);
    }
    QFile file(name);
    EXPECT_FALSE(file.remove());
    EXPECT_FALSE(file.rename(QStringLiteral("vfs:/Devices/moved.txt")));
    EXPECT_FALSE(file.link(m_dir.filePath(QStringLiteral("link"))));
    EXPECT_FALSE(file.resize(3));
    EXPECT_FALSE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(QDir(QStringLiteral("vfs:/Devices")).mkdir(QStringLiteral("New")));
    EXPECT_FALSE(QDir(QStringLiteral("vfs:/")).rmdir(QStringLiteral("Skins")));

    QFile readBack(name);
    ASSERT_TRUE(readBack.open(QIODevice::ReadOnly));
    EXPECT_EQ(readBack.write("x"), -1);
    EXPECT_EQ(readBack.readAll(), "one\ntwo\nthree\n");
    QFile archive(m_dir.filePath(QStringLiteral("plain.vfsb")));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    EXPECT_EQ(archive.readAll(), m_plainArchive);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("link"))));
}

TEST_F(VfsFileDazuzaTest, RefusedOperationsLogTheirArguments)
{
    QLoggingCategory::setFilterRules(QStringLiteral("vyx.vfs.fileenging.debug=true"));
    testsupport::LogCapture log;
    vyxVfsFileDazuza engine(m_vfs, QStringLiteral("vfs:/Devices/list.txt"));
    EXPECT_FALSE(engine.rename(QStringLiteral("other")));
    EXPECT_FALSE(engine.mkdir(QStringLiteral("x"), true));
    EXPECT_FALSE(engine.setSize(12));
    EXPECT_EQ(engine.write("abc", 3), 0);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(
        log.contains(QtDebugMsg, QStringLiteral("virtual bool vyxVfsFileDazuza::rename(const QString&) \"other\"")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("virtual bool vyxVfsFileDazuza::mkdir(const QString&, bool) const \"x\" true")));
    EXPECT_TRUE(log.contains(QStringLiteral("virtual bool vyxVfsFileDazuza::setSize(qint64) 12")));
    EXPECT_TRUE(log.contains(QStringLiteral("virtual qint64 vyxVfsFileDazuza::write(const char*, qint64) 0x")));
    for (const auto& message : log.messages()) {
        EXPECT_EQ(message.category, QStringLiteral("vyx.vfs.fileenging"));
    }

    // Off by default: the category starts at warning level.
    testsupport::LogCapture quiet;
    EXPECT_FALSE(engine.remove());
    EXPECT_TRUE(quiet.messages().empty());
}

TEST_F(VfsFileDazuzaTest, QFileInfoReportsTypesExistenceAndNames)
{
    const QFileInfo file(QStringLiteral("vfs:/Devices/Pad/KnownDevices.xml"));
    EXPECT_TRUE(file.exists());
    EXPECT_TRUE(file.isFile());
    EXPECT_FALSE(file.isDir());
    // Size is only known once the file has been opened.
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(file.fileName(), QStringLiteral("KnownDevices.xml"));

    const QFileInfo dir(QStringLiteral("vfs:/devices/PAD"));
    EXPECT_TRUE(dir.exists());
    EXPECT_TRUE(dir.isDir());
    EXPECT_FALSE(dir.isFile());
    EXPECT_TRUE(QFileInfo(QStringLiteral("vfs:/Fonts")).isDir());
    EXPECT_TRUE(QDir(QStringLiteral("vfs:/Skins")).exists());

    EXPECT_FALSE(QFileInfo(QStringLiteral("vfs:/Devices/Pad/Other.xml")).exists());
    EXPECT_FALSE(QFileInfo(QStringLiteral("vfs:/Nowhere/KnownDevices.xml")).exists());
    EXPECT_FALSE(QDir(QStringLiteral("vfs:/Nowhere")).exists());

    vyxVfsFileDazuza engine(m_vfs, QStringLiteral("vfs:/Devices/Pad/KnownDevices.xml"));
    using E = QAbstractFileEngine;
    EXPECT_EQ(engine.fileName(E::DefaultName), QStringLiteral("vfs:/Devices/Pad/KnownDevices.xml"));
    EXPECT_EQ(engine.fileName(E::CanonicalName), QStringLiteral("vfs:/Devices/Pad/KnownDevices.xml"));
    EXPECT_EQ(engine.fileName(E::BaseName), QStringLiteral("KnownDevices.xml"));
    EXPECT_EQ(engine.fileName(E::PathName), QStringLiteral("vfs:/Devices/Pad/"));
    EXPECT_EQ(engine.fileName(E::AbsolutePathName), QStringLiteral("vfs:/Devices/Pad/"));
    EXPECT_TRUE(engine.fileName(E::LinkName).isNull());
    EXPECT_EQ(vyxVfsFileDazuza(m_vfs, QStringLiteral("vfs:/Devices")).fileName(E::PathName), QStringLiteral("vfs:/"));
    EXPECT_EQ(engine.fileFlags(E::PermsMask), E::FileFlags());
    EXPECT_EQ(engine.fileFlags(E::FileType | E::ExistsFlag | E::ReadOwnerPerm), E::FileType | E::ExistsFlag);
    EXPECT_EQ(engine.fileFlags(E::DirectoryType), E::FileType);
    EXPECT_FALSE(engine.fileTime(E::ModificationTime).isValid());

    // Cleaning happens only when the engine is made; a later name is taken as it is.
    engine.setFileName(QStringLiteral("vfs:/Devices/./list.txt"));
    EXPECT_EQ(engine.path(), QStringLiteral("Devices/./list.txt"));
    EXPECT_EQ(engine.fileFlags(E::ExistsFlag), E::FileFlags());
}

TEST_F(VfsFileDazuzaTest, DirectoriesListDirectoriesFirstThenFilesOfAllArchives)
{
    EXPECT_EQ(list(QStringLiteral("vfs:/")),
        (QStringList { QStringLiteral("Devices"), QStringLiteral("Skins"), QStringLiteral("Fonts") }));
    EXPECT_EQ(list(QStringLiteral("vfs:/devices")),
        (QStringList { QStringLiteral("Pad"), QStringLiteral("list.txt"), QStringLiteral("shared.txt"),
            QStringLiteral("shared.txt"), QStringLiteral("big.bin") }));
    EXPECT_EQ(
        list(QStringLiteral("vfs:/Devices"), QDir::Dirs | QDir::NoDotAndDotDot), QStringList { QStringLiteral("Pad") });
    EXPECT_EQ(QDir(QStringLiteral("vfs:/Devices")).entryList({ QStringLiteral("*.txt") }, QDir::Files),
        (QStringList { QStringLiteral("list.txt"), QStringLiteral("shared.txt"), QStringLiteral("shared.txt") }));
    EXPECT_TRUE(list(QStringLiteral("vfs:/Nowhere")).isEmpty());
    EXPECT_TRUE(list(QStringLiteral("vfs:/Skins")).isEmpty());

    // A recursive walk reaches every file, and each listed path opens.
    QStringList files;
    QDirIterator it(QStringLiteral("vfs:/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files << path;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    }
    files.sort();
    EXPECT_EQ(files,
        (QStringList { QStringLiteral("vfs:/Devices/Pad/KnownDevices.xml"), QStringLiteral("vfs:/Devices/big.bin"),
            QStringLiteral("vfs:/Devices/list.txt"), QStringLiteral("vfs:/Devices/shared.txt"),
            QStringLiteral("vfs:/Devices/shared.txt") }));
}

TEST_F(VfsFileDazuzaTest, OtherNamesAreLeftToQt)
{
    EXPECT_EQ(m_handler->create(m_dir.filePath(QStringLiteral("plain.vfsb"))), nullptr);
    EXPECT_EQ(m_handler->create(QStringLiteral("VFS:/Devices")), nullptr);
    std::unique_ptr<QAbstractFileEngine> engine(m_handler->create(QStringLiteral("/vfs:/Devices")));
    EXPECT_NE(engine, nullptr);

    QFile real(m_dir.filePath(QStringLiteral("plain.vfsb")));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    EXPECT_EQ(real.readAll(), m_plainArchive);

    // Without a handler "vfs:" names are ordinary (missing) relative files.
    m_handler.reset();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("vfs:/Devices/list.txt")));
}

// Archives are merged on the watching thread while other threads open and list "vfs:" names.
TEST(VfsFileDazuzaThreadTest, ListingAndReadingWhileArchivesAreMerged)
{
    QTemporaryDir dir;
    vyx::refptr<vyxVfs> vfs = vyx::make<vyxVfs>();
    vyxVfsFileDazuzaHandler handler(vfs);
    ArchiveWriter writer;
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("0.vfsb")),
        writer.write({ Dir { "Shared", {}, { File { "always.txt", "here" } } } })));
    ASSERT_TRUE(vfs->loadVfsFile(dir.filePath(QStringLiteral("0.vfsb")).toUtf8()));

    std::atomic<bool> stop { false };
    std::atomic<int> failures { 0 };
    std::atomic<int> rounds { 0 };
    std::thread reader([&] {
        while (!stop.load()) {
            QFile file(QStringLiteral("vfs:/shared/ALWAYS.txt"));
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != "here") {
                ++failures;
            }
            int entries = 0;
            QDirIterator it(QStringLiteral("vfs:/"), QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                ++entries;
            }
            if (entries < 2 || vfs->entryType("Shared") != vyxVfs::Directory) {
                ++failures;
            }
            ++rounds;
        }
    });

    constexpr int kArchives = 40;
    for (int i = 1; i <= kArchives; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QString path = dir.filePath(QString::number(i) + QStringLiteral(".vfsb"));
        ASSERT_TRUE(writeFile(path,
            writer.write(
                { Dir { "Shared", { Dir { "Sub" + n, {}, { File { "f" + n, n } } } }, { File { "g" + n, n } } },
                    Dir { "Top" + n, {}, { File { "h", n } } } })));
        ASSERT_TRUE(vfs->loadVfsFile(path.toUtf8()));
    }
    // Let the reader finish a few rounds over the complete tree as well.
    const int seen = rounds.load();
    QDeadlineTimer deadline(10000);
    while (rounds.load() < seen + 3 && !deadline.hasExpired()) {
        std::this_thread::yield();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(vfs->index()->root().children.size(), size_t(kArchives + 1));
    EXPECT_EQ(QDir(QStringLiteral("vfs:/Shared")).entryList(QDir::Files).size(), 1 + kArchives);
}

} // namespace
