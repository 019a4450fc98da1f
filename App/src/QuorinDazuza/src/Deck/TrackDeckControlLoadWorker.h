#pragma once

#include "Deck/DeckNeighbours.h"
#include "Deck/TrackDeck.h"

#include <vyx/FreezeDetector.h>
#include <vyx/refcounted.h>

#include <QThread>

#include <atomic>
#include <memory>

// A deck's loader thread: the blocking parts of a load (drive checks, the library, opening the
// file, handing it to the player) run here, so the main thread never waits for a drive. Requests
// arrive as counted records in queued signals and go back, filled in, the same way, in order.
class TrackDeckControlLoadWorker : public QThread
{
    Q_OBJECT
public:
    enum class PreparationError : int
    {
        SUCCESS = 0,
        FAILED_TO_OPEN_LOCAL_FILE = 1,
        FILE_TOO_BIG = 2,
        FILE_DOES_NOT_EXIST = 3,
        FAILED_TO_CREATE_READER = 4,
        FAILED_TO_LOAD_TO_TRACKDECK = 5,
        FAILED_TO_READ_TRACKDATA = 6,
        READER_CREATION_TIMEOUT = 7,
        FILE_FROM_READONLY_DRIVE = 8,
        FILE_FROM_INCOMPATIBLE_DRIVE = 9,
        STREAMING_FILE_NOT_AVAILABLE = 10,
        NUM_PREPARATION_ERRORS = 11,
    };
    Q_ENUM(PreparationError)

    // Files on a network share above this size are refused.
    static constexpr qint64 kMaxNetworkFileBytes = 250000000;

    class PreparationInfo : public vyx::refcounted
    {
    public:
        // 0 not yet processed, 1 success, 2 failure.
        int status = 0;
        PreparationError error = PreparationError::SUCCESS;
        vyx::refptr<ITrackData> trackData;
    };

    class ReaderPreparationInfo : public PreparationInfo
    {
    public:
        QString path;
        bool fromMainDB = true;
        bool fromHistoryDB = false;
        bool readOnlyDrive = false;
        bool compatibleDrive = true;
        QString fromUri;
    };

    class TrackDeckLoadInfo : public PreparationInfo
    {
    public:
        vyx::refptr<TrackDeck> trackDeck;
    };

    explicit TrackDeckControlLoadWorker(vyx::refptr<ITrackDataFactory> factory);
    ~TrackDeckControlLoadWorker() override;

    // Owner's thread.
    void requestReaderCreation(vyx::refptr<ReaderPreparationInfo> info);
    void requestLoadToTrackDeck(vyx::refptr<TrackDeckLoadInfo> info);
    // The answers of the running request and of those queued behind it are dropped until the
    // next request.
    void rejectWork() { m_rejected.store(true); }

    static PreparationError isLoadingPermitted(const ReaderPreparationInfo& info, const QString& uri);

signals:
    void notifyReaderCreation(vyx::refptr<TrackDeckControlLoadWorker::ReaderPreparationInfo> info);
    void notifyLoadTrackToTrackDeck(vyx::refptr<TrackDeckControlLoadWorker::TrackDeckLoadInfo> info);
    void finishedReaderCreation(vyx::refptr<TrackDeckControlLoadWorker::ReaderPreparationInfo> info);
    void finishedLoadTrackToTrackDeck(vyx::refptr<TrackDeckControlLoadWorker::TrackDeckLoadInfo> info);

public slots:
    void initProbe();
    void deinitProbe();
    void createReader(vyx::refptr<TrackDeckControlLoadWorker::ReaderPreparationInfo> info);
    void loadTrackToTrackDeck(vyx::refptr<TrackDeckControlLoadWorker::TrackDeckLoadInfo> info);

private:
    vyx::refptr<ITrackDataFactory> m_factory;
    // Written by the owner while the worker reads it.
    std::atomic<bool> m_rejected { false };
    std::shared_ptr<vyxFreezeDetector::TimerProbe> m_probe;
};

Q_DECLARE_METATYPE(vyx::refptr<TrackDeckControlLoadWorker::ReaderPreparationInfo>)
Q_DECLARE_METATYPE(vyx::refptr<TrackDeckControlLoadWorker::TrackDeckLoadInfo>)
