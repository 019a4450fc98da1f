#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "FileFormats/vyxFileFactory.h"
#include "TestSupport/LogCapture.h"

namespace {

class vyxFileTest : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

    QTemporaryDir dir;
    std::shared_ptr<vyxFileFactory> factory = std::make_shared<vyxFileFactory>(false);
};

TEST_F(vyxFileTest, ReadWriteSeekTruncateRemove)
{
    const QString path = write("data.bin", "0123456789");
    vyx::refptr<vyxFile> file = factory->createFile(path.toUtf8().constData(), false);
    EXPECT_STREQ(file->fileName(), path.toUtf8().constData());
    EXPECT_FALSE(file->canRead());
    ASSERT_TRUE(file->open(std::ios_base::in | std::ios_base::binary));
    EXPECT_EQ(file->position(), 0);
    EXPECT_EQ(file->length(), 10);
    EXPECT_EQ(file->sectorSize(), 512);
    char buffer[16] = {};
    EXPECT_EQ(file->read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_TRUE(file->seek(8));
    EXPECT_EQ(file->read(buffer, 16), 2);
    EXPECT_TRUE(file->eof());
    EXPECT_EQ(file->read(buffer, 16), 0);
    EXPECT_FALSE(file->canWrite());
    file->close();

    // Opening for writing puts the position at the end.
    ASSERT_TRUE(file->open(std::ios_base::in | std::ios_base::out | std::ios_base::binary));
    EXPECT_EQ(file->position(), 10);
    EXPECT_EQ(file->write("ab", 2), 2);
    EXPECT_EQ(file->flush(), 0);
    EXPECT_EQ(file->sync(), 0);
    EXPECT_EQ(file->length(), 12);
    EXPECT_TRUE(file->truncate(5));
    EXPECT_EQ(file->length(), 5);
    EXPECT_EQ(factory->deleteFile(file), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(factory->deleteFile(file), -1);
}

TEST_F(vyxFileTest, EndOfFileFollowsWritesTruncationAndGrowthByOthers)
{
    const QString path = write("grow.bin", "0123456789");
    vyx::refptr<vyxFile> reader = factory->createFile(path.toUtf8().constData(), false);
    vyx::refptr<vyxFile> writer = factory->createFile(path.toUtf8().constData(), false);
    ASSERT_TRUE(reader->open(std::ios_base::in | std::ios_base::binary));
    char buffer[16] = {};
    EXPECT_FALSE(reader->eof());
    EXPECT_EQ(reader->read(buffer, 10), 10);
    EXPECT_TRUE(reader->eof());
    // Another object makes the file longer: the reader goes on to the new end.
    ASSERT_TRUE(writer->open(std::ios_base::in | std::ios_base::out | std::ios_base::binary));
    EXPECT_TRUE(writer->eof());
    EXPECT_EQ(writer->write("abcde", 5), 5);
    EXPECT_EQ(writer->flush(), 0);
    EXPECT_TRUE(writer->eof());
    EXPECT_FALSE(reader->eof());
    EXPECT_EQ(reader->read(buffer, 16), 5);
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    EXPECT_TRUE(reader->eof());
    // The object's own truncation and seeks.
    EXPECT_TRUE(writer->seek(3));
    EXPECT_FALSE(writer->eof());
    EXPECT_TRUE(writer->truncate(2));
    EXPECT_TRUE(writer->eof());
    EXPECT_TRUE(writer->seek(0));
    EXPECT_FALSE(writer->eof());
    // Reopened after a shrink, the size is asked afresh.
    reader->close();
    ASSERT_TRUE(reader->open(std::ios_base::in | std::ios_base::binary));
    EXPECT_TRUE(reader->seek(2));
    EXPECT_TRUE(reader->eof());
}

TEST_F(vyxFileTest, MissingFileFailsAtOpenAndLogsOnlyItsName)
{
    QLoggingCategory::setFilterRules(QStringLiteral("vyx.file.std.debug=true"));
    testsupport::LogCapture log;
    const QString path = dir.filePath("secret-folder/missing.mp3");
    vyx::refptr<vyxFile> file = factory->createFile(path.toUtf8().constData(), false);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->open(std::ios_base::in | std::ios_base::binary));
    EXPECT_TRUE(log.contains("Failed to open file (missing.mp3). Error message is:"));
    EXPECT_FALSE(log.contains("secret-folder"));
    QLoggingCategory::setFilterRules(QString());
}

TEST_F(vyxFileTest, CheckAccessAnswersForTheRunningProcess)
{
    const QString path = write("readonly.mp3", "x");
    const QByteArray p = path.toUtf8();
    ::chmod(p.constData(), 0400);
    EXPECT_TRUE(factory->checkAccess(p.constData(), vyxFile::EXISTS));
    EXPECT_TRUE(factory->checkAccess(p.constData(), vyxFile::READ));
    // Owner bits alone would say no; the superuser may still write.
    EXPECT_EQ(factory->checkAccess(p.constData(), vyxFile::READWRITE), ::geteuid() == 0);
    EXPECT_FALSE(factory->checkAccess(p.constData(), static_cast<vyxFile::Access>(3)));
    const QByteArray missing = dir.filePath("none").toUtf8();
    for (auto mode : { vyxFile::EXISTS, vyxFile::READ, vyxFile::READWRITE }) {
        EXPECT_FALSE(factory->checkAccess(missing.constData(), mode));
    }
}

TEST_F(vyxFileTest, FileInfoSplitsThePath)
{
    vyx::refptr<vyxFile> file = factory->createFile("/music/Track.Name.flac", false);
    vyxFileInfo info(file);
    EXPECT_EQ(info.fileName(), "Track.Name.flac");
    EXPECT_EQ(info.fileExtension(false), "flac");
    EXPECT_EQ(info.fileExtension(true), "Name.flac");
    EXPECT_EQ(info.filePath(), "/music");

    vyx::refptr<vyxFile> plain = factory->createFile("song", false);
    vyxFileInfo plainInfo(plain);
    EXPECT_EQ(plainInfo.fileName(), "song");
    EXPECT_EQ(plainInfo.fileExtension(false), "song");
    EXPECT_EQ(plainInfo.fileExtension(true), "song");
    EXPECT_EQ(plainInfo.filePath(), "song");

    file.reset();
    EXPECT_EQ(info.fileName(), "");
    EXPECT_EQ(info.fileExtension(true), "");
    EXPECT_EQ(info.filePath(), "");
}

TEST_F(vyxFileTest, CloneIsIndependentAndUnopened)
{
    const QString path = write("clone.bin", "abcdef");
    vyx::refptr<vyxFile> file = factory->createFile(path.toUtf8().constData(), false);
    ASSERT_TRUE(file->open(std::ios_base::in | std::ios_base::binary));
    file->seek(3);
    vyx::refptr<vyxFile> clone = file->clone();
    EXPECT_FALSE(clone->canRead());
    ASSERT_TRUE(clone->open(std::ios_base::in | std::ios_base::binary));
    EXPECT_EQ(clone->position(), 0);
    EXPECT_EQ(file->position(), 3);
}

TEST_F(vyxFileTest, CacheFileWithoutCachingReturnsTheSameObject)
{
    vyx::refptr<vyxFile> file = factory->createFile("x.mp3", true);
    EXPECT_EQ(factory->cacheFile(file, false), file);
    EXPECT_FALSE(factory->cachingEnabled());
}

} // namespace
