#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include "FileFormats/MetaDataReader.h"
#include "FileFormats/vyxFileFactory.h"
#include "TestMedia.h"
#include "TestSupport/LogCapture.h"

namespace {

class MetaDataReaderTest : public ::testing::Test
{
protected:
    vyx::refptr<vyxFile> openFile(const QString& path)
    {
        vyx::refptr<vyxFile> file = factory->createFile(path.toUtf8().constData(), false);
        file->open(std::ios_base::in | std::ios_base::binary);
        return file;
    }
    MetaData read(const QString& name, unsigned mask = ~0u)
    {
        MetaData m;
        EXPECT_TRUE(MetaDataReader::loadMetadata(openFile(testmedia::path(name)), m, mask)) << qPrintable(name);
        return m;
    }
    static QSize imageSize(const QByteArray& jpeg) { return QImage::fromData(jpeg, "JPG").size(); }

    QTemporaryDir dir;
    std::shared_ptr<vyxFileFactory> factory = std::make_shared<vyxFileFactory>(false);
};

TEST_F(MetaDataReaderTest, Id3v2FieldsOfAnMp3)
{
    const MetaData m = read("tagged.mp3");
    EXPECT_EQ(m[MetaData::FileName], "tagged.mp3");
    EXPECT_EQ(m[MetaData::FileType], "MP3");
    EXPECT_EQ(m[MetaData::FileSize], QString::number(testmedia::bytes("tagged.mp3").size()));
    EXPECT_EQ(m[MetaData::Title], "Tagged Title");
    EXPECT_EQ(m[MetaData::Artist], "Tag Artist");
    EXPECT_EQ(m[MetaData::Album], "Tag Album");
    EXPECT_EQ(m[MetaData::Genre], "House");
    EXPECT_EQ(m[MetaData::TrackNumber], "7");
    EXPECT_EQ(m[MetaData::Year], "2021");
    EXPECT_EQ(m[MetaData::Bpm], "128");
    EXPECT_EQ(m[MetaData::Key], "8A");
    EXPECT_EQ(m[MetaData::Label], "Tag Label");
    EXPECT_EQ(m[MetaData::Composer], "Tag Composer");
    EXPECT_EQ(m[MetaData::Remixer], "Tag Remixer");
    EXPECT_EQ(m[MetaData::LumivoxId], "lumi-1234");
    EXPECT_EQ(m[MetaData::SampleRate], "44100");
    EXPECT_EQ(m[MetaData::Channels], "2");
    EXPECT_EQ(m[MetaData::Codec], "3");
    EXPECT_FALSE(m[MetaData::Bitrate].isEmpty());
    EXPECT_EQ(imageSize(m.albumArt), QSize(512, 256));
    // Only the lighting identifier wanted: no art.
    const MetaData lean = read("tagged.mp3", 0x400000);
    EXPECT_EQ(lean[MetaData::LumivoxId], "lumi-1234");
    EXPECT_TRUE(lean.albumArt.isEmpty());
}

TEST_F(MetaDataReaderTest, XiphFieldsOfFlacAndOgg)
{
    const MetaData flac = read("tagged.flac");
    EXPECT_EQ(flac[MetaData::Title], "Flac Title");
    EXPECT_EQ(flac[MetaData::Bpm], "126");
    EXPECT_EQ(flac[MetaData::Key], "11B");
    EXPECT_EQ(flac[MetaData::Label], "Flac Label"); // from ORGANIZATION
    EXPECT_EQ(flac[MetaData::Composer], "Flac Composer");
    EXPECT_EQ(flac[MetaData::Remixer], "Flac Remixer");
    EXPECT_EQ(flac[MetaData::LumivoxId], "lumi-flac");
    EXPECT_EQ(flac[MetaData::TrackNumber], "");
    EXPECT_EQ(flac[MetaData::Year], "");
    EXPECT_EQ(flac[MetaData::FileType], "FLAC");
    EXPECT_EQ(imageSize(flac.albumArt), QSize(256, 512));

    const MetaData ogg = read("tagged.ogg");
    EXPECT_EQ(ogg[MetaData::Title], "Ogg Title");
    EXPECT_EQ(ogg[MetaData::Bpm], "127");
    EXPECT_EQ(ogg[MetaData::Key], "2A");
    EXPECT_EQ(ogg[MetaData::Label], "Ogg Label");
    EXPECT_EQ(ogg[MetaData::Composer], "Ogg Composer");
    EXPECT_EQ(ogg[MetaData::Remixer], "Ogg Remixer");
    EXPECT_EQ(ogg[MetaData::LumivoxId], "lumi-ogg");
}

TEST_F(MetaDataReaderTest, WaveAiffAndMp4Properties)
{
    const QString wavPath = testmedia::copyTo("tagged.wav", dir.path());
    {
        TagLib::RIFF::WAV::File file(wavPath.toUtf8().constData());
        for (const auto& frame : { std::make_pair("TBPM", "124"), std::make_pair("TKEY", "5A") }) {
            auto* text = new TagLib::ID3v2::TextIdentificationFrame(frame.first, TagLib::String::UTF8);
            text->setText(frame.second);
            file.ID3v2Tag()->addFrame(text);
        }
        ASSERT_TRUE(file.save());
    }
    MetaData wav;
    ASSERT_TRUE(MetaDataReader::loadMetadata(openFile(wavPath), wav, ~0u));
    EXPECT_EQ(wav[MetaData::Bpm], "124");
    EXPECT_EQ(wav[MetaData::Key], "5A");
    EXPECT_EQ(wav[MetaData::BitDepth], "16");
    const MetaData aiff = read("tagged.aiff");
    EXPECT_EQ(aiff[MetaData::Bpm], "122");
    EXPECT_EQ(aiff[MetaData::Title], "Aiff Title");
    EXPECT_EQ(aiff[MetaData::BitDepth], "16");
    EXPECT_EQ(aiff[MetaData::Codec], "");
    const MetaData aifc = read("ramp_48k_mono_aifc.aif");
    EXPECT_EQ(aifc[MetaData::Codec], "AIFFC");
    EXPECT_EQ(aifc[MetaData::BitDepth], "32");
    const MetaData m4a = read("tagged.m4a");
    EXPECT_EQ(m4a[MetaData::Title], "M4A Title");
    EXPECT_EQ(m4a[MetaData::Composer], "M4A Composer");
    EXPECT_EQ(m4a[MetaData::Codec], "AAC");
    EXPECT_EQ(read("ramp_44k_stereo_alac.m4a")[MetaData::Codec], "ALAC");
    // Raw AAC: the properties come from the ADTS header.
    const MetaData aac = read("tone_44k_stereo.aac");
    EXPECT_EQ(aac[MetaData::SampleRate], "44100");
    EXPECT_EQ(aac[MetaData::Channels], "2");
    EXPECT_FALSE(aac[MetaData::Bitrate].isEmpty());
}

TEST_F(MetaDataReaderTest, XiphValueReplacesId3v2InFlac)
{
    const QString path = testmedia::copyTo("tagged.flac", dir.path());
    {
        TagLib::FLAC::File file(path.toUtf8().constData());
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TBPM", TagLib::String::UTF8);
        frame->setText("99");
        file.ID3v2Tag(true)->addFrame(frame);
        auto* remixer = new TagLib::ID3v2::TextIdentificationFrame("TPE4", TagLib::String::UTF8);
        remixer->setText("Id3 Remixer");
        file.ID3v2Tag(true)->addFrame(remixer);
        file.xiphComment(true)->removeFields("MIXARTIST");
        ASSERT_TRUE(file.save());
    }
    MetaData m;
    ASSERT_TRUE(MetaDataReader::loadMetadata(openFile(path), m, ~0u));
    EXPECT_EQ(m[MetaData::Bpm], "126");
    EXPECT_EQ(m[MetaData::Remixer], "Id3 Remixer");
}

TEST_F(MetaDataReaderTest, Id3v2PictureOfFlac)
{
    // The ID3v2 tag is read after the picture blocks, so its picture is the one kept; a FLAC file
    // without picture blocks gets its art from the ID3v2 tag alone.
    const auto addId3Picture = [](const QString& path, const QByteArray& image) {
        TagLib::FLAC::File file(path.toUtf8().constData());
        auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
        picture->setMimeType("image/jpeg");
        picture->setPicture(TagLib::ByteVector(image.constData(), unsigned(image.size())));
        file.ID3v2Tag(true)->addFrame(picture);
        return file.save();
    };
    const QByteArray wide = testmedia::bytes("cover_600x300.jpg");
    const QString bare = testmedia::copyTo("ramp_44k_stereo.flac", dir.path());
    ASSERT_TRUE(addId3Picture(bare, wide));
    MetaData m;
    ASSERT_TRUE(MetaDataReader::loadMetadata(openFile(bare), m, ~0u));
    EXPECT_EQ(imageSize(m.albumArt), QSize(512, 256));
    MetaData lean;
    ASSERT_TRUE(MetaDataReader::loadMetadata(openFile(bare), lean, 0x400000));
    EXPECT_TRUE(lean.albumArt.isEmpty());

    const QString both = testmedia::copyTo("tagged.flac", dir.path()); // picture block 100 x 200
    ASSERT_TRUE(addId3Picture(both, wide));
    ASSERT_TRUE(MetaDataReader::loadMetadata(openFile(both), m, ~0u));
    EXPECT_EQ(imageSize(m.albumArt), QSize(512, 256));
    // An ID3v2 picture that is no image leaves the picture block's art.
    const QString broken = testmedia::copyTo("tagged.flac", dir.path(), "broken.flac");
    ASSERT_TRUE(addId3Picture(broken, "not an image"));
    MetaData kept;
    ASSERT_TRUE(MetaDataReader::loadMetadata(openFile(broken), kept, ~0u));
    EXPECT_EQ(imageSize(kept.albumArt), QSize(256, 512));
}

TEST_F(MetaDataReaderTest, Mp4FreeformItems)
{
    const QString path = testmedia::copyTo("tone_44k_stereo.m4a", dir.path());
    {
        TagLib::MP4::File file(path.toUtf8().constData());
        TagLib::MP4::Tag* tag = file.tag();
        tag->setItem("----:com.apple.iTunes:initialkey", TagLib::StringList("5A"));
        tag->setItem("----:com.lumivox.lumivox:LUMIVOX_ID", TagLib::StringList("lumi-mp4"));
        tag->setItem("----:com.serato.dj:markersv2", TagLib::StringList("TUFSS0VSUw=="));
        tag->setItem("----:com.serato.dj:beatgrid", TagLib::StringList("R1JJRA=="));
        ASSERT_TRUE(file.save());
    }
    MetaData m;
    ASSERT_TRUE(MetaDataReader::loadMetadata(openFile(path), m, ~0u));
    EXPECT_EQ(m[MetaData::Key], "5A");
    EXPECT_EQ(m[MetaData::LumivoxId], "lumi-mp4");
    ASSERT_EQ(m.performanceData.payloads.size(), 2u);
    std::map<int, QByteArray> bySource(m.performanceData.payloads.begin(), m.performanceData.payloads.end());
    EXPECT_EQ(bySource[1], "TUFSS0VSUw==");
    EXPECT_EQ(bySource[4], "R1JJRA==");

    const auto fast = MetaDataReader::fastLoadMetadata(openFile(path), true, false);
    ASSERT_TRUE(fast);
    EXPECT_EQ((*fast)[MetaData::Key], "5A");
    EXPECT_EQ((*fast)[MetaData::SampleRate], "44100");
    EXPECT_EQ(fast->performanceData.payloads.size(), 2u);
}

class AddsCues : public SeratoDB::PerformanceDataParser
{
public:
    void parse(SeratoDB::PerformanceData& data, int source, const char* payload, size_t size) override
    {
        data.payloads.emplace_back(source, QByteArray(payload, int(size)));
        if (source <= 2) {
            data.cues.push_back({});
        } else {
            data.beatGrid = SeratoDB::BeatGrid {};
        }
    }
};

TEST_F(MetaDataReaderTest, GeobFramesGoToTheMarkerParserOnce)
{
    const QString path = testmedia::copyTo("plain.mp3", dir.path());
    {
        TagLib::MPEG::File file(path.toUtf8().constData());
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        const auto add = [tag](const char* description, const char* mime, const char* object) {
            auto* frame = new TagLib::ID3v2::GeneralEncapsulatedObjectFrame();
            frame->setDescription(description);
            frame->setMimeType(mime);
            frame->setObject(TagLib::ByteVector(object));
            tag->addFrame(frame);
        };
        add("Serato Markers2", "application/octet-stream", "first");
        add("Serato Markers2", "application/octet-stream", "second");
        add("Serato BeatGrid", "application/octet-stream", "grid");
        add("Serato BeatGrid", "text/plain", "ignored");
        ASSERT_TRUE(file.save());
    }
    SeratoDB::setPerformanceDataParser(std::make_shared<AddsCues>());
    MetaData m;
    ASSERT_TRUE(MetaDataReader::loadMetadata(openFile(path), m, ~0u));
    SeratoDB::setPerformanceDataParser(nullptr);
    ASSERT_EQ(m.performanceData.payloads.size(), 2u);
    EXPECT_EQ(m.performanceData.payloads[0], std::make_pair(0, QByteArray("first")));
    EXPECT_EQ(m.performanceData.payloads[1], std::make_pair(3, QByteArray("grid")));

    SeratoDB::PerformanceData data;
    EXPECT_THROW(data.parse(7, "x", 1), std::logic_error);
}

TEST_F(MetaDataReaderTest, AlbumArtShapesAndLimits)
{
    const QByteArray wide = testmedia::bytes("cover_600x300.jpg");
    EXPECT_EQ(
        imageSize(MetaDataReader::extractAlbumArt(TagLib::ByteVector(wide.constData(), wide.size()))), QSize(512, 256));
    const QByteArray tall = testmedia::bytes("cover_100x200.png");
    EXPECT_EQ(
        imageSize(MetaDataReader::extractAlbumArt(TagLib::ByteVector(tall.constData(), tall.size()))), QSize(256, 512));
    EXPECT_TRUE(MetaDataReader::extractAlbumArt(TagLib::ByteVector("not an image")).isEmpty());

    testsupport::LogCapture log;
    EXPECT_TRUE(MetaDataReader::extractAlbumArt(TagLib::ByteVector(11 * 1024 * 1024, 'x')).isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, "album artwork is too large"));
    log.clear();
    // 200 bytes that describe a 40000 x 40000 image are refused before decoding.
    const QByteArray bomb = testmedia::bytes("bomb_40000.png");
    ASSERT_FALSE(bomb.isEmpty());
    EXPECT_TRUE(MetaDataReader::extractAlbumArt(TagLib::ByteVector(bomb.constData(), bomb.size())).isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, "album artwork is too large"));
}

TEST_F(MetaDataReaderTest, FastLoadAndArtwork)
{
    const auto mp3 = MetaDataReader::fastLoadMetadata(openFile(testmedia::path("tagged.mp3")), true, true);
    ASSERT_TRUE(mp3);
    EXPECT_EQ((*mp3)[MetaData::Key], "8A");
    EXPECT_EQ((*mp3)[MetaData::Bpm], "128");
    EXPECT_EQ((*mp3)[MetaData::SampleRate], "44100");
    EXPECT_EQ((*mp3)[MetaData::Title], "");
    EXPECT_EQ(imageSize(mp3->albumArt), QSize(512, 256));

    const auto flac = MetaDataReader::fastLoadMetadata(openFile(testmedia::path("tagged.flac")), false, false);
    ASSERT_TRUE(flac);
    EXPECT_EQ((*flac)[MetaData::Bpm], "126");
    EXPECT_EQ((*flac)[MetaData::SampleRate], "");

    MetaData record;
    record[MetaData::Title] = "kept";
    const auto art = MetaDataReader::loadArtwork(openFile(testmedia::path("tagged.flac")), record);
    ASSERT_TRUE(art);
    EXPECT_EQ((*art)[MetaData::Title], "kept");
    EXPECT_EQ(imageSize(record.albumArt), QSize(256, 512));
    // No picture: the record keeps its art.
    ASSERT_TRUE(MetaDataReader::loadArtwork(openFile(testmedia::path("tagged.ogg")), record));
    EXPECT_EQ(imageSize(record.albumArt), QSize(256, 512));
}

TEST_F(MetaDataReaderTest, UnreadableFiles)
{
    MetaData m;
    vyx::refptr<vyxFile> closed = factory->createFile(testmedia::path("tagged.mp3").toUtf8().constData(), false);
    EXPECT_FALSE(MetaDataReader::loadMetadata(closed, m, ~0u));
    EXPECT_FALSE(MetaDataReader::loadMetadata(nullptr, m, ~0u));
    EXPECT_FALSE(MetaDataReader::fastLoadMetadata(closed, true, true));
    MetaData empty;
    EXPECT_FALSE(MetaDataReader::loadMetadata(openFile(testmedia::path("empty.flac")), empty, ~0u));
    EXPECT_EQ(empty[MetaData::FileName], "empty.flac");
    EXPECT_EQ(empty[MetaData::FileType], "FLAC");
    EXPECT_EQ(empty[MetaData::FileSize], "0");
    for (const char* name : { "truncated.mp3", "truncated.flac", "truncated.ogg", "truncated.m4a", "truncated.wav",
             "corrupt.flac", "corrupt.ogg", "corrupt.mp3", "corrupt.m4a", "chained.ogg", "tone.wma" }) {
        MetaData any;
        MetaDataReader::loadMetadata(openFile(testmedia::path(name)), any, ~0u);
        MetaDataReader::fastLoadMetadata(openFile(testmedia::path(name)), true, true);
    }
}

} // namespace
