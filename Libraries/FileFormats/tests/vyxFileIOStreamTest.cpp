#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "FileFormats/vyxFileFactory.h"
#include "FileFormats/vyxFileIOStream.h"

namespace {

class vyxFileIOStreamTest : public ::testing::Test
{
protected:
    vyx::refptr<vyxFile> make(int size)
    {
        content.resize(size);
        for (int i = 0; i < size; ++i) {
            content[i] = char(i * 31 + i / 251);
        }
        path = dir.filePath("stream.bin");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        f.close();
        vyx::refptr<vyxFile> file = factory->createFile(path.toUtf8().constData(), false);
        file->open(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
        return file;
    }
    QByteArray onDisk() const
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    QTemporaryDir dir;
    QString path;
    QByteArray content;
    std::shared_ptr<vyxFileFactory> factory = std::make_shared<vyxFileFactory>(false);
};

TEST_F(vyxFileIOStreamTest, InsertGrowsTheFile)
{
    vyx::refptr<vyxFile> file = make(20000);
    {
        vyxFileIOStream stream(file);
        stream.insert(TagLib::ByteVector("0123456789", 10), 100, 0);
    }
    file->close();
    QByteArray expected = content;
    expected.insert(100, "0123456789");
    EXPECT_EQ(onDisk(), expected);
}

TEST_F(vyxFileIOStreamTest, InsertReplacingMoreShrinksTheFile)
{
    vyx::refptr<vyxFile> file = make(20000);
    {
        vyxFileIOStream stream(file);
        stream.insert(TagLib::ByteVector(20, 'x'), 0, 50);
        EXPECT_EQ(stream.length(), 19970);
    }
    file->close();
    QByteArray expected = QByteArray(20, 'x') + content.mid(50);
    EXPECT_EQ(onDisk(), expected);
}

TEST_F(vyxFileIOStreamTest, InsertOfEqualSizeOverwritesAndRemoveAtEndTruncates)
{
    vyx::refptr<vyxFile> file = make(30000);
    vyxFileIOStream stream(file);
    stream.insert(TagLib::ByteVector(8, 'y'), 1000, 8);
    stream.removeBlock(29000, 1000);
    EXPECT_EQ(stream.length(), 29000);
    file->close();
    QByteArray expected = content.left(29000);
    expected.replace(1000, 8, QByteArray(8, 'y'));
    EXPECT_EQ(onDisk(), expected);
}

TEST_F(vyxFileIOStreamTest, ReadsSeeksAndRefusesWhenClosed)
{
    vyx::refptr<vyxFile> file = make(100);
    vyxFileIOStream stream(file);
    EXPECT_TRUE(stream.isOpen());
    EXPECT_FALSE(stream.readOnly());
    EXPECT_TRUE(stream.readBlock(0).isEmpty());
    stream.seek(-10, TagLib::IOStream::End);
    EXPECT_EQ(stream.tell(), 90);
    EXPECT_EQ(stream.readBlock(50).size(), 10u);
    stream.seek(10, TagLib::IOStream::Beginning);
    stream.seek(5, TagLib::IOStream::Current);
    EXPECT_EQ(stream.readBlock(3), TagLib::ByteVector(content.constData() + 15, 3));
    EXPECT_STREQ(stream.name(), "stream.bin"); // TagLib logs it: no folders
    file->close();
    EXPECT_FALSE(stream.isOpen());
    EXPECT_TRUE(stream.readBlock(10).isEmpty());
    stream.insert(TagLib::ByteVector("zz", 2), 0, 0);
    EXPECT_EQ(onDisk(), content);
}

} // namespace
