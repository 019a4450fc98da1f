#include "VfsArchiveWriter.h"

#include "vyx/GarbageCollection.h"
#include "vyx/vyxVfs.h"
#include "vyx/vyxVfsFileProxy.h"
#include "vyx/vyxVfsIndex.h"

#include <TestSupport/LogCapture.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vfstest;

namespace {

QByteArray readProxy(vyxVfsFileProxy* proxy)
{
    std::unique_ptr<vyxVfsFileProxy> owned(proxy);
    if (!owned || !owned->open()) {
        return QByteArray("<none>");
    }
    QByteArray bytes(int(owned->size()), '\0');
    const qint64 got = owned->read(bytes.data(), bytes.size());
    return bytes.left(int(got));
}

// Runs the event loop until `condition` holds or the deadline passes.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

class VfsTest : public ::testing::Test
{
protected:
    QByteArray path(const QString& name) const { return m_dir.filePath(name).toUtf8(); }

    QByteArray store(const QString& name, const std::vector<Dir>& tree, bool scrambled = false)
    {
        ArchiveWriter writer;
        writer.scrambled = scrambled;
        EXPECT_TRUE(writeFile(m_dir.filePath(name), writer.write(tree)));
        return path(name);
    }

    QTemporaryDir m_dir;
    vyx::refptr<vyxVfs> m_vfs = vyx::make<vyxVfs>();
};

TEST_F(VfsTest, MergesDirectoriesIgnoringCaseAndPrefersTheFirstArchive)
{
    ASSERT_TRUE(m_vfs->loadVfsFile(store("one.vfsb",
        { Dir { "Devices", { Dir { "Pad", {}, { File { "same.xml", "first" } } } }, { File { "a.txt", "A" } } } })));
    ASSERT_TRUE(m_vfs->loadVfsFile(store("two.vfsb",
        { Dir { "DEVICES", { Dir { "pad", {}, { File { "SAME.xml", "second" } } } }, { File { "b.txt", "B" } } },
            Dir { "Other", {}, {} } },
        true)));

    const vyxVfsIndexNode& root = m_vfs->index()->root();
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0]->name, QStringLiteral("Devices"));
    EXPECT_EQ(root.children[1]->name, QStringLiteral("Other"));
    const vyxVfsIndexNode& devices = *root.children[0];
    ASSERT_EQ(devices.children.size(), 1u);
    EXPECT_EQ(devices.children[0]->name, QStringLiteral("Pad"));
    EXPECT_EQ(devices.children[0]->prefix, QStringLiteral("Devices/"));
    EXPECT_EQ(devices.prefix, QString());
    ASSERT_EQ(devices.files.size(), 2u);
    EXPECT_EQ(devices.files[0].second->name, QStringLiteral("a.txt"));
    EXPECT_EQ(devices.files[1].second->name, QStringLiteral("b.txt"));
    // A file held by both archives is there twice; lookups take the one loaded first.
    EXPECT_EQ(devices.children[0]->files.size(), 2u);
    EXPECT_EQ(readProxy(m_vfs->createFileProxy("Devices/Pad/same.xml")), "first");
    // Both archives' files are readable through the merged tree, the scrambled one unscrambled.
    EXPECT_EQ(readProxy(m_vfs->createFileProxy("devices/b.txt")), "B");
    EXPECT_EQ(readProxy(m_vfs->createFileProxy("DEVICES/A.TXT")), "A");
}

TEST_F(VfsTest, EntryTypesAndFileLookups)
{
    ASSERT_TRUE(m_vfs->loadVfsFile(store(
        "c.vfsb", { Dir { "Devices", { Dir { "Pad", {}, { File { "KnownDevices.xml", "<devices/>" } } } }, {} } })));
    struct Case
    {
        const char* path;
        int type;
        bool file;
    } cases[] = {
        { "", vyxVfs::Directory, false },
        { "Devices", vyxVfs::Directory, false },
        { "devices/", vyxVfs::Directory, false },
        { "Devices/Pad", vyxVfs::Directory, false },
        { "Devices/Pad/KnownDevices.xml", vyxVfs::File, true },
        { "DEVICES/PAD/KNOWNDEVICES.XML", vyxVfs::File, true },
        { "Devices/Pad/Missing.xml", vyxVfs::NoEntry, false },
        { "Missing/KnownDevices.xml", vyxVfs::NoEntry, false },
        { "Devices//Pad/KnownDevices.xml", vyxVfs::NoEntry, false },
        { "/Devices/Pad/KnownDevices.xml", vyxVfs::NoEntry, false },
        { "KnownDevices.xml", vyxVfs::NoEntry, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_vfs->entryType(c.path), c.type) << c.path;
        std::unique_ptr<vyxVfsFileProxy> proxy(m_vfs->createFileProxy(c.path));
        EXPECT_EQ(bool(proxy), c.file) << c.path;
    }
    EXPECT_EQ(readProxy(m_vfs->createFileProxy("devices/pad/knowndevices.xml")), "<devices/>");
}

TEST_F(VfsTest, LoadsEachPathOnceAndRefusesWhatIsNoArchive)
{
    const QByteArray archive = store("d.vfsb", { Dir { "D", {}, { File { "f", "x" } } } });
    QLoggingCategory::setFilterRules(QStringLiteral("vyx.vfs.info=true"));
    testsupport::LogCapture log;
    EXPECT_TRUE(m_vfs->loadVfsFile(archive));
    EXPECT_TRUE(m_vfs->loadVfsFile(archive));
    EXPECT_EQ(m_vfs->index()->root().children[0]->files.size(), 1u);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(log.count(QStringLiteral(
                  "bool vyxVfsPrivate::loadVfsFile(const char*) Path \"d.vfsb\" has been added to the index")),
        1);

    // Another name for the same file is another archive.
    const QByteArray other
        = QDir(m_dir.path()).filePath("../" + QFileInfo(m_dir.path()).fileName() + "/d.vfsb").toUtf8();
    EXPECT_TRUE(m_vfs->loadVfsFile(other));
    EXPECT_EQ(m_vfs->index()->root().children[0]->files.size(), 2u);

    ASSERT_TRUE(writeFile(m_dir.filePath("text.vfsb"), "just some text"));
    ASSERT_TRUE(writeFile(m_dir.filePath("tiny.vfsb"), "vfs"));
    for (const QByteArray& bad : { path("text.vfsb"), path("tiny.vfsb"), path("missing.vfsb") }) {
        log.clear();
        EXPECT_FALSE(m_vfs->loadVfsFile(bad)) << bad.constData();
        EXPECT_TRUE(log.contains(QtWarningMsg,
            QStringLiteral("bool vyxVfsPrivate::loadVfsFile(const char*) Path \"%1\" is not a vfsb files")
                .arg(QFileInfo(QString::fromUtf8(bad)).fileName())))
            << log.texts().join('\n').toStdString();
    }
}

TEST_F(VfsTest, CorruptArchiveIsSkippedAndTheRestLoads)
{
    QByteArray broken = ArchiveWriter().write({ Dir { "Broken", {}, { File { "f", "x" } } } });
    broken.chop(1);
    ASSERT_TRUE(writeFile(m_dir.filePath("broken.vfsb"), broken));
    store("good.vfsb", { Dir { "Good", {}, { File { "f", "ok" } } } });
    ASSERT_TRUE(writeFile(m_dir.filePath("notes.VFSB"), "not an archive"));

    testsupport::LogCapture log;
    EXPECT_TRUE(m_vfs->watchPath(m_dir.path().toUtf8()));
    EXPECT_EQ(m_vfs->entryType("Good/f"), vyxVfs::File);
    EXPECT_EQ(m_vfs->entryType("Broken"), vyxVfs::NoEntry);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Found corrupt vfsb")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("\"notes.VFSB\" is not a vfsb files")));
    EXPECT_FALSE(log.contains(QStringLiteral("\"broken.vfsb\" has been added")));
}

TEST_F(VfsTest, WatchPathRefusesAMissingFolder)
{
    EXPECT_FALSE(m_vfs->watchPath(""));
    EXPECT_FALSE(m_vfs->watchPath(path("nowhere")));
    // A file is not a folder either.
    store("e.vfsb", { Dir { "E", {}, {} } });
    EXPECT_FALSE(m_vfs->watchPath(path("e.vfsb")));
    EXPECT_EQ(m_vfs->entryType("E"), vyxVfs::NoEntry);
}

TEST_F(VfsTest, ArchiveCopiedIntoAWatchedFolderAppears)
{
    QTemporaryDir content;
    QTemporaryDir staging;
    ASSERT_TRUE(m_vfs->watchPath(content.path().toUtf8()));
    EXPECT_EQ(m_vfs->entryType("Late"), vyxVfs::NoEntry);

    ArchiveWriter writer;
    const QByteArray bytes = writer.write({ Dir { "Late", {}, { File { "news.txt", "arrived" } } } });
    // First only part of it, as seen while a copy is still running: refused for now...
    ASSERT_TRUE(writeFile(content.filePath("late.vfsb"), bytes.left(bytes.size() / 2)));
    testsupport::LogCapture log;
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Found corrupt vfsb")); }));
    EXPECT_EQ(m_vfs->entryType("Late"), vyxVfs::NoEntry);

    // ...and loaded once the whole file is in place.
    ASSERT_TRUE(writeFile(staging.filePath("late.vfsb"), bytes));
    QFile::remove(content.filePath("late.vfsb"));
    ASSERT_TRUE(QFile::rename(staging.filePath("late.vfsb"), content.filePath("late.vfsb")));
    ASSERT_TRUE(waitFor([&] { return m_vfs->entryType("late/NEWS.txt") == vyxVfs::File; }));
    EXPECT_EQ(readProxy(m_vfs->createFileProxy("Late/news.txt")), "arrived");

    // Deleting it does not take its contents away.
    ASSERT_TRUE(QFile::remove(content.filePath("late.vfsb")));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_vfs->entryType("Late/news.txt"), vyxVfs::File);
}

// A refused archive is tried again at every change of its folder, however many folders are
// watched and however often one is: one read and one warning per change.
TEST_F(VfsTest, RefusedArchiveIsRetriedOncePerChange)
{
    QTemporaryDir content;
    QTemporaryDir other;
    QTemporaryDir staging;
    ASSERT_TRUE(m_vfs->watchPath(content.path().toUtf8()));
    ASSERT_TRUE(m_vfs->watchPath(other.path().toUtf8()));
    ASSERT_TRUE(m_vfs->watchPath(content.path().toUtf8()));

    testsupport::LogCapture log;
    const QString refused = QStringLiteral("\"bad.vfsb\" is not a vfsb files");
    // Moved in whole, so that the folder changes once.
    ASSERT_TRUE(writeFile(staging.filePath("bad.vfsb"), "not an archive"));
    ASSERT_TRUE(QFile::rename(staging.filePath("bad.vfsb"), content.filePath("bad.vfsb")));
    ASSERT_TRUE(waitFor([&] { return log.count(refused) > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count(refused), 1);

    ASSERT_TRUE(writeFile(staging.filePath("unrelated.txt"), "x"));
    ASSERT_TRUE(QFile::rename(staging.filePath("unrelated.txt"), content.filePath("unrelated.txt")));
    ASSERT_TRUE(waitFor([&] { return log.count(refused) > 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count(refused), 2);
}

// The last reference usually goes on the collector's thread; the folder watcher must still be
// torn down on the thread that watches.
TEST(VfsLifetimeTest, ReleasedOnTheCollectorThreadTearsDownTheWatcherAtHome)
{
    QTemporaryDir content;
    testsupport::LogCapture log;
    {
        vyx::GarbageCollection collector(10);
        vyx::weakptr<vyxVfs> weak;
        {
            vyx::refptr<vyxVfs> vfs = vyx::make<vyxVfs>();
            ASSERT_TRUE(vfs->watchPath(content.path().toUtf8()));
            weak = vfs;
        }
        EXPECT_FALSE(weak.lock());
        ASSERT_TRUE(waitFor([&] { return collector.pendingCount() == 0; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(log.contains(QStringLiteral("another thread"))) << log.texts().join('\n').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("different thread"))) << log.texts().join('\n').toStdString();
}

} // namespace
