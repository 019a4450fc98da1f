#pragma once

// What the deck player needs of subsystems not built yet, for their owners to replace: the
// track's performance data (analysis subsystem), the deck's sync control and sync handle (sync
// subsystem), the scratch control's audio side (deck performance controls) and the deck control
// that owns the player.

#include "FileFormats/vyxAudioFormatReader.h"
#include "vyxTrackAnalysis/BeatGrid.h"

#include <vyx/refcounted.h>

#include "Deck/ScratchControlAudioInterface.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

// The performance data of one loaded track (analysis subsystem).
class ITrackData : public QObject, public virtual vyx::refcounted
{
    Q_OBJECT
public:
    ~ITrackData() override = default;

    virtual QString path() const = 0;
    // A new reader of the track's file, or null when it cannot be read.
    virtual std::unique_ptr<vyxAudioFormatReader> newReader(bool force) = 0;
    // May be null.
    virtual vyx::refptr<BeatGrid> beatGrid() const = 0;
    // True once the track's analysis has finished.
    virtual bool canBeSynchronized() const = 0;
    virtual void setBeatGrid(vyx::refptr<BeatGrid> grid, bool save, bool notify) = 0;

signals:
    void detectionStarted();
    void detectionStopped();
    void detectionFinished(double bpm);
    void detectionError();
    void trackChanged();
};

// Finds or builds the performance data of a track (analysis subsystem). May throw; load worker.
class ITrackDataFactory : public virtual vyx::refcounted
{
public:
    ~ITrackDataFactory() override = default;
    virtual vyx::refptr<ITrackData> getTrackData(
        const QString& path, const std::string& identifier, bool fromMainDB, bool fromHistoryDB)
        = 0;
};

// The network share between units and the streaming services' local files. Until those
// subsystems exist no path is a share path and no streaming URI has a file; tests install their
// own answers here.
namespace deckneighbours {
using NetworkPathTest = bool (*)(const QString& path);
using StreamingLookup = QString (*)(const std::string& uri);
void setNetworkPathTest(NetworkPathTest test);
void setStreamingLookup(StreamingLookup lookup);
bool isNetworkPath(const QString& path);
// The local file of a streamed track, or an empty string.
QString streamingFilePath(const std::string& uri);
} // namespace deckneighbours

// The deck's sync control as the player reaches it (sync subsystem). Both calls set a request
// that the control carries out on its idle pass; audio thread.
class DeckSyncControlInjection : public virtual vyx::Irefcounted
{
public:
    ~DeckSyncControlInjection() override = default;
    virtual void scheduleSwitchToTempoSyncForIdleCall() = 0;
    virtual void scheduleDisableSyncLeadAndRequestAutoSyncLeadIfNeeded(bool requestAutoSyncLead) = 0;
};

namespace dazuzaSync {
// A deck's handle in dazuza sync (sync subsystem): today only its id.
struct SyncableDeck
{
    int deckId = 0;
};
} // namespace dazuzaSync

// The deck control that owns the player (built with the deck's track control).
class TrackDeckControlInjection
{
public:
    virtual ~TrackDeckControlInjection() = default;
};
