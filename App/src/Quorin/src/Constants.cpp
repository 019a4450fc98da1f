#include "Quorin/Constants.h"

#include "StateMap/NormalizedFloatTranslator.h"

#include <cmath>

namespace Quorin {

const QStringList& trackIdentifierKeys()
{
    static const QStringList keys { "databaseUuid", "uri", "trackId" };
    return keys;
}

const QStringList& modelCodes()
{
    static const QStringList codes { "KB17", "KB18", "KB21", "KB23", "KB24", "KS63", "Quillet", "KA41", "KA42", "KN48",
        "KN49", "KN50" };
    return codes;
}

const QStringList& focusAreaNames()
{
    static const QStringList names { "CollectionNavigation", "Collections", "Devices", "Tracklist", "Prepare",
        "FilterBoxes", "FilterBoxGenre", "FilterBoxArtist", "FilterBoxAlbum", "FilterBoxBPM", "FilterBoxKey",
        "SearchField", "None" };
    return names;
}

const QStringList& syncDisplayNames()
{
    static const QStringList names { "Off", "TempoSync", "BeatOrBarSync", "Tempo" };
    return names;
}

const QStringList& mainViewLayoutNames()
{
    static const QStringList names { "HorizontalWaveform", "HorizontalWaveforms", "VerticalWaveforms",
        "VerticalWaveformsNoBrowser", "FourHorizontalWaveforms" };
    return names;
}

const QStringList& dragAndDropFormats()
{
    static const QStringList formats { "semicolon-separated-list/Quorin/Browser", "Quorin/List/", "Quorin/List/Id",
        "Quorin/List/Title", "Quorin/List/Path", "Quorin/List/Type", "Quorin/List/IsFolder", "Quorin/List/Source",
        "Quorin/List/DatabaseType", "Quorin/Source", "Quorin/SourceIndex", "Quorin/SourceDevice",
        "Quorin/SystemFileBrowserFolder", "text/uri-list" };
    return formats;
}

const QStringList& trackLoadMessages()
{
    static const QStringList messages { "Load", "Load Left", "Load Right", "Loading to %1",
        "Pause Deck/Disable Playlist to Load", "Disable Playlist to Load", "Pause a Deck to Load", "Pause %1 to Load",
        "Stop recording to Load", "Layer %1", "Deck %1" };
    return messages;
}

const QUrl& noSourceIcon()
{
    static const QUrl url(QStringLiteral("qrc:/icon_no_source"));
    return url;
}

const QStringList& customResourcePaths()
{
    static const QStringList paths { ":/ControlSurfaceModules/" };
    return paths;
}

float allenHeathDecibelPartThresholdLin() { return NormalizedFloatTranslator::kAllenHeathDecibelPartThresholdLin; }

float allenHeathLinearSlope() { return NormalizedFloatTranslator::kAllenHeathLinearSlope; }

const std::array<float, 128>& masterFaderCurve()
{
    static const std::array<float, 128> curve = [] {
        // The constants are kept as floats and the curve computed in single precision so the
        // table matches the one the mixer was tuned with.
        const float steps = 127.0f;
        const float knee = 0.58f;
        const float slope = 23.809523f;
        const float offset = -13.809523f;
        std::array<float, 128> gains {};
        for (int i = 0; i < 128; ++i) {
            const float x = static_cast<float>(i) / steps;
            gains[static_cast<size_t>(i)] = std::min(x / knee, 1.0f) * powf(10.0f, (x * slope + offset) / 20.0f);
        }
        return gains;
    }();
    return curve;
}

const std::vector<AudioFormatRow>& audioFormatTable()
{
    static const std::vector<AudioFormatRow> table = [] {
        const auto names = [](const std::vector<std::string>& extensions) {
            QStringList list;
            for (const std::string& extension : extensions) {
                list << QString::fromStdString(extension);
            }
            return list;
        };
        std::vector<AudioFormatRow> rows;
        for (const CodecEntry& codec : vyxFileFormats::codecs()) {
            rows.push_back({ names(codec.readExtensions), names(codec.writeExtensions), codec.kind,
                !codec.writeExtensions.empty() });
        }
        return rows;
    }();
    return table;
}

const AudioFormatRow* audioFormatForExtension(const QString& extension)
{
    for (const AudioFormatRow& row : audioFormatTable()) {
        if (row.extensions.contains(extension)) {
            return &row;
        }
    }
    return nullptr;
}

const QStringList& resourceBundleNames()
{
    static const QStringList names { "ControlSurfaceModules", "vyxAssignments", "LumivoxHost", "Ruvo", "SoundCloud",
        "Dropbox", "Beatsource", "Beatport", "Streaming", "Tidal", "VantorOS", "UI_KB17", "UI_KA41",
        "UI_Embedded_Common", "UI_Common", "UI_IMAGES", "UI_IMAGES_qmlcache", "UI_Embedded_Common_qmlcache",
        "UI_KA41_qmlcache", "UI_KB17_qmlcache", "VantorOS_qmlcache", "Configuration", "Quorin" };
    return names;
}

} // namespace Quorin
