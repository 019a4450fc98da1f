#include <gtest/gtest.h>

#include "FileFormats/vyxFileFormats.h"
#include "TestMedia.h"
#include "TestSupport/LogCapture.h"

namespace {

TEST(vyxFileFormatsTest, FileTypeIsTheLowerCaseTextAfterTheLastDot)
{
    EXPECT_EQ(vyxFileFormats::getFileType("/music/Song.MP3"), "mp3");
    EXPECT_EQ(vyxFileFormats::getFileType("/music/track"), "");
    EXPECT_EQ(vyxFileFormats::getFileType("/music/track."), "");
    EXPECT_EQ(vyxFileFormats::getFileType("/music/set.v2/track"), "v2/track");
}

TEST(vyxFileFormatsTest, TheCodecTable)
{
    const std::unordered_set<std::string> expected { "ogg", "flac", "oga", "mp3", "m4a", "mp4", "aac", "aif", "aiff",
        "wav" };
    EXPECT_EQ(vyxFileFormats::supportedReadFormats(), expected);
    EXPECT_TRUE(vyxFileFormats::supportedWriteFormats().empty());
    EXPECT_TRUE(vyxFileFormats::canReadFile("a/B.AIFF"));
    EXPECT_FALSE(vyxFileFormats::canReadFile("a/b.wma"));
    EXPECT_FALSE(vyxFileFormats::canReadFile("a/set.v2/track"));
}

TEST(vyxFileFormatsTest, NoWriterExists)
{
    vyxFileFormats formats;
    testsupport::LogCapture log;
    for (const char* type : { "wav", "flac", "ogg", "mp3", "" }) {
        EXPECT_FALSE(vyxFileFormats::canWriteFile(type));
        EXPECT_EQ(formats.createWriterFor(type), nullptr);
        EXPECT_EQ(formats.createAudioWriterFor(type), nullptr);
    }
    EXPECT_TRUE(log.contains(QtWarningMsg, "Failed to find a suitable writer for"));
}

TEST(vyxFileFormatsTest, UnknownTypesGetNoReaderAndAWarningWithTheNameOnly)
{
    vyxFileFormats formats;
    testsupport::LogCapture log;
    EXPECT_EQ(formats.createReaderFor(testmedia::path("tone.wma")), nullptr);
    EXPECT_EQ(formats.createReaderFor("/private/folder/noextension"), nullptr);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Failed to find a suitable reader for \"tone.wma\""));
    EXPECT_FALSE(log.contains("/private/folder"));
}

TEST(vyxFileFormatsTest, ReaderClassFollowsTheExtension)
{
    vyxFileFormats formats;
    struct Case
    {
        const char* file;
        bool opens;
    };
    const Case cases[] = {
        { "ramp_44k_stereo.oga", true }, // Ogg FLAC through the FLAC reader
        { "native_flac_named.oga", false }, // plain FLAC is not Ogg: the FLAC reader's Ogg mode refuses it
        { "vorbis_named.oga", false }, // Vorbis in .oga goes to the FLAC reader and fails
        { "tone_44k_stereo.ogg", true },
        { "chained.ogg", false },
        { "ramp_44k_stereo.flac", true },
        { "tone_44k_stereo.mp3", true },
        { "empty.mp3", false },
        { "empty.flac", false },
        { "empty.ogg", false },
        { "missing-file.wav", false },
    };
    for (const Case& c : cases) {
        const bool opened = formats.createReaderFor(testmedia::path(c.file)) != nullptr;
        EXPECT_EQ(opened, c.opens) << c.file;
    }
}

} // namespace
