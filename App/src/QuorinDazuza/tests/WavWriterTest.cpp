#include "QuorinDazuza/WavWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

uint16_t le16(const std::vector<unsigned char>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

int32_t sample24(const std::vector<unsigned char>& b, size_t at)
{
    int32_t v = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
    return (v & 0x800000) ? v - 0x1000000 : v;
}

class WavWriterTest : public ::testing::Test
{
protected:
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    QTemporaryDir dir;
};

// The recorder's own use: a started chunk, one write of planar stereo, the size fixed after it.
TEST_F(WavWriterTest, ThousandStereoFramesGiveTheRecorderFileLayout)
{
    const std::string file = path("mix.wav");
    std::vector<float> planar(2000, 0.25f);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        WavWriter writer(&out, 44100, 24, 2);
        ASSERT_TRUE(writer.startDataSegment());
        ASSERT_TRUE(writer.writeAndConvertToInterleaved24bitData(planar.data(), 2000, 2));
        ASSERT_TRUE(writer.updateDataSegment());
    }
    const auto bytes = readAll(file);
    ASSERT_EQ(bytes.size(), 6044u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), 6036u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le16(bytes, 20), 1);
    EXPECT_EQ(le16(bytes, 22), 2);
    EXPECT_EQ(le32(bytes, 24), 44100u);
    EXPECT_EQ(le32(bytes, 28), 44100u * 6);
    EXPECT_EQ(le16(bytes, 32), 6);
    EXPECT_EQ(le16(bytes, 34), 24);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(le32(bytes, 40), 6000u);
    for (size_t at = 44; at < bytes.size(); at += 3) {
        EXPECT_NEAR(sample24(bytes, at), 2097152, 1) << at;
    }
}

TEST_F(WavWriterTest, PlaceholdersStandUntilTheSizesAreKnown)
{
    const std::string file = path("open.wav");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    auto writer = std::make_unique<WavWriter>(&out, 48000, 32, 2);
    ASSERT_TRUE(writer->startDataSegment());
    EXPECT_FALSE(writer->startDataSegment());
    out.flush();
    const auto bytes = readAll(file);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "____");
    EXPECT_EQ(le16(bytes, 20), 3) << "32-bit samples are IEEE float";
    EXPECT_EQ(le32(bytes, 40), 0xFFFFFFFFu);
    EXPECT_EQ(writer->dataSegmentPosition(), 36);
}

// Full scale and beyond clamp to the 24-bit limits whatever the dither draws; channels interleave.
TEST_F(WavWriterTest, ClampsAndInterleavesPlanarChannels)
{
    const float in[] = { 1.0f, 2.0f, -1.0f, -3.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, -0.5f };
    for (int round = 0; round < 50; ++round) {
        std::vector<unsigned char> out(3 * 8);
        VectorUtils::floatToInt24Dither(out.data(), in, 8);
        EXPECT_EQ(sample24(out, 0), 8388607);
        EXPECT_EQ(sample24(out, 3), 8388607);
        EXPECT_EQ(sample24(out, 6), -8388608);
        EXPECT_EQ(sample24(out, 9), -8388608);
        EXPECT_NEAR(sample24(out, 12), 0, 2);
        EXPECT_EQ(sample24(out, 15), 0);
        EXPECT_NEAR(sample24(out, 18), 4194304, 1);
        EXPECT_NEAR(sample24(out, 21), -4194305, 1);
    }

    const std::string file = path("lr.wav");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        WavWriter writer(&out, 44100, 24, 2);
        writer.startDataSegment();
        const float planar[] = { 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f };
        ASSERT_TRUE(writer.writeAndConvertToInterleaved24bitData(planar, 6, 2));
        EXPECT_FALSE(writer.writeAndConvertToInterleaved24bitData(planar, 5, 2)) << "not a whole number of frames";
    }
    const auto bytes = readAll(file);
    ASSERT_EQ(bytes.size(), 44u + 18);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(sample24(bytes, 44 + 6 * frame), 8388607);
        EXPECT_EQ(sample24(bytes, 47 + 6 * frame), -8388608);
    }
}

// Without a started chunk each interleaved block of at most 512 stereo frames is its own chunk;
// an odd chunk is padded, the pad counted in the writer's size but not in the chunk's.
TEST_F(WavWriterTest, UnstartedChunksAreWrittenPerBlock)
{
    const std::string file = path("blocks.wav");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        WavWriter writer(&out, 44100, 24, 2);
        std::vector<float> planar(2 * 1025, 0.0f);
        ASSERT_TRUE(writer.writeAndConvertToInterleaved24bitData(planar.data(), 2 * 1025, 2));
        EXPECT_EQ(writer.dataSize(), 1025u * 6);
        const float mono[] = { 0.0f };
        ASSERT_TRUE(writer.write24bitData(mono, 1));
        EXPECT_EQ(writer.dataSize(), 1025u * 6 + 4);
    }
    const auto bytes = readAll(file);
    size_t at = 36;
    for (uint32_t expected : { 3072u, 3072u, 6u, 3u }) {
        ASSERT_LT(at + 8, bytes.size());
        EXPECT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 4), "data");
        EXPECT_EQ(le32(bytes, at + 4), expected);
        at += 8 + expected + (expected & 1);
    }
    EXPECT_EQ(at, bytes.size());
}

// The last write that keeps the file below the limit is taken; one more byte is refused and
// writes nothing. The file is sparse up to that point.
TEST_F(WavWriterTest, RefusesAWriteThatReachesTheSizeLimit)
{
    const std::string file = path("big.wav");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    WavWriter writer(&out, 44100, 24, 2);
    ASSERT_TRUE(writer.startDataSegment());
    const float planar[] = { 0.1f, 0.2f };
    // position + 6 == limit - 1: accepted.
    out.seekp(static_cast<std::streamoff>(WavWriter::kFileSizeLimit) - 7);
    EXPECT_TRUE(writer.writeAndConvertToInterleaved24bitData(planar, 2, 2));
    // position + 6 == limit: refused.
    out.seekp(static_cast<std::streamoff>(WavWriter::kFileSizeLimit) - 6);
    const uint32_t before = writer.dataSize();
    EXPECT_FALSE(writer.writeAndConvertToInterleaved24bitData(planar, 2, 2));
    EXPECT_EQ(writer.dataSize(), before);
    EXPECT_EQ(out.tellp(), static_cast<std::streamoff>(WavWriter::kFileSizeLimit) - 6);
    out.close();
    QFile::remove(QString::fromStdString(file));
}

TEST_F(WavWriterTest, ClosedStreamFailsEveryWrite)
{
    std::ofstream closed;
    WavWriter writer(&closed, 44100, 24, 2);
    EXPECT_TRUE(writer.startDataSegment());
    EXPECT_EQ(writer.dataSegmentPosition(), -1);
    const float samples[] = { 0.0f, 0.0f };
    EXPECT_FALSE(writer.writeAndConvertToInterleaved24bitData(samples, 2, 2));
    EXPECT_FALSE(writer.updateDataSegment());
    EXPECT_FALSE(writer.write24bitData(samples, 2));
}

TEST(ByteSwapTest, ReversesInPlace)
{
    unsigned char three[] = { 1, 2, 3 };
    ByteSwap::swap(three, 3);
    EXPECT_EQ(three[0], 3);
    EXPECT_EQ(three[1], 2);
    EXPECT_EQ(three[2], 1);
    unsigned char one[] = { 7 };
    ByteSwap::swap(one, 1);
    EXPECT_EQ(one[0], 7);
}

} // namespace
