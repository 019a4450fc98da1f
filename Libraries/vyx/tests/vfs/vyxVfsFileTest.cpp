#include "VfsArchiveWriter.h"

#include "vyx/vyxVfsFile.h"
#include "vyx/vyxVfsFileProxy.h"

#include <TestSupport/LogCapture.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vfstest;

namespace {

class VfsFileTest : public ::testing::Test
{
protected:
    QString store(const QByteArray& bytes, const QString& name = QStringLiteral("a.vfsb"))
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    vyx::refptr<vyxVfsFile> open(const QByteArray& bytes) { return vyx::make<vyxVfsFile>(store(bytes)); }

    static QByteArray readAll(vyxVfsFileProxy& proxy, qint64 chunk)
    {
        QByteArray all;
        QByteArray buffer(int(chunk), '\0');
        for (;;) {
            const qint64 got = proxy.read(buffer.data(), chunk);
            EXPECT_GE(got, 0);
            if (got <= 0) {
                return all;
            }
            all.append(buffer.constData(), int(got));
        }
    }

    QTemporaryDir m_dir;
};

std::vector<Dir> sampleTree()
{
    return {
        Dir { "Devices", { Dir { "Pad", {}, { File { "KnownDevices.xml", patternBytes(200, 3) } } } },
            { File { "readme.txt", "hello" }, File { "empty", {} } } },
        Dir { "Skins", {}, { File { "main.qml", patternBytes(77, 9) } } },
    };
}

TEST_F(VfsFileTest, ReadsPlainAndScrambledContentsInAnyChunks)
{
    for (bool scrambled : { false, true }) {
        SCOPED_TRACE(scrambled ? "vfsx" : "vfsb");
        ArchiveWriter writer;
        writer.scrambled = scrambled;
        const QByteArray bytes = writer.write(sampleTree());
        auto archive = open(bytes);
        ASSERT_TRUE(archive->isValid());
        EXPECT_EQ(archive->isScrambled(), scrambled);

        const QByteArray expected = patternBytes(200, 3);
        for (qint64 chunk : { 1, 5, 37, 38, 39, 200, 4096 }) {
            std::unique_ptr<vyxVfsFileProxy> proxy(archive->createFileProxy("Devices/Pad/KnownDevices.xml"));
            ASSERT_TRUE(proxy);
            ASSERT_TRUE(proxy->open());
            EXPECT_EQ(proxy->size(), 200);
            EXPECT_EQ(readAll(*proxy, chunk), expected) << "chunk " << chunk;
        }

        // After a seek into the middle the key still lines up with the file's own positions.
        std::unique_ptr<vyxVfsFileProxy> proxy(archive->createFileProxy("Devices/Pad/KnownDevices.xml"));
        ASSERT_TRUE(proxy->open());
        for (qint64 at : { 0, 1, 37, 38, 111, 199 }) {
            ASSERT_TRUE(proxy->seek(at));
            EXPECT_EQ(proxy->pos(), at);
            EXPECT_EQ(readAll(*proxy, 13), expected.mid(int(at))) << "seek " << at;
        }

        // A plain archive holds the contents as they are.
        if (!scrambled) {
            const qint64 offset = proxy->dataOffset();
            EXPECT_EQ(bytes.mid(int(offset), 200), expected);
        } else {
            EXPECT_EQ(bytes.mid(int(proxy->dataOffset()), 200), scramble(expected));
        }
    }
}

TEST_F(VfsFileTest, SeekAndReadStayInsideTheFile)
{
    auto archive = open(ArchiveWriter().write(sampleTree()));
    std::unique_ptr<vyxVfsFileProxy> proxy(archive->createFileProxy("Devices/readme.txt"));
    ASSERT_TRUE(proxy && proxy->open());
    char buffer[64];
    // A read asking for more than remains gets only the file's own bytes, never the next file's.
    EXPECT_EQ(proxy->read(buffer, sizeof buffer), 5);
    EXPECT_EQ(QByteArray(buffer, 5), "hello");
    EXPECT_EQ(proxy->read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(proxy->seek(5));
    EXPECT_EQ(proxy->read(buffer, sizeof buffer), 0);
    EXPECT_FALSE(proxy->seek(6));
    EXPECT_FALSE(proxy->seek(-1));
    EXPECT_TRUE(proxy->seek(2));
    EXPECT_EQ(proxy->read(buffer, 2), 2);
    EXPECT_EQ(QByteArray(buffer, 2), "ll");
    // Closed and opened again it starts over.
    EXPECT_TRUE(proxy->close());
    ASSERT_TRUE(proxy->open());
    EXPECT_EQ(proxy->pos(), 0);
    EXPECT_EQ(proxy->read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], 'h');

    std::unique_ptr<vyxVfsFileProxy> empty(archive->createFileProxy("Devices/empty"));
    ASSERT_TRUE(empty && empty->open());
    EXPECT_EQ(empty->size(), 0);
    EXPECT_EQ(empty->read(buffer, sizeof buffer), 0);
}

TEST_F(VfsFileTest, MinusOneOffsetAndSizeReadAsZero)
{
    ArchiveWriter writer;
    QByteArray bytes = writer.write({ Dir { "D", {}, { File { "f", "abc" } } } });
    // The file record is the last record before the contents: name (4 + 1), offset, size.
    const int fileRecord = bytes.size() - 3 - 8;
    putInt32(bytes, fileRecord, -1);
    putInt32(bytes, fileRecord + 4, -1);
    auto archive = open(bytes);
    ASSERT_TRUE(archive->isValid());
    ASSERT_EQ(archive->dirEntry("D")->files.size(), 1u);
    EXPECT_EQ(archive->dirEntry("D")->files[0].dataOffset, 0);
    EXPECT_EQ(archive->dirEntry("D")->files[0].dataSize, 0);
    std::unique_ptr<vyxVfsFileProxy> proxy(archive->createFileProxy("D/f"));
    ASSERT_TRUE(proxy && proxy->open());
    EXPECT_EQ(proxy->size(), 0);
    char c;
    EXPECT_EQ(proxy->read(&c, 1), 0);

    // The proxy itself maps -1 the same way.
    vyxVfsFileProxy direct(archive.get(), -1, -1);
    EXPECT_EQ(direct.size(), 0);
    ASSERT_TRUE(direct.open());
    EXPECT_EQ(direct.pos(), 0);
}

TEST_F(VfsFileTest, NamesWithAndWithoutTerminatingZeroReadTheSame)
{
    for (bool zero : { false, true }) {
        ArchiveWriter writer;
        writer.zeroTerminatedNames = zero;
        auto archive = open(writer.write(sampleTree()));
        ASSERT_TRUE(archive->isValid());
        ASSERT_EQ(archive->root().subdirs.size(), 2u);
        EXPECT_EQ(archive->root().subdirs[0].name, QStringLiteral("Devices"));
        EXPECT_EQ(archive->root().subdirs[0].position, 28);
        std::unique_ptr<vyxVfsFileProxy> proxy(archive->createFileProxy("Devices/Pad/KnownDevices.xml"));
        EXPECT_TRUE(proxy) << "zero terminated " << zero;
    }
}

TEST_F(VfsFileTest, LookupsAreCaseSensitiveAndNeedADirectory)
{
    auto archive = open(ArchiveWriter().write(sampleTree()));
    struct Case
    {
        const char* path;
        bool found;
    } cases[] = {
        { "Devices/readme.txt", true },
        { "Devices/Pad/KnownDevices.xml", true },
        { "devices/readme.txt", false },
        { "Devices/README.txt", false },
        { "Devices", false },
        { "readme.txt", false },
        { "Devices/Pad", false },
        { "Devices//readme.txt", false },
        { "/Devices/readme.txt", false },
        { "Skins/main.qml", true },
    };
    for (const Case& c : cases) {
        std::unique_ptr<vyxVfsFileProxy> proxy(archive->createFileProxy(QString::fromUtf8(c.path)));
        EXPECT_EQ(bool(proxy), c.found) << c.path;
    }
    EXPECT_TRUE(archive->dirEntry("Devices/Pad"));
    EXPECT_EQ(archive->dirEntry("Devices/Pad")->files.size(), 1u);
    EXPECT_FALSE(archive->dirEntry("devices"));
    EXPECT_FALSE(archive->dirEntry("Devices/Missing"));
}

TEST_F(VfsFileTest, SubdirectoryCountWithoutTableGivesEmptyDirectories)
{
    ArchiveWriter writer;
    QByteArray bytes = writer.write({ Dir { "D", {}, { File { "f", "abc" } } } });
    const int fields = writer.dirRecordFields.at(0);
    putInt32(bytes, fields + 4, 3); // subdirectory count 3, table offset still -1
    auto archive = open(bytes);
    ASSERT_TRUE(archive->isValid());
    const auto* d = archive->dirEntry("D");
    ASSERT_TRUE(d);
    ASSERT_EQ(d->subdirs.size(), 3u);
    for (const auto& sub : d->subdirs) {
        EXPECT_TRUE(sub.name.isEmpty());
        EXPECT_TRUE(sub.subdirs.empty());
        EXPECT_TRUE(sub.files.empty());
    }

    // A file table offset of -1 leaves the files out whatever the count says.
    putInt32(bytes, fields + 4, 0);
    putInt32(bytes, fields + 8, -1);
    auto noFiles = open(bytes);
    ASSERT_TRUE(noFiles->isValid());
    EXPECT_TRUE(noFiles->dirEntry("D")->files.empty());
}

TEST_F(VfsFileTest, WrongIndexTagWarnsOnceAndReadsAsEmpty)
{
    QByteArray bytes = ArchiveWriter().write(sampleTree());
    bytes.replace(20, 4, "vfsj");
    testsupport::LogCapture log;
    auto archive = vyx::make<vyxVfsFile>(store(bytes, QStringLiteral("broken.vfsb")));
    EXPECT_FALSE(archive->isValid());
    EXPECT_TRUE(archive->root().subdirs.empty());
    EXPECT_EQ(log.count(QStringLiteral(
                  "void vyxVfsFile::buildIndex() Found corrupt vfsb, index hdr was not vfsi! File \"broken.vfsb\" "
                  "will not be used")),
        1);
    EXPECT_FALSE(archive->createFileProxy("Devices/readme.txt"));
    EXPECT_FALSE(archive->dirEntry("Devices"));

    // A file that cannot be opened reads the same way.
    testsupport::LogCapture missingLog;
    auto missing = vyx::make<vyxVfsFile>(m_dir.filePath(QStringLiteral("missing.vfsb")));
    EXPECT_FALSE(missing->isValid());
    EXPECT_TRUE(missingLog.contains(QtWarningMsg, QStringLiteral("index hdr was not vfsi")));
}

TEST_F(VfsFileTest, EveryTruncationOfAnArchiveIsRefused)
{
    for (bool scrambled : { false, true }) {
        ArchiveWriter writer;
        writer.scrambled = scrambled;
        const QByteArray bytes = writer.write(sampleTree());
        ASSERT_TRUE(open(bytes)->isValid());
        for (int size = 0; size < bytes.size(); ++size) {
            testsupport::LogCapture log;
            auto archive = open(bytes.left(size));
            EXPECT_FALSE(archive->isValid()) << "size " << size;
            EXPECT_TRUE(archive->root().subdirs.empty()) << "size " << size;
            EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("will not be used"))) << "size " << size;
        }
    }
}

// Index records that a broken or hostile tool could write. Each must be refused with a warning:
// no endless recursion, no allocation beyond what the archive's size allows, no read outside it.
TEST_F(VfsFileTest, CraftedIndexesAreRefused)
{
    ArchiveWriter writer;
    const QByteArray good = writer.write({ Dir { "A", { Dir { "B", {}, { File { "f", "xyz" } } } }, {} } });
    const int a = writer.dirRecordFields.at(0); // subdir offset, subdir count, file offset, file count
    const int b = writer.dirRecordFields.at(1);
    const int fileRecord = good.size() - 3 - 8;

    struct Case
    {
        const char* what;
        std::function<void(QByteArray&)> damage;
        const char* reason;
    };
    const std::vector<Case> cases = {
        { "table pointing at its own record", [&](QByteArray& x) { putInt32(x, a, 28); }, "more records" },
        { "child pointing back at its parent's table",
            [&](QByteArray& x) {
                putInt32(x, b, 28);
                putInt32(x, b + 4, 1);
            },
            "more records" },
        { "top-level count far beyond the file", [](QByteArray& x) { putInt32(x, 24, 0x7fffffff); }, "beyond the end" },
        { "negative top-level count", [](QByteArray& x) { putInt32(x, 24, -5); }, "negative record count" },
        { "huge count without a table",
            [&](QByteArray& x) {
                putInt32(x, a, -1);
                putInt32(x, a + 4, 0x7fffffff);
            },
            "more records" },
        { "negative subdirectory count", [&](QByteArray& x) { putInt32(x, a + 4, -1); }, "negative record count" },
        { "subdirectory table beyond the end", [&](QByteArray& x) { putInt32(x, a, 0x7ffffff0); }, "beyond the end" },
        { "negative subdirectory table offset", [&](QByteArray& x) { putInt32(x, a, -2); }, "beyond the end" },
        { "file table beyond the end", [&](QByteArray& x) { putInt32(x, b + 8, x.size()); }, "beyond the end" },
        { "file count beyond the end", [&](QByteArray& x) { putInt32(x, b + 12, 1000); }, "beyond the end" },
        { "negative name length", [](QByteArray& x) { putInt32(x, 28, -1); }, "a name reaches beyond" },
        { "name longer than the file", [](QByteArray& x) { putInt32(x, 28, 0x7fffffff); }, "a name reaches beyond" },
        { "file contents beyond the end", [&](QByteArray& x) { putInt32(x, fileRecord + 4, 4); },
            "contents reach beyond" },
        { "file data offset negative", [&](QByteArray& x) { putInt32(x, fileRecord, -7); }, "contents reach beyond" },
        { "file data size negative", [&](QByteArray& x) { putInt32(x, fileRecord + 4, -2); }, "contents reach beyond" },
        { "file range overflowing int32",
            [&](QByteArray& x) {
                putInt32(x, fileRecord, 0x7fffffff);
                putInt32(x, fileRecord + 4, 0x7fffffff);
            },
            "contents reach beyond" },
    };
    ASSERT_TRUE(open(good)->isValid());
    for (const Case& c : cases) {
        QByteArray bytes = good;
        c.damage(bytes);
        testsupport::LogCapture log;
        auto archive = open(bytes);
        EXPECT_FALSE(archive->isValid()) << c.what;
        EXPECT_TRUE(archive->root().subdirs.empty()) << c.what;
        EXPECT_FALSE(archive->createFileProxy("A/B/f")) << c.what;
        EXPECT_EQ(log.count(QStringLiteral("Found corrupt vfsb")), 1) << c.what;
        EXPECT_TRUE(log.contains(QtWarningMsg, QString::fromUtf8(c.reason)))
            << c.what << ": " << log.texts().join('\n').toStdString();
    }
}

// Forty tables of two records, each record pointing at the next table: under two kilobytes
// that would read as 2^40 directories if records could be read more than once. The nesting is
// within the depth limit, so only the size budget can stop it.
TEST_F(VfsFileTest, SharedTablesCannotMultiplyTheIndex)
{
    constexpr int kTables = 40;
    constexpr int kRecordSize = 4 + 1 + 16;
    QByteArray bytes("vfsb");
    bytes.append(QByteArray(16, '\0'));
    bytes.append("vfsi");
    bytes.append(QByteArray(4, '\0'));
    putInt32(bytes, 24, 2);
    const int firstTable = bytes.size();
    for (int t = 0; t < kTables; ++t) {
        const int nextTable = firstTable + (t + 1) * 2 * kRecordSize;
        for (int i = 0; i < 2; ++i) {
            QByteArray record(kRecordSize, '\0');
            putInt32(record, 0, 1);
            record[4] = char('a' + i);
            putInt32(record, 5, t + 1 < kTables ? nextTable : -1);
            putInt32(record, 9, t + 1 < kTables ? 2 : 0);
            putInt32(record, 13, -1);
            putInt32(record, 17, 0);
            bytes.append(record);
        }
    }
    testsupport::LogCapture log;
    auto archive = open(bytes);
    EXPECT_FALSE(archive->isValid());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("index holds more records than the archive can")));
}

TEST_F(VfsFileTest, NestingDepthIsLimited)
{
    auto chain = [](int depth) {
        Dir leaf { "L", {}, { File { "f", "deep" } } };
        for (int i = 1; i < depth; ++i) {
            leaf = Dir { "L", { leaf }, {} };
        }
        return std::vector<Dir> { leaf };
    };
    auto deepest = open(ArchiveWriter().write(chain(vyxVfsFile::kMaxDirectoryDepth)));
    EXPECT_TRUE(deepest->isValid());

    testsupport::LogCapture log;
    auto tooDeep = open(ArchiveWriter().write(chain(vyxVfsFile::kMaxDirectoryDepth + 1)));
    EXPECT_FALSE(tooDeep->isValid());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("directories nested too deeply")));
}

// The fuzz seeds are written by a separate script from the same layout: both writers and the
// reader must agree, scrambling key included.
TEST_F(VfsFileTest, FuzzSeedArchivesReadAsTheirScriptWroteThem)
{
    const QDir corpus(QStringLiteral(VYX_SOURCE_DIR "/fuzz/vfsarchive/corpus"));
    QByteArray expected;
    for (int i = 0; i < 90; ++i) {
        expected.append(char(i));
    }
    for (const char* seed : { "plain.vfsb", "scrambled.vfsb", "zero-terminated-names.vfsb" }) {
        auto archive = vyx::make<vyxVfsFile>(corpus.filePath(QString::fromUtf8(seed)));
        ASSERT_TRUE(archive->isValid()) << seed;
        std::unique_ptr<vyxVfsFileProxy> proxy(archive->createFileProxy("Skins/main.qml"));
        ASSERT_TRUE(proxy && proxy->open()) << seed;
        EXPECT_EQ(readAll(*proxy, 64), expected) << seed;
    }
    for (const char* seed : { "truncated.vfsb", "wrong-tag.vfsb", "deep.vfsb", "cyclic.vfsb" }) {
        testsupport::LogCapture log;
        EXPECT_FALSE(vyx::make<vyxVfsFile>(corpus.filePath(QString::fromUtf8(seed)))->isValid()) << seed;
    }
}

} // namespace
