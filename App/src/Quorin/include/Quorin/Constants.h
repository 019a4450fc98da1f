#pragma once

#include "FileFormats/vyxFileFormats.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <string>
#include <vector>

// Texts and tables through which several parts of the program agree on names. Each exists once,
// is built before first use and never changes.
namespace Quorin {

// The guard key and message and the quit-reason file are the foundation library's own
// (RunGuard::kKey, RunGuard::kErrorMessage, QuitReasonWriter::kFileUrl).

// Shared texts.
inline const std::string kNullUuid = "00000000-0000-0000-0000-000000000000";
inline const std::string kStreamingUriPrefix = "streaming://";
inline const std::string kReportTagsOption = "reportTags";
inline const std::string kLibraryFolder = "/Vantor Library";
const QStringList& trackIdentifierKeys(); // "databaseUuid", "uri", "trackId"

namespace Pack {
inline const std::string kTableName = "Pack";
inline const std::string kColumnNameId = "id";
inline const std::string kColumnNamePackId = "packId";
inline const std::string kColumnNameChangeLogDatabaseUuid = "changeLogDatabaseUuid";
inline const std::string kColumnNameChangeLogId = "changeLogId";
} // namespace Pack

// The twelve model codes the configuration's model tests compare with, in their order.
const QStringList& modelCodes();

// Names shared with the QML interface.
const QStringList& focusAreaNames();
const QStringList& syncDisplayNames();
const QStringList& mainViewLayoutNames();
const QStringList& dragAndDropFormats();
inline constexpr const char* kDragAndDropListSeparator = ";";
const QStringList& trackLoadMessages();
inline constexpr const char* kFirstDeckLayerLabel = "A";
inline constexpr const char* kSecondDeckLayerLabel = "B";
const QUrl& noSourceIcon(); // qrc:/icon_no_source
inline constexpr const char* kMixerChannelAssignmentPath = "/RemoteState/%1/RemoteProperties/Mixer/ChannelAssignment%2";
inline constexpr const char* kIconPackCrates = "PackCrates";
inline constexpr const char* kIconPackPlaylists = "PackPlaylists";

// Service, device and storage names.
const QStringList& customResourcePaths(); // ":/ControlSurfaceModules/"
inline constexpr const char* kGUIDPartitionTableEfiScheme = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B";
inline constexpr const char* kMasterBootRecordEfiScheme = "0xEF";
inline constexpr const char* kUdisksServiceName = "org.freedesktop.UDisks";
inline constexpr const char* kSocketIDProperty = "socketID";
inline constexpr const char* kDiscovererHowdy = "DISCOVERER_HOWDY_";
inline constexpr const char* kDiscovererExit = "DISCOVERER_EXIT_";
inline constexpr const char* kUuidSettingsValue = "NetworkUuid";
inline constexpr const char* kMidiSyncEmptyEntry = "NONE";
inline constexpr const char* kWifiTechnologyName = "wifi";
inline constexpr const char* kJobErrorKeyTitle = "title";
inline constexpr const char* kJobErrorKeyMessage = "message";
inline constexpr const char* kTriggerPrefixDelete = "trigger_delete_";
inline constexpr const char* kStringForEscaping = "\\";
inline constexpr const char* kVirtualFileSystemName = "NetworkVirtualFilesystem";
inline constexpr const char* kPdbDbPath = "/PIONEER/rekordbox/export.pdb";
inline constexpr const char* kPdbDbPathHfs = "./PIONEER/rekordbox/export.pdb";
inline constexpr const char* kCratePathSeparator = "%%";
inline constexpr double kDeletionWindowLengthInBeats = 4.0;

// The normalised-float translator's Allen & Heath fader law: 10^(-14/20) and four times it, as
// the translator defines them.
float allenHeathDecibelPartThresholdLin();
float allenHeathLinearSlope();

// 128 gains of the master fader: 0 at the bottom, unity between entries 73 and 74, +10 dB at
// the top. Filled on first use, read-only afterwards; any thread.
const std::array<float, 128>& masterFaderCurve();

// Which reader serves a file-name extension, as the codec table of the file formats has it. No
// row has a writer.
using AudioReaderKind = ::AudioReaderKind;
struct AudioFormatRow
{
    QStringList extensions;
    QStringList secondExtensions; // empty in every row
    AudioReaderKind reader;
    bool hasWriter = false;
};
const std::vector<AudioFormatRow>& audioFormatTable();
// The row serving `extension` (lower case, without the dot), or null.
const AudioFormatRow* audioFormatForExtension(const QString& extension);

// The compiled-in resource bundles, in the order they are registered at start.
const QStringList& resourceBundleNames();

// The default address of the update feed; "UpdateServerUrl" and "-updateServerUrl" refer to it.
inline constexpr const char* kDefaultUpdateServerUrl = "https://updates.vyx-music.com/KorvaneUpdates.xml";

// Name of the file under the temporary folder in which the client records the running version.
inline constexpr const char* kVersionFileName = "com.vyx-music.vantor.version";

} // namespace Quorin
