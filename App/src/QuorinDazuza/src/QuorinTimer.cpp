#include "QuorinDazuza/QuorinTimer.h"

#include "Quorin/Configuration.h"

#include "Platform/RealtimeThread.h"
#include "StateMap/NormalizedFloatTranslator.h"
#include "StateMap/StateMap.h"
#include "StateMap/StringListTranslator.h"
#include "StateMap/TwoStateTranslator.h"

#include <vyx/MonotonicClock.h>

#include <algorithm>
#include <cmath>

QuorinTimer::TimeReceiver::TimeReceiver(QuorinTimer* timer)
    : m_timer(timer)
{ }

QuorinTimer::TimeReceiver::~TimeReceiver()
{
    if (vyx::refptr<QuorinTimer> timer = m_timer.lock()) {
        timer->unregisterReceiver(this);
    }
}

QuorinTimer::BeatAndTempoSyncedStateProxy::BeatAndTempoSyncedStateProxy(int index, QuorinTimer* timer)
    : m_index(index)
    , m_timer(timer)
{ }

bool QuorinTimer::BeatAndTempoSyncedStateProxy::getState() const
{
    if (vyx::refptr<QuorinTimer> timer = m_timer.lock()) {
        return timer->getBeatAndTempoSyncedToggleState(m_index);
    }
    return true;
}

QuorinTimer::QuorinTimer(const vyx::refptr<StateMap>& stateMap, Clock clock)
    : m_stateMap(stateMap)
    , m_clock(clock ? clock : &vyxUtils::monotonicRawSeconds)
    , m_deckCount(Configuration::numberOfDecks(stateMap.get()))
    , m_decks(new Deck[m_deckCount])
{ }

QuorinTimer::~QuorinTimer()
{
    m_internalTimer.stop();
    // Queued calls are destroyed by the queues without running.
}

void QuorinTimer::setDazuza(QuorinDazuza*)
{
    m_proxies.clear();
    for (unsigned n = 1; n <= m_deckCount; ++n) {
        Deck& deck = m_decks[n - 1];
        const std::string prefix = "/Dazuza/Deck" + std::to_string(n);
        deck.bpm = m_stateMap->getProperty(prefix + "/CurrentBPM");
        deck.playPause = m_stateMap->getProperty(prefix + "/Track/PlayPauseLEDState");
        deck.buttonFlash = m_stateMap->getProperty(prefix + "/Track/ButtonFlashState");
        deck.songAnalyzed = m_stateMap->getProperty(prefix + "/Track/SongAnalyzed");
        for (Property* p : { deck.bpm.get(), deck.playPause.get(), deck.buttonFlash.get(), deck.songAnalyzed.get() }) {
            p->addObserver(this);
        }
        m_proxies.push_back(std::make_unique<BeatAndTempoSyncedStateProxy>(static_cast<int>(n - 1), this));
    }
    m_masterTempoProperty = m_stateMap->getProperty("/Dazuza/Master/MasterTempo");
    m_masterTempoProperty->addObserver(this);
    m_masterPhaseProperty = m_stateMap->getProperty("/Dazuza/Master/MasterPhase");
    m_masterPhaseProperty->addObserver(this);
    m_globalFlash = m_stateMap->getProperty("/Dazuza/Master/GlobalButtonFlashState");
    m_globalFlashFast = m_stateMap->getProperty("/Dazuza/Master/GlobalButtonFlashStateFast");
    for (Property* p : { m_globalFlash.get(), m_globalFlashFast.get() }) {
        p->replace(TwoStateTranslator::createInitialState(false, false, "Off", "On", false), true);
    }
    m_proxies.push_back(std::make_unique<BeatAndTempoSyncedStateProxy>(static_cast<int>(m_deckCount), this));
    m_masterBeatCounter.store(0.0f);

    m_time.store(0.0);
    m_timeLastDelivered = 0.0;
    m_internalInterval = kInternalInterval;
    m_internalRequested.store(false);
    m_internalRunning.store(false);
    {
        std::lock_guard<std::mutex> lock(m_receiversMutex);
        m_receivers.clear();
    }
    m_internalTimer.setSingleShot(false);
    m_internalTimer.stop();
    QObject::disconnect(&m_internalTimer, nullptr, this, nullptr);
    QObject::connect(&m_internalTimer, &QTimer::timeout, this, &QuorinTimer::internalUpdateTime);
    m_lastStepInstant.store(m_clock());
}

void QuorinTimer::scheduleCallForIdleThread(std::function<void()> call)
{
    // A push allocates its node on the pushing thread, the audio thread included (allowed).
    platform::realtime::ScopedAllow allow;
    m_idleQueue.push(std::move(call));
}

void QuorinTimer::scheduleCallForRenderThread(std::function<void()> call)
{
    platform::realtime::ScopedAllow allow;
    m_renderQueue.push(std::move(call));
}

void QuorinTimer::processScheduledCallsForQueue(CallQueue* queue)
{
    auto run = [](std::function<void()>& call) { call(); };
    if (queue == &m_renderQueue) {
        queue->consumeAllRetiring(run, m_retiredRenderCalls);
    } else {
        queue->consumeAll(run);
    }
}

void QuorinTimer::processScheduledIdleCalls()
{
    if (m_audioThreadReady.load()) {
        processScheduledCallsForQueue(&m_idleQueue);
    }
}

void QuorinTimer::processScheduledRealTimeCalls()
{
    if (m_audioThreadReady.load()) {
        processScheduledCallsForQueue(&m_renderQueue);
    }
}

void QuorinTimer::setAudioThreadReady()
{
    m_audioThreadReady.store(true);
}

void QuorinTimer::process()
{
    std::lock_guard<std::mutex> lock(m_receiversMutex);
    m_processingThread.store(std::this_thread::get_id());
    m_retiredRenderCalls.clear();
    processScheduledIdleCalls();
    if (m_internalRequested.load() && !m_internalRunning.load()) {
        _setupInternalTimer(true);
        m_internalRunning.store(true);
    } else if (m_internalRunning.load() && !m_internalRequested.load()) {
        _setupInternalTimer(false);
        m_internalRunning.store(false);
    }
    applyPendingChanges();
    const double now = m_time.load();
    const double since = now - m_timeLastDelivered;
    // By index: a receiver unregistered by an earlier one during this loop is nulled, not erased.
    for (size_t i = 0; i < m_receivers.size(); ++i) {
        if (TimeReceiver* receiver = m_receivers[i]) {
            receiver->timeUpdate(now, since, this);
        }
    }
    m_receivers.erase(std::remove(m_receivers.begin(), m_receivers.end(), nullptr), m_receivers.end());
    m_timeLastDelivered = now;
    m_processingThread.store(std::thread::id());
}

void QuorinTimer::applyPendingChanges()
{
    for (;;) {
        std::unique_lock<std::mutex> pending(m_pendingMutex, std::try_to_lock);
        if (!pending.owns_lock()) {
            return;
        }
        if (m_pendingRead >= m_pending.size()) {
            return;
        }
        const std::pair<TimeReceiver*, bool> entry = m_pending[m_pendingRead++];
        pending.unlock();
        applyReceiverChange(entry.first, entry.second);
    }
}

void QuorinTimer::applyReceiverChange(TimeReceiver* receiver, bool add)
{
    auto it = std::find(m_receivers.begin(), m_receivers.end(), receiver);
    if (add) {
        if (it == m_receivers.end()) {
            m_receivers.push_back(receiver);
        }
    } else if (it != m_receivers.end()) {
        m_receivers.erase(it);
    }
}

void QuorinTimer::registerReceiver(TimeReceiver* receiver)
{
    if (!receiver) {
        return;
    }
    if (!isProcessingThread()) {
        std::unique_lock<std::mutex> lock(m_receiversMutex, std::try_to_lock);
        if (lock.owns_lock()) {
            applyReceiverChange(receiver, true);
            return;
        }
    }
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    if (m_pendingRead >= m_pending.size()) {
        m_pending.clear();
        m_pendingRead = 0;
    }
    m_pending.emplace_back(receiver, true);
}

void QuorinTimer::unregisterReceiver(TimeReceiver* receiver)
{
    if (!receiver) {
        return;
    }
    if (isProcessingThread()) {
        // Inside process() on this thread (a receiver or an idle call): the list is being walked;
        // null the entry so the walk skips it, and queue the removal as for any busy list.
        for (TimeReceiver*& entry : m_receivers) {
            if (entry == receiver) {
                entry = nullptr;
            }
        }
    } else {
        std::unique_lock<std::mutex> lock(m_receiversMutex, std::try_to_lock);
        if (lock.owns_lock()) {
            applyReceiverChange(receiver, false);
            return;
        }
    }
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    if (m_pendingRead >= m_pending.size()) {
        m_pending.clear();
        m_pendingRead = 0;
    }
    m_pending.emplace_back(receiver, false);
}

void QuorinTimer::idle()
{
    for (unsigned i = 0; i < m_deckCount; ++i) {
        publishFlash(m_decks[i].buttonFlash, m_decks[i].flash.load());
    }
    publishFlash(m_globalFlash, m_masterFlash.load());
    publishFlash(m_globalFlashFast, m_masterFlashFast.load());
}

void QuorinTimer::publishFlash(const vyx::refptr<Property>& property, bool state)
{
    if (!property) {
        return;
    }
    vyx::refptr<TwoStateTranslator> translator = property->translatorAs<TwoStateTranslator>();
    if (translator && translator->state() != state) {
        translator->toggle(state);
    }
}

void QuorinTimer::updateTime(double seconds)
{
    const bool running = m_internalRunning.load();
    if (std::isnan(seconds)) {
        if (!running) {
            _updateTime(seconds);
        }
    } else if (seconds > kInternalInterval) {
        if (!running) {
            m_internalRequested.store(true);
            _updateTime(seconds);
        }
    } else if (running) {
        m_internalRequested.store(false);
    } else {
        _updateTime(seconds);
    }
}

void QuorinTimer::_updateTime(double seconds)
{
    const double now = m_clock();
    m_time.store(m_time.load() + seconds);
    m_lastStepInstant.store(now);
    for (unsigned i = 0; i < m_deckCount; ++i) {
        Deck& deck = m_decks[i];
        if (!deck.playing.load()) {
            deck.beatCounter.store(static_cast<float>(deck.beatCounter.load() + (seconds / 60.0) * deck.tempo.load()));
        }
        deck.flash.store(getBeatAndTempoSyncedToggleState(
            deck.analysed.load() ? static_cast<int>(i) : static_cast<int>(m_deckCount)));
    }
    m_masterBeatCounter.store(static_cast<float>(m_masterBeatCounter.load() + (seconds / 60.0) * m_masterTempo.load()));
    m_masterFlash.store(getBeatAndTempoSyncedToggleState(static_cast<int>(m_deckCount)));
    m_masterFlashFast.store(getBeatAndTempoSyncedToggleState(static_cast<int>(m_deckCount) + 1));
}

void QuorinTimer::internalUpdateTime()
{
    _updateTime(m_internalInterval);
}

void QuorinTimer::_setupInternalTimer(bool on)
{
    if (on) {
        m_internalTimer.start(static_cast<int>(m_internalInterval * 1000.0));
    } else {
        m_internalTimer.stop();
    }
}

double QuorinTimer::getExactTime() const
{
    return m_time.load() + (m_clock() - m_lastStepInstant.load());
}

void QuorinTimer::setAbsoluteTimeAtRenderStartInNanoSeconds(long long nanoseconds)
{
    m_renderStart.store(static_cast<double>(nanoseconds));
}

void QuorinTimer::onBeatChanged(unsigned deck, double beat)
{
    if (deck < m_deckCount) {
        m_decks[deck].barPhase.store(static_cast<float>(std::fmod(beat * 0.25, 1.0)));
    }
}

bool QuorinTimer::getBeatAndTempoSyncedToggleState(int index) const
{
    const int decks = static_cast<int>(m_deckCount);
    if (index >= 0 && index < decks) {
        const Deck& deck = m_decks[index];
        const double v = deck.playing.load() ? deck.barPhase.load() * 4.0 : deck.beatCounter.load();
        return std::fmod(v, 1.0) <= 0.5;
    }
    if (index == decks) {
        const unsigned phase = m_masterPhaseIndex.load();
        if (phase != 0) {
            return (phase % 2) == 1;
        }
        return std::fmod(static_cast<double>(m_masterBeatCounter.load()), 1.0) > 0.5;
    }
    return std::fmod(static_cast<double>(m_masterBeatCounter.load()), 0.5) > 0.25;
}

QuorinTimer::BeatAndTempoSyncedStateProxy* QuorinTimer::getBeatAndTempoSyncedStateProxy(
    const QString& path, int deckIndex)
{
    if (m_proxies.empty()) {
        return nullptr; // setDazuza has not run
    }
    BeatAndTempoSyncedStateProxy* master = m_proxies.back().get();
    if (path.isEmpty() || m_deckCount == 0) {
        return master;
    }
    for (unsigned n = 1; n <= m_deckCount; ++n) {
        const QString deck = QStringLiteral("Deck%1").arg(n);
        if (path.indexOf(deck + QStringLiteral("/Sampler")) > 0) {
            return master;
        }
        if (path.indexOf(deck) > 0) {
            if (deckIndex >= 0 && deckIndex < static_cast<int>(m_deckCount)) {
                return m_proxies[static_cast<size_t>(deckIndex)].get();
            }
            return m_proxies[n - 1].get();
        }
    }
    return master;
}

void QuorinTimer::stateChanged(Property* property)
{
    for (unsigned i = 0; i < m_deckCount; ++i) {
        Deck& deck = m_decks[i];
        if (property == deck.bpm.get()) {
            if (auto t = property->translatorAs<NormalizedFloatTranslator>()) {
                deck.tempo.store(t->unnormalized());
            }
            return;
        }
        if (property == deck.playPause.get()) {
            if (auto t = property->translatorAs<TwoStateTranslator>()) {
                deck.playing.store(t->value() > 0.5f);
            }
            return;
        }
        if (property == deck.songAnalyzed.get()) {
            if (auto t = property->translatorAs<TwoStateTranslator>()) {
                deck.analysed.store(t->state());
            }
            break;
        }
    }
    if (property == m_masterTempoProperty.get()) {
        if (auto t = property->translatorAs<NormalizedFloatTranslator>()) {
            m_masterTempo.store(t->unnormalized());
        }
    } else if (property == m_masterPhaseProperty.get()) {
        if (auto t = property->translatorAs<StringListTranslator>()) {
            m_masterPhaseIndex.store(static_cast<unsigned>(std::max(0, t->currentIdx())));
        }
    }
}
