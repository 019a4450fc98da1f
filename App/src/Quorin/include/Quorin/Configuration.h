#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class StateMap;

// The typed, read-only view of the unit model's configuration under "/Configuration/". Every
// function reads one property by path (never creating it) and converts its text; a missing key
// or a null map gives the missing-key result. A few are computed once and kept for the whole
// run: ask them only after the configuration has been loaded. Any thread.
namespace Configuration {

// Model tests: "/Configuration/Name" compared exactly with a model code.
bool isKB17(StateMap* map); // cached
bool isKB18(StateMap* map); // cached
bool isKB21(StateMap* map); // cached
bool isKB23(StateMap* map);
bool isKB24(StateMap* map);
bool isKA41(StateMap* map); // cached
bool isKA42(StateMap* map);
bool isKN48(StateMap* map);
bool isKN49(StateMap* map);
bool isKN50(StateMap* map);
bool isKS63(StateMap* map); // cached
bool isQuillet(StateMap* map); // cached

QString getName(StateMap* map);
QString getProductName(StateMap* map);
QString getProductCompany(StateMap* map);
QString getSkinName(StateMap* map);
QString getSoundCloudActivationLink(StateMap* map);
QString defaultSongListLayoutStyle(StateMap* map);
// "Individual", "Combined" or "No".
QString micAttenuation(StateMap* map);
QString defaultStreamingService(StateMap* map);
QString defaultUpdateWebPage(StateMap* map);
// Empty without reading the key when the model has no sweep effects.
QString defaultSweepFx(StateMap* map);
QStringList getCompatibleControllerNames(StateMap* map);
unsigned int getHardwarePadsCount(StateMap* map);
unsigned int numberOfDecks(StateMap* map);
unsigned int decimalsForSpeedDisplay(StateMap* map);
unsigned int sampleRate(StateMap* map);
unsigned int upsamplingRate(StateMap* map);
unsigned int defaultBufferSize(StateMap* map);
std::chrono::seconds maximumWaveformZoom(StateMap* map);
bool overrideSampleRate(StateMap* map);
bool hasUpsamplingRate(StateMap* map);
bool hasDefaultBufferSize(StateMap* map);
bool overrideBufferSize(StateMap* map);
double rollQuantizeBeat(StateMap* map);
std::optional<int> fixedPlaylistDeckNumber(StateMap* map);
bool isEmbedded(StateMap* map);
// The serial pattern of the model's controllers; "[0-9A-F]{4}" (any serial) when none is configured.
QString deviceSerialTemplateArgument(StateMap* map);
// The crash-report upload address of a channel, with the channel's upload key from the settings
// (built-in by default); a null text when the channel has no address. Never log its result:
// show it through vyxCrashHandler::displayUploadUrl.
QString crashFileUploadUrl(StateMap* map, const QString& channel);
// The settings key holding the upload key of a channel.
QString crashUploadKeySetting(const QString& channel);

bool hasComputerMode(StateMap* map);
bool isLaunchFullScreenEnabled(StateMap* map);
bool isAutoAnalysisEnabled(StateMap* map);
bool hasSplashScreen(StateMap* map);
bool hasTrim(StateMap* map);
bool hasEqualizer(StateMap* map);
bool hasSweepFx(StateMap* map);
bool hasDualFilter(StateMap* map);
bool hasFilterRoll(StateMap* map);
bool hasNoiseSweep(StateMap* map);
bool hasWash(StateMap* map);
bool hasDubEcho(StateMap* map);
bool hasRecorder(StateMap* map);
bool hasDJFx(StateMap* map);
bool hasStaticDJFx(StateMap* map);
bool hasDJFxUI(StateMap* map);
bool hasCrossFader(StateMap* map);
bool hasCrossFaderCurveSWControl(StateMap* map);
bool hasCueChannel(StateMap* map);
bool hasCueVolume(StateMap* map);
bool hasSplitCueSWControl(StateMap* map);
bool hasZoneOutChannel(StateMap* map);
bool hasPlaylistDeck(StateMap* map);
bool hasChannelVolumeControl(StateMap* map);
bool hasOutputVolumeControl(StateMap* map);
bool hasDeckProtectEnabled(StateMap* map);
bool forceGlobalSyncLeader(StateMap* map);
bool hasMeter(StateMap* map);
bool hasLimiter(StateMap* map);
bool hasVantorConnect(StateMap* map);
bool hasAnalytics(StateMap* map);
bool hasBattery(StateMap* map);
bool hasSuperCap(StateMap* map);
bool hasMicThreshold(StateMap* map);
bool integrateITunes(StateMap* map);
bool integrateSerato(StateMap* map);
bool integrateTraktor(StateMap* map);
bool integrateRekordBox(StateMap* map);
bool hasPreview(StateMap* map);
bool hasPreviewTrim(StateMap* map);
bool hasPreviewSafety(StateMap* map);
bool hasDeckLayers(StateMap* map);
bool motorizedPlatters(StateMap* map);
bool globalSlipMode(StateMap* map);
bool supportsJogMode(StateMap* map);
bool hasWifi(StateMap* map);
bool wifiDisabledByDefault(StateMap* map);
bool hasConfigurableNudgeSensitivity(StateMap* map);
bool leaderlessSync(StateMap* map);
bool hasRampDownTimeControlPerDeck(StateMap* map);
bool hasRampDownTimeControlPerLayer(StateMap* map);
bool storeRampDownTime(StateMap* map);
bool hideBrowserOnTrackLoad(StateMap* map);
bool speedEditableWhenNoTrackLoaded(StateMap* map);
bool fillProfileOnDeviceChange(StateMap* map);
bool quantizeIncludesOffState(StateMap* map);
bool simplifiedInstantDouble(StateMap* map);
bool isPlayer(StateMap* map);
bool isConsole(StateMap* map);
bool createDatabaseIfNotAlreadyThere(StateMap* map);
bool indicatePlayed(StateMap* map);
bool checkForModifiedTracks(StateMap* map);
bool autoSelectSingleSource(StateMap* map);
bool hasMixer(StateMap* map);
bool internalMixerMode(StateMap* map);
bool fullDuplexAudio(StateMap* map);
bool unlockOnBoot(StateMap* map);
bool hasNetwork(StateMap* map);
bool hasNetworkSyncing(StateMap* map);
bool hasNetworkFileTransfer(StateMap* map);
bool hasSpeakers(StateMap* map);
bool hasDemoTracks(StateMap* map);
bool isDemoContentEnabledByDefault(StateMap* map);
bool softwareMicRouting(StateMap* map);
bool recordInput(StateMap* map);
bool quantizeEnabledByDefault(StateMap* map);
bool isRuvOServer(StateMap* map);
bool isRuvOClient(StateMap* map);
bool isLumivoxPlayerInfoVisible(StateMap* map);
bool isLumivoxFaderSwitchVisible(StateMap* map);
bool hasAutoLoopKnob(StateMap* map); // cached
bool hasBrowseEncoder(StateMap* map); // cached

namespace Deck {

// One colour per deck; cached.
QStringList defaultColors(StateMap* map);
// Deck/SlipMode is "Advanced"; cached.
bool hasAdvancedSlipMode(StateMap* map);
// "/Configuration/Deck/DefaultBankPadOffset/<mode>"; 0 when missing.
int defaultBankPadOffset(StateMap* map, const QString& padMode);
bool hasBeatJump(StateMap* map);
bool hasSlicer(StateMap* map);
bool hasSmartScratch(StateMap* map);

} // namespace Deck

namespace Lumivox {

bool enabledByDefault(StateMap* map);

} // namespace Lumivox

} // namespace Configuration
