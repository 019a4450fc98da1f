#include <gtest/gtest.h>

#include <taglib/tbytevectorstream.h>

#include "FileFormats/AdtsHeader.h"
#include "TestMedia.h"

namespace {

TagLib::ByteVector bytes(std::initializer_list<int> values)
{
    TagLib::ByteVector v;
    for (int b : values) {
        v.append(char(b));
    }
    return v;
}

TEST(AdtsHeaderTest, ParsesTheHeaderFields)
{
    const TagLib::MPEG::AdtsHeader header(bytes({ 0xFF, 0xF1, 0x50, 0x80, 0x2E, 0x7F }));
    ASSERT_TRUE(header.isValid());
    EXPECT_EQ(header.version(), 3);
    EXPECT_FALSE(header.protectionEnabled());
    EXPECT_EQ(header.sampleRate(), 44100);
    EXPECT_EQ(header.channelMode(), 2);
    EXPECT_EQ(header.frameLength(), 371);
    EXPECT_EQ(header.bitrate(), 124);
    EXPECT_FALSE(header.isCopyrighted());
    EXPECT_FALSE(header.isOriginal());

    const TagLib::MPEG::AdtsHeader mpeg2(bytes({ 0xFF, 0xF9, 0x50, 0x80, 0x2E, 0x7F }));
    EXPECT_EQ(mpeg2.version(), 1);
    const TagLib::MPEG::AdtsHeader flags(bytes({ 0xFF, 0xF0, 0x50, 0xA8, 0x2E, 0x7F }));
    EXPECT_TRUE(flags.protectionEnabled());
    EXPECT_TRUE(flags.isOriginal());
    EXPECT_TRUE(flags.isCopyrighted());
    EXPECT_EQ(TagLib::MPEG::AdtsHeader::channelsForMode(7), 8);
}

TEST(AdtsHeaderTest, InvalidAndShortHeaders)
{
    // Sampling-frequency index 13 is reserved.
    EXPECT_FALSE(TagLib::MPEG::AdtsHeader(bytes({ 0xFF, 0xF1, 0x74, 0x80, 0x2E, 0x7F })).isValid());
    EXPECT_FALSE(TagLib::MPEG::AdtsHeader(bytes({ 0xFF, 0xE1, 0x50, 0x80, 0x2E, 0x7F })).isValid());
    EXPECT_FALSE(TagLib::MPEG::AdtsHeader(bytes({ 0xFF, 0xF1, 0x50 })).isValid());
    const TagLib::MPEG::AdtsHeader five(bytes({ 0xFF, 0xF1, 0x50, 0x80, 0x2E }));
    EXPECT_TRUE(five.isValid());
    EXPECT_EQ(five.frameLength(), 0);
    EXPECT_EQ(five.bitrate(), 0);
}

TEST(AdtsHeaderTest, ReadsFromAStreamAtAnOffsetAndCopiesShare)
{
    TagLib::ByteVector data = bytes({ 0, 0, 0xFF, 0xF1, 0x4C, 0x80, 0x2E, 0x7F });
    TagLib::ByteVectorStream stream(data);
    const TagLib::MPEG::AdtsHeader header(&stream, 2);
    ASSERT_TRUE(header.isValid());
    EXPECT_EQ(header.sampleRate(), 48000);
    const TagLib::MPEG::AdtsHeader copy = header;
    EXPECT_EQ(copy.frameLength(), header.frameLength());

    // The encoder's own file.
    const QByteArray aac = testmedia::bytes("tone_44k_stereo.aac");
    const TagLib::MPEG::AdtsHeader real(TagLib::ByteVector(aac.constData(), 6));
    ASSERT_TRUE(real.isValid());
    EXPECT_EQ(real.sampleRate(), 44100);
    EXPECT_EQ(real.channelMode(), 2);
}

} // namespace
