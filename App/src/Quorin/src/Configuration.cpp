#include "Quorin/Configuration.h"

#include "StateMap/Property.h"

#include <QDebug>
#include <QSettings>
#include <QUrl>
#include <QVariant>

namespace Configuration {

namespace {

QVariant read(StateMap* map, const char* key)
{
    return Property::getQVariant(map, std::string("/Configuration/") + key);
}

bool readBool(StateMap* map, const char* key)
{
    // True unless the text is empty, "0" or "false" in any case; false when missing.
    return read(map, key).toBool();
}

unsigned int readUnsigned(StateMap* map, const char* key)
{
    return read(map, key).toUInt();
}

bool isModel(StateMap* map, const char* code)
{
    return read(map, "Name").toString() == QLatin1String(code);
}

} // namespace

bool isKB17(StateMap* map)
{
    static const bool result = isModel(map, "KB17");
    return result;
}

bool isKB18(StateMap* map)
{
    static const bool result = isModel(map, "KB18");
    return result;
}

bool isKB21(StateMap* map)
{
    static const bool result = isModel(map, "KB21");
    return result;
}

bool isKB23(StateMap* map)
{
    return isModel(map, "KB23");
}

bool isKB24(StateMap* map)
{
    return isModel(map, "KB24");
}

bool isKA41(StateMap* map)
{
    static const bool result = isModel(map, "KA41");
    return result;
}

bool isKA42(StateMap* map)
{
    return isModel(map, "KA42");
}

bool isKN48(StateMap* map)
{
    return isModel(map, "KN48");
}

bool isKN49(StateMap* map)
{
    return isModel(map, "KN49");
}

bool isKN50(StateMap* map)
{
    return isModel(map, "KN50");
}

bool isKS63(StateMap* map)
{
    static const bool result = isModel(map, "KS63");
    return result;
}

bool isQuillet(StateMap* map)
{
    static const bool result = isModel(map, "Quillet");
    return result;
}

bool hasComputerMode(StateMap* map)
{
    return readBool(map, "ComputerMode");
}

bool isLaunchFullScreenEnabled(StateMap* map)
{
    return readBool(map, "LaunchFullScreen");
}

bool isAutoAnalysisEnabled(StateMap* map)
{
    return readBool(map, "AutoAnalysisEnabled");
}

bool hasSplashScreen(StateMap* map)
{
    return readBool(map, "SplashScreen");
}

bool hasTrim(StateMap* map)
{
    return readBool(map, "Trim");
}

bool hasEqualizer(StateMap* map)
{
    return readBool(map, "Equalizer");
}

bool hasSweepFx(StateMap* map)
{
    return readBool(map, "SweepFx");
}

bool hasDualFilter(StateMap* map)
{
    return readBool(map, "SweepFx/DualFilter");
}

bool hasFilterRoll(StateMap* map)
{
    return readBool(map, "SweepFx/FilterRoll");
}

bool hasNoiseSweep(StateMap* map)
{
    return readBool(map, "SweepFx/NoiseSweep");
}

bool hasWash(StateMap* map)
{
    return readBool(map, "SweepFx/Wash");
}

bool hasDubEcho(StateMap* map)
{
    return readBool(map, "SweepFx/DubEcho");
}

bool hasRecorder(StateMap* map)
{
    return readBool(map, "Recorder");
}

bool hasDJFx(StateMap* map)
{
    return readBool(map, "DJFx");
}

bool hasStaticDJFx(StateMap* map)
{
    return readBool(map, "StaticDJFx");
}

bool hasDJFxUI(StateMap* map)
{
    return readBool(map, "DJFxUI");
}

bool hasCrossFader(StateMap* map)
{
    return readBool(map, "CrossFader");
}

bool hasCrossFaderCurveSWControl(StateMap* map)
{
    return readBool(map, "CrossFaderCurveSWControl");
}

bool hasCueChannel(StateMap* map)
{
    return readBool(map, "CueChannel");
}

bool hasCueVolume(StateMap* map)
{
    return readBool(map, "CueVolume");
}

bool hasSplitCueSWControl(StateMap* map)
{
    return readBool(map, "SplitCueSWControl");
}

bool hasZoneOutChannel(StateMap* map)
{
    return readBool(map, "HasZoneOutChannel");
}

bool hasPlaylistDeck(StateMap* map)
{
    return readBool(map, "HasPlaylistDeck");
}

bool hasChannelVolumeControl(StateMap* map)
{
    return readBool(map, "ChannelVolumeControl");
}

bool hasOutputVolumeControl(StateMap* map)
{
    return readBool(map, "OutputVolumeControl");
}

bool hasDeckProtectEnabled(StateMap* map)
{
    return readBool(map, "DeckProtectEnabled");
}

bool forceGlobalSyncLeader(StateMap* map)
{
    return readBool(map, "ForceGlobalSyncLead");
}

bool hasMeter(StateMap* map)
{
    return readBool(map, "Meter");
}

bool hasLimiter(StateMap* map)
{
    return readBool(map, "Limiter");
}

bool hasVantorConnect(StateMap* map)
{
    return readBool(map, "VantorConnect");
}

bool hasAnalytics(StateMap* map)
{
    return readBool(map, "Analytics");
}

bool hasBattery(StateMap* map)
{
    return readBool(map, "HasBattery");
}

bool hasSuperCap(StateMap* map)
{
    return readBool(map, "HasSuperCap");
}

bool hasMicThreshold(StateMap* map)
{
    return readBool(map, "MicThreshold");
}

bool integrateITunes(StateMap* map)
{
    return readBool(map, "IntegrateITunes");
}

bool integrateSerato(StateMap* map)
{
    return readBool(map, "IntegrateSerato");
}

bool integrateTraktor(StateMap* map)
{
    return readBool(map, "IntegrateTraktor");
}

bool integrateRekordBox(StateMap* map)
{
    return readBool(map, "IntegrateRekordBox");
}

bool hasPreview(StateMap* map)
{
    return readBool(map, "Preview");
}

bool hasPreviewTrim(StateMap* map)
{
    return readBool(map, "PreviewTrim");
}

bool hasPreviewSafety(StateMap* map)
{
    return readBool(map, "PreviewSafety");
}

bool hasDeckLayers(StateMap* map)
{
    return readBool(map, "HasDeckLayers");
}

bool motorizedPlatters(StateMap* map)
{
    return readBool(map, "MotorizedPlatters");
}

bool globalSlipMode(StateMap* map)
{
    return readBool(map, "GlobalSlipMode");
}

bool supportsJogMode(StateMap* map)
{
    return readBool(map, "SupportsJogMode");
}

bool hasWifi(StateMap* map)
{
    return readBool(map, "Wifi");
}

bool wifiDisabledByDefault(StateMap* map)
{
    return readBool(map, "WifiDisabledByDefault");
}

bool hasConfigurableNudgeSensitivity(StateMap* map)
{
    return readBool(map, "ConfigurableNudgeSensitivity");
}

bool leaderlessSync(StateMap* map)
{
    return readBool(map, "LeaderlessSync");
}

bool hasRampDownTimeControlPerDeck(StateMap* map)
{
    return readBool(map, "RampDownTimePerDeck");
}

bool hasRampDownTimeControlPerLayer(StateMap* map)
{
    return readBool(map, "RampDownTimePerLayer");
}

bool storeRampDownTime(StateMap* map)
{
    return readBool(map, "StoreRampDownTime");
}

bool hideBrowserOnTrackLoad(StateMap* map)
{
    return readBool(map, "HideBrowserOnTrackLoad");
}

bool speedEditableWhenNoTrackLoaded(StateMap* map)
{
    return readBool(map, "SpeedEditableWhenNoTrackLoaded");
}

bool fillProfileOnDeviceChange(StateMap* map)
{
    return readBool(map, "FillProfileOnDeviceChange");
}

bool quantizeIncludesOffState(StateMap* map)
{
    return readBool(map, "QuantizeIncludesOffState");
}

bool simplifiedInstantDouble(StateMap* map)
{
    return readBool(map, "SimplifiedInstantDouble");
}

bool isPlayer(StateMap* map)
{
    return readBool(map, "Player");
}

bool isConsole(StateMap* map)
{
    return readBool(map, "Console");
}

bool createDatabaseIfNotAlreadyThere(StateMap* map)
{
    return readBool(map, "CreateDatabaseIfNotAlreadyThere");
}

bool indicatePlayed(StateMap* map)
{
    return readBool(map, "IndicatePlayed");
}

bool checkForModifiedTracks(StateMap* map)
{
    return readBool(map, "CheckForModifiedTracks");
}

bool autoSelectSingleSource(StateMap* map)
{
    return readBool(map, "AutoSelectSingleSource");
}

bool hasMixer(StateMap* map)
{
    return readBool(map, "HasMixer");
}

bool internalMixerMode(StateMap* map)
{
    return readBool(map, "InternalMixerMode");
}

bool fullDuplexAudio(StateMap* map)
{
    return readBool(map, "FullDuplexAudio");
}

bool unlockOnBoot(StateMap* map)
{
    return readBool(map, "UnlockToBoot");
}

bool hasNetwork(StateMap* map)
{
    return readBool(map, "Network");
}

bool hasNetworkSyncing(StateMap* map)
{
    return readBool(map, "NetworkSyncing");
}

bool hasNetworkFileTransfer(StateMap* map)
{
    return readBool(map, "NetworkFileTransfer");
}

bool hasSpeakers(StateMap* map)
{
    return readBool(map, "HasSpeakers");
}

bool hasDemoTracks(StateMap* map)
{
    return readBool(map, "HasDemoTracks");
}

bool isDemoContentEnabledByDefault(StateMap* map)
{
    return readBool(map, "IsDemoContentEnabledByDefault");
}

bool softwareMicRouting(StateMap* map)
{
    return readBool(map, "SoftwareMicRouting");
}

bool recordInput(StateMap* map)
{
    return readBool(map, "RecordInput");
}

bool quantizeEnabledByDefault(StateMap* map)
{
    return readBool(map, "QuantizeEnabledByDefault");
}

bool isRuvOServer(StateMap* map)
{
    return readBool(map, "RuvOServer");
}

bool isRuvOClient(StateMap* map)
{
    return readBool(map, "RuvOClient");
}

bool isLumivoxPlayerInfoVisible(StateMap* map)
{
    return readBool(map, "Lumivox/IsPlayerInfoVisible");
}

bool isLumivoxFaderSwitchVisible(StateMap* map)
{
    return readBool(map, "Lumivox/IsFaderSwitchVisible");
}

bool hasAutoLoopKnob(StateMap* map)
{
    static const bool result = readBool(map, "AutoLoopKnob");
    return result;
}

bool hasBrowseEncoder(StateMap* map)
{
    static const bool result = readBool(map, "BrowseEncoder");
    return result;
}

QString getName(StateMap* map)
{
    return read(map, "Name").toString();
}

QString getProductName(StateMap* map)
{
    return read(map, "ProductName").toString();
}

QString getProductCompany(StateMap* map)
{
    return read(map, "ProductCompany").toString();
}

QString getSkinName(StateMap* map)
{
    return read(map, "Skin").toString();
}

QString getSoundCloudActivationLink(StateMap* map)
{
    return read(map, "SoundCloudActivationLink").toString();
}

QString defaultSongListLayoutStyle(StateMap* map)
{
    return read(map, "DefaultSongListLayoutStyle").toString();
}

QString micAttenuation(StateMap* map)
{
    return read(map, "MicAttenuation").toString();
}

QString defaultStreamingService(StateMap* map)
{
    return read(map, "DefaultStreamingService").toString();
}

QString defaultUpdateWebPage(StateMap* map)
{
    return read(map, "UpdateWebPage").toString();
}

QString defaultSweepFx(StateMap* map)
{
    if (!hasSweepFx(map)) {
        return QString();
    }
    return read(map, "SweepFx/Default").toString();
}

QStringList getCompatibleControllerNames(StateMap* map)
{
    return read(map, "CompatibleControllerNames").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

unsigned int getHardwarePadsCount(StateMap* map)
{
    return readUnsigned(map, "HardwarePadsCount");
}

unsigned int numberOfDecks(StateMap* map)
{
    return readUnsigned(map, "NumberOfDecks");
}

unsigned int decimalsForSpeedDisplay(StateMap* map)
{
    return readUnsigned(map, "DecimalsForSpeedDisplay");
}

unsigned int sampleRate(StateMap* map)
{
    return readUnsigned(map, "SampleRate");
}

unsigned int upsamplingRate(StateMap* map)
{
    return readUnsigned(map, "UpsamplingRate");
}

unsigned int defaultBufferSize(StateMap* map)
{
    return readUnsigned(map, "DefaultBufferSize");
}

std::chrono::seconds maximumWaveformZoom(StateMap* map)
{
    return std::chrono::seconds(readUnsigned(map, "MaximumWaveformZoomInSeconds"));
}

bool overrideSampleRate(StateMap* map)
{
    return read(map, "SampleRate").isValid();
}

bool hasUpsamplingRate(StateMap* map)
{
    return read(map, "UpsamplingRate").isValid();
}

bool hasDefaultBufferSize(StateMap* map)
{
    return read(map, "DefaultBufferSize").isValid();
}

bool overrideBufferSize(StateMap* map)
{
    return hasDefaultBufferSize(map);
}

double rollQuantizeBeat(StateMap* map)
{
    return read(map, "RollQuantizeBeat").toDouble();
}

std::optional<int> fixedPlaylistDeckNumber(StateMap* map)
{
    const QVariant value = read(map, "Deck/FixedPlaylistDeckIndex");
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toInt();
}

bool isEmbedded(StateMap* map)
{
    return isPlayer(map) || isConsole(map);
}

QString deviceSerialTemplateArgument(StateMap* map)
{
    const QVariant value = read(map, "DeviceSerialTemplateArgument");
    if (!value.isValid()) {
        qDebug() << "QString Configuration::deviceSerialTemplateArgument(StateMap*)"
                 << "No serial found in the Configuration; Passing through wildcard serial";
        return QStringLiteral("[0-9A-F]{4}");
    }
    return value.toString();
}

namespace {

// Upload keys of the release channels. They are not part of the model texts, which every peer
// unit can read through the property tree; a setting can replace them on a unit.
struct ChannelKey
{
    const char* channel;
    const char* key;
};
const ChannelKey kDefaultUploadKeys[] = {
    { "vantor-embedded", "3f9c2a7e51d84b06a1e7c4d29b8f6053" },
    { "vantor-embedded-beta", "8d41e6b09c2f4a7d95b3e1c6f0a2d784" },
    { "vantor-embedded-internal", "c27a5f3e9b1d4086ae4f72c1d95b38e0" },
};

QString defaultUploadKey(const QString& channel)
{
    for (const ChannelKey& entry : kDefaultUploadKeys) {
        if (channel == QLatin1String(entry.channel)) {
            return QLatin1String(entry.key);
        }
    }
    return QString();
}

} // namespace

QString crashUploadKeySetting(const QString& channel)
{
    return QStringLiteral("CrashReporting/UploadKey/") + channel;
}

QString crashFileUploadUrl(StateMap* map, const QString& channel)
{
    const QVariant address = Property::getQVariant(map, ("/CrashHandling/UploadUrl/" + channel).toStdString());
    if (!address.isValid()) {
        return QString();
    }
    QUrl url(address.toString());
    const QString key = QSettings().value(crashUploadKeySetting(channel), defaultUploadKey(channel)).toString();
    if (!url.isValid() || key.isEmpty()) {
        return address.toString();
    }
    url.setUserInfo(key);
    return url.toString();
}

namespace Deck {

QStringList defaultColors(StateMap* map)
{
    static const QStringList result
        = read(map, "Deck/DefaultColors").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return result;
}

bool hasAdvancedSlipMode(StateMap* map)
{
    static const bool result = read(map, "Deck/SlipMode").toString() == QLatin1String("Advanced");
    return result;
}

int defaultBankPadOffset(StateMap* map, const QString& padMode)
{
    return Property::getQVariant(map, ("/Configuration/Deck/DefaultBankPadOffset/" + padMode).toStdString()).toInt();
}

bool hasBeatJump(StateMap* map)
{
    return readBool(map, "Deck/HasBeatJump");
}

bool hasSlicer(StateMap* map)
{
    return readBool(map, "Deck/HasSlicer");
}

bool hasSmartScratch(StateMap* map)
{
    return readBool(map, "Deck/SmartScratch");
}

} // namespace Deck

namespace Lumivox {

bool enabledByDefault(StateMap* map)
{
    return readBool(map, "Lumivox/EnabledByDefault");
}

} // namespace Lumivox

} // namespace Configuration
