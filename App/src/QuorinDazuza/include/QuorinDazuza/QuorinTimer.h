#pragma once

#include "StateMap/Property.h"

#include <vyx/refcounted.h>
#include <vyx/thread/MultipleProducerLockFreeQueue.h>
#include <vyx/weakptr.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class QuorinDazuza;
class StateMap;

// The dazuza's clock and its bridge between threads: the dazuza time (advanced by the audio
// periods, or by a 100 ms Qt timer while periods are longer than a tenth of a second), the time
// receivers on the idle thread, two lock-free call queues (render and idle thread) and the
// beat-synchronised flash states of the decks and the master. One per process, main thread.
class QuorinTimer : public QObject, public Property::Observer, public virtual vyx::refcounted
{
    Q_OBJECT

public:
    using CallQueue = vyx::thread::MultipleProducerLockFreeQueue<std::function<void()>>;
    using Clock = double (*)();

    class TimeReceiver
    {
    public:
        explicit TimeReceiver(QuorinTimer* timer);
        // Unregisters itself while the timer exists.
        virtual ~TimeReceiver();
        // Idle thread: the dazuza time, the seconds since the previous update, the timer.
        virtual void timeUpdate(double time, double sinceLast, QuorinTimer* timer) = 0;

    private:
        vyx::weakptr<QuorinTimer> m_timer;
    };

    // A handle on one flash state; reports true once the timer is gone.
    class BeatAndTempoSyncedStateProxy
    {
    public:
        BeatAndTempoSyncedStateProxy(int index, QuorinTimer* timer);
        bool getState() const;
        int index() const { return m_index; }

    private:
        int m_index;
        vyx::weakptr<QuorinTimer> m_timer;
    };

    // 0.1 in single precision, widened: the longest period the audio thread still advances.
    static constexpr double kInternalInterval = 0.10000000149011612;

    // `clock` is the monotonic clock in seconds (CLOCK_MONOTONIC_RAW at 65536 ns resolution by
    // default); tests give a clock of their own.
    explicit QuorinTimer(const vyx::refptr<StateMap>& stateMap, Clock clock = nullptr);
    ~QuorinTimer() override;

    // Main thread, once, from the dazuza's constructor: wires the properties, resets the clock
    // and drops every receiver.
    void setDazuza(QuorinDazuza* dazuza);

    // Any thread; never blocks. A push allocates one node, also on the audio thread, which this
    // design allows there.
    void scheduleCallForIdleThread(std::function<void()> call);
    void scheduleCallForRenderThread(std::function<void()> call);
    // The consuming thread of that queue: runs every call queued when it starts, oldest first.
    // The render queue's spent calls are destroyed later on the idle thread, never on the audio
    // thread.
    void processScheduledCallsForQueue(CallQueue* queue);
    void processScheduledIdleCalls();
    // Audio thread.
    void processScheduledRealTimeCalls();
    void setAudioThreadReady();
    bool isAudioThreadReady() const { return m_audioThreadReady.load(); }

    // Idle thread.
    void process();
    void idle();

    // Audio thread: one period of `seconds`.
    void updateTime(double seconds);
    void _updateTime(double seconds);
    void _setupInternalTimer(bool on);

    // Any thread; a receiver registered while the list is busy is applied by the next process().
    void registerReceiver(TimeReceiver* receiver);
    void unregisterReceiver(TimeReceiver* receiver);

    double getExactTime() const;
    double dazuzaTime() const { return m_time.load(); }
    void setAbsoluteTimeAtRenderStartInNanoSeconds(long long nanoseconds);
    double getAbsoluteTimeAtRenderStart() const { return m_renderStart.load() * 1e-9; }
    long long getAbsoluteTimeAtRenderStartInNanoSeconds() const { return static_cast<long long>(m_renderStart.load()); }

    // Audio thread (deck events): the deck's beat; an index at or beyond the deck count is ignored.
    void onBeatChanged(unsigned deck, double beat);
    bool getBeatAndTempoSyncedToggleState(int index) const;
    BeatAndTempoSyncedStateProxy* getBeatAndTempoSyncedStateProxy(const QString& path, int deckIndex);

    void stateChanged(Property* property) override;

    unsigned deckCount() const { return m_deckCount; }
    bool isInternalTimerRunning() const { return m_internalRunning.load(); }
    CallQueue* renderThreadQueue() { return &m_renderQueue; }
    CallQueue* idleThreadQueue() { return &m_idleQueue; }

public slots:
    void internalUpdateTime();

private:
    struct Deck
    {
        std::atomic<double> tempo { 0.0 };
        std::atomic<bool> playing { false };
        std::atomic<bool> analysed { false };
        std::atomic<float> barPhase { 0.0f };
        std::atomic<float> beatCounter { 0.0f };
        std::atomic<bool> flash { false };
        vyx::refptr<Property> bpm, playPause, buttonFlash, songAnalyzed;
    };

    void applyReceiverChange(TimeReceiver* receiver, bool add);
    void applyPendingChanges();
    bool isProcessingThread() const { return m_processingThread.load() == std::this_thread::get_id(); }
    static void publishFlash(const vyx::refptr<Property>& property, bool state);

    vyx::refptr<StateMap> m_stateMap;
    Clock m_clock;
    unsigned m_deckCount;
    std::atomic<double> m_time { 0.0 };
    double m_timeLastDelivered = 0.0;
    std::atomic<double> m_lastStepInstant { 0.0 };
    double m_internalInterval = kInternalInterval;
    QTimer m_internalTimer;
    std::atomic<bool> m_internalRequested { false };
    std::atomic<bool> m_internalRunning { false };
    std::atomic<bool> m_audioThreadReady { false };
    std::atomic<double> m_renderStart { 0.0 };

    CallQueue m_renderQueue;
    CallQueue m_idleQueue;
    CallQueue m_retiredRenderCalls;

    std::vector<TimeReceiver*> m_receivers;
    std::mutex m_receiversMutex;
    std::atomic<std::thread::id> m_processingThread {};
    std::deque<std::pair<TimeReceiver*, bool>> m_pending;
    size_t m_pendingRead = 0;
    std::mutex m_pendingMutex;

    std::unique_ptr<Deck[]> m_decks;
    std::atomic<double> m_masterTempo { 0.0 };
    std::atomic<unsigned> m_masterPhaseIndex { 0 };
    std::atomic<float> m_masterBeatCounter { 0.0f };
    std::atomic<bool> m_masterFlash { false };
    std::atomic<bool> m_masterFlashFast { false };
    vyx::refptr<Property> m_masterTempoProperty, m_masterPhaseProperty, m_globalFlash, m_globalFlashFast;
    std::vector<std::unique_ptr<BeatAndTempoSyncedStateProxy>> m_proxies;
};
