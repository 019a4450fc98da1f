#include "Deck/TrackDeckControlLoadWorker.h"

#include "Deck/AudioStreamingBuffer.h"

#include <vyx/Thread.h>

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {
std::atomic<int> g_loadWorkerCounter { 0 };
}

TrackDeckControlLoadWorker::TrackDeckControlLoadWorker(vyx::refptr<ITrackDataFactory> factory)
    : m_factory(std::move(factory))
{
    setObjectName(QStringLiteral("TrackDeckControlLoadWorker"));
    qRegisterMetaType<vyx::refptr<ReaderPreparationInfo>>("vyx::refptr<ReaderPreparationInfo>");
    qRegisterMetaType<vyx::refptr<TrackDeckLoadInfo>>("vyx::refptr<TrackDeckLoadInfo>");
    qRegisterMetaType<vyx::refptr<ReaderPreparationInfo>>();
    qRegisterMetaType<vyx::refptr<TrackDeckLoadInfo>>();
    connect(this, &TrackDeckControlLoadWorker::notifyReaderCreation, this, &TrackDeckControlLoadWorker::createReader,
        Qt::QueuedConnection);
    connect(this, &TrackDeckControlLoadWorker::notifyLoadTrackToTrackDeck, this,
        &TrackDeckControlLoadWorker::loadTrackToTrackDeck, Qt::QueuedConnection);
    connect(this, &QThread::started, this, &TrackDeckControlLoadWorker::initProbe, Qt::DirectConnection);
    connect(this, &QThread::finished, this, &TrackDeckControlLoadWorker::deinitProbe, Qt::DirectConnection);
    moveToThread(this);
}

TrackDeckControlLoadWorker::~TrackDeckControlLoadWorker()
{
    quit();
    wait();
}

void TrackDeckControlLoadWorker::requestReaderCreation(vyx::refptr<ReaderPreparationInfo> info)
{
    m_rejected.store(false);
    emit notifyReaderCreation(std::move(info));
}

void TrackDeckControlLoadWorker::requestLoadToTrackDeck(vyx::refptr<TrackDeckLoadInfo> info)
{
    m_rejected.store(false);
    emit notifyLoadTrackToTrackDeck(std::move(info));
}

void TrackDeckControlLoadWorker::initProbe()
{
    const int value = g_loadWorkerCounter.fetch_add(1);
    vyx::Thread::lockCurrentThreadToCPU(streamingdetail::allowedCpu(2 + value % 2));
    vyx::Thread::setCurrentThreadRealtimeIO();
    if (vyxFreezeDetector::Controller* controller = vyxFreezeDetector::Controller::get()) {
        m_probe = controller->createTimerProbe(QStringLiteral("File load"), 60000);
    }
}

void TrackDeckControlLoadWorker::deinitProbe()
{
    m_probe.reset();
}

TrackDeckControlLoadWorker::PreparationError TrackDeckControlLoadWorker::isLoadingPermitted(
    const ReaderPreparationInfo& info, const QString& uri)
{
    if (deckneighbours::isNetworkPath(info.path)) {
        QFile file(info.path);
        if (!file.open(QIODevice::ReadOnly)) {
            return PreparationError::FAILED_TO_OPEN_LOCAL_FILE;
        }
        return file.size() > kMaxNetworkFileBytes ? PreparationError::FILE_TOO_BIG : PreparationError::SUCCESS;
    }
    if (QFileInfo::exists(info.path)) {
        if (!info.compatibleDrive) {
            return PreparationError::FILE_FROM_INCOMPATIBLE_DRIVE;
        }
        return info.readOnlyDrive ? PreparationError::FILE_FROM_READONLY_DRIVE : PreparationError::SUCCESS;
    }
    return uri.startsWith(QLatin1String("streaming://")) ? PreparationError::STREAMING_FILE_NOT_AVAILABLE
                                                          : PreparationError::FILE_DOES_NOT_EXIST;
}

void TrackDeckControlLoadWorker::createReader(vyx::refptr<ReaderPreparationInfo> info)
{
    const QString requested = info->path;
    if (info->path.startsWith(QLatin1String("streaming://"))) {
        const QString local = deckneighbours::streamingFilePath(info->path.toStdString());
        if (!local.isEmpty()) {
            info->path = local;
        }
    }
    const int history = info->path.indexOf(QLatin1String("#history#"));
    if (history >= 0) {
        info->path.truncate(history);
    }
    const PreparationError permitted = isLoadingPermitted(*info, info->fromUri);
    if (permitted != PreparationError::SUCCESS) {
        info->status = 2;
        info->error = permitted;
    } else {
        try {
            info->trackData = m_factory
                ? m_factory->getTrackData(requested, std::string(), info->fromMainDB, info->fromHistoryDB)
                : vyx::refptr<ITrackData>();
            if (!info->trackData) {
                info->status = 2;
                info->error = PreparationError::FAILED_TO_CREATE_READER;
            } else {
                std::unique_ptr<vyxAudioFormatReader> reader = info->trackData->newReader(true);
                if (!reader || reader->numChannels() == 0) {
                    reader.reset();
                    info->status = 2;
                    info->error = PreparationError::FAILED_TO_CREATE_READER;
                } else {
                    info->status = 1;
                    vyx::refptr<BeatGrid> grid = info->trackData->beatGrid();
                    if (!grid || !grid->isValid()) {
                        const double start = static_cast<double>(reader->startPosition());
                        info->trackData->setBeatGrid(vyx::make<BeatGrid>(static_cast<double>(reader->sampleRate()),
                                                         static_cast<double>(reader->numFrames()), start, 120.0, true, start),
                            true, true);
                    }
                }
            }
        } catch (const std::exception&) {
            // Reported as a reader that could not be made, never as no error at all.
            info->status = 2;
            info->error = PreparationError::FAILED_TO_CREATE_READER;
        } catch (...) {
            info->status = 2;
            info->error = PreparationError::FAILED_TO_CREATE_READER;
        }
    }
    if (!m_rejected.load()) {
        emit finishedReaderCreation(info);
    }
}

void TrackDeckControlLoadWorker::loadTrackToTrackDeck(vyx::refptr<TrackDeckLoadInfo> info)
{
    bool loaded = false;
    try {
        loaded = info->trackDeck && info->trackDeck->loadFile(info->trackData);
    } catch (...) {
        loaded = false;
    }
    info->status = loaded ? 1 : 2;
    info->error = loaded ? PreparationError::SUCCESS : PreparationError::FAILED_TO_LOAD_TO_TRACKDECK;
    if (!m_rejected.load()) {
        emit finishedLoadTrackToTrackDeck(info);
    }
}
