#include "vyx/Crc32.h"
#include "vyx/KavloCRC.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using vyxUtils::Crc32;
using vyxUtils::KavloCRC;

namespace {

// Expected values from Python's zlib.crc32.
struct CrcCase
{
    std::string bytes;
    std::uint32_t crc;
};

std::string allByteValues(int repeats)
{
    std::string bytes;
    for (int r = 0; r < repeats; ++r)
        for (int b = 0; b < 256; ++b)
            bytes.push_back(char(b));
    return bytes;
}

const CrcCase kCases[] = {
    { "123456789", 0xCBF43926u },
    { "", 0x00000000u },
    { "a", 0xE8B7BE43u },
    { "The quick brown fox jumps over the lazy dog", 0x414FA339u },
    // Longer than one 64 KiB read.
    { allByteValues(300), 0xBB9CF916u },
};

const unsigned char* bytesOf(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

TEST(ChecksumTest, runningCrcMatchesZlib)
{
    const KavloCRC kavlo;
    for (const CrcCase& c : kCases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        std::uint32_t whole = 0;
        kavlo.updateCrc(whole, bytesOf(c.bytes), int(c.bytes.size()));
        EXPECT_EQ(whole, c.crc);

        const std::size_t half = c.bytes.size() / 2;
        std::uint32_t parts = 0;
        kavlo.updateCrc(parts, bytesOf(c.bytes), int(half));
        kavlo.updateCrc(parts, bytesOf(c.bytes), 0);
        kavlo.updateCrc(parts, bytesOf(c.bytes), -4);
        kavlo.updateCrc(parts, bytesOf(c.bytes) + half, int(c.bytes.size() - half));
        EXPECT_EQ(parts, c.crc);
    }
}

TEST(ChecksumTest, fileCrcMatchesZlib)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const CrcCase& c : kCases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        QFile file(dir.filePath("data.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes.data(), qint64(c.bytes.size()));
        file.close();

        const Crc32 crc(file);
        EXPECT_TRUE(crc.hasValue());
        EXPECT_FALSE(crc.isError());
        EXPECT_EQ(crc.state(), 1);
        EXPECT_EQ(crc.value(), c.crc);
        EXPECT_FALSE(file.isOpen());
    }
}

TEST(ChecksumTest, unreadableFileIsAnError)
{
    QFile missing("/nonexistent/folder/file.bin");
    const Crc32 first(missing);
    EXPECT_TRUE(first.isError());
    EXPECT_EQ(first.value(), 0u);
    const Crc32 second(missing);
    EXPECT_TRUE(first == second);
    EXPECT_FALSE(first != second);

    const Crc32 null;
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null != first);

    QTemporaryDir dir;
    QFile empty(dir.filePath("empty"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const Crc32 emptyCrc(empty);
    EXPECT_TRUE(emptyCrc.hasValue());
    EXPECT_EQ(emptyCrc.value(), 0u);
    EXPECT_TRUE(emptyCrc != first);
}
