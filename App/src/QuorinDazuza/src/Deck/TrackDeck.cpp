#include "Deck/TrackDeck.h"

#include "Modifiers/JumpModifiers.h"
#include "Modifiers/PlaybackModifier.h"

#include "Quorin/CommandLineArgumentParser.h"
#include "Quorin/Configuration.h"
#include "QuorinDazuza/QuorinTimer.h"
#include "QuorinDazuza/qhStreamInfo.h"
#include "StateMap/LockFreeRingBufferTranslator.h"
#include "StateMap/StateMap.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

void putDouble(uint8_t* out, std::size_t offset, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        out[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

double getDouble(const uint8_t* in, std::size_t offset)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits |= static_cast<uint64_t>(in[offset + i]) << (8 * i);
    }
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The ring's shared words, at their offsets in the translator's record.
uint32_t ringWord(const char* ring, std::size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, ring + offset, sizeof value);
    return value;
}

} // namespace

void SamplePositionRecord::write(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    putDouble(out, 0, previousPosition);
    putDouble(out, 8, position);
    putDouble(out, 16, periodSeconds);
    putDouble(out, 24, previousSlipPosition);
    putDouble(out, 32, slipPosition);
    putDouble(out, 40, loopRollStart);
    putDouble(out, 48, loopRollEnd);
    out[56] = loopRollActive ? 1 : 0;
    out[57] = slipModeActionActive ? 1 : 0;
    out[58] = sliceLoopActive ? 1 : 0;
    putDouble(out, 64, timestamp);
}

SamplePositionRecord SamplePositionRecord::read(const uint8_t* in)
{
    SamplePositionRecord r;
    r.previousPosition = getDouble(in, 0);
    r.position = getDouble(in, 8);
    r.periodSeconds = getDouble(in, 16);
    r.previousSlipPosition = getDouble(in, 24);
    r.slipPosition = getDouble(in, 32);
    r.loopRollStart = getDouble(in, 40);
    r.loopRollEnd = getDouble(in, 48);
    r.loopRollActive = in[56] != 0;
    r.slipModeActionActive = in[57] != 0;
    r.sliceLoopActive = in[58] != 0;
    r.timestamp = getDouble(in, 64);
    return r;
}

void MidiSamplePositionRecord::write(uint8_t* out) const
{
    putDouble(out, 0, previousPosition);
    putDouble(out, 8, position);
    putDouble(out, 16, previousSlipPosition);
    putDouble(out, 24, slipPosition);
    putDouble(out, 32, periodSeconds);
    putDouble(out, 40, timestamp);
}

MidiSamplePositionRecord MidiSamplePositionRecord::read(const uint8_t* in)
{
    MidiSamplePositionRecord r;
    r.previousPosition = getDouble(in, 0);
    r.position = getDouble(in, 8);
    r.previousSlipPosition = getDouble(in, 16);
    r.slipPosition = getDouble(in, 24);
    r.periodSeconds = getDouble(in, 32);
    r.timestamp = getDouble(in, 40);
    return r;
}

bool pushRingRecord(const char* ring, const uint8_t* record, uint32_t size)
{
    char* storage = LockFreeRingBufferTranslator::storageForHandle(ringWord(ring, 0));
    const uint32_t capacity = ringWord(ring, 4);
    if (!storage || capacity == 0) {
        return false;
    }
    // The fill count is the one word both sides change; the write index is the producer's own.
    auto* fill = reinterpret_cast<std::atomic<int32_t>*>(const_cast<char*>(ring) + 8);
    auto* writeIndex = reinterpret_cast<uint32_t*>(const_cast<char*>(ring) + 12);
    if (static_cast<uint64_t>(static_cast<uint32_t>(fill->load())) + size > capacity) {
        return false;
    }
    uint32_t index = *writeIndex % capacity;
    const uint32_t first = std::min(size, capacity - index);
    std::memcpy(storage + index, record, first);
    std::memcpy(storage, record + first, size - first);
    *writeIndex = (index + size) % capacity;
    fill->fetch_add(static_cast<int32_t>(size));
    return true;
}

FilterFirstOrder::FilterFirstOrder(float cutoff, unsigned channels, float sampleRate)
    : m_channels(std::min(channels, kMaxChannels))
{
    const float w = cutoff * 3.1415927f / sampleRate;
    m_a1 = -std::sin(0.7853982f - w) / std::sin(0.7853982f + w);
    m_b0 = (1.0f - m_a1) / 2.0f;
    m_b1 = -m_b0;
}

void FilterFirstOrder::process(unsigned channel, float* samples, unsigned frames)
{
    if (channel >= m_channels) {
        return;
    }
    float s = m_state[channel];
    for (unsigned i = 0; i < frames; ++i) {
        const float x = samples[i];
        const float y = m_b0 * x + s;
        s = m_b1 * x - m_a1 * y;
        samples[i] = y;
    }
    m_state[channel] = s;
}

template<class F> void TrackDeck::forEachHandler(F&& f)
{
    f(this, &TrackDeck::requestSwitchToTempoSync);
    f(this, &TrackDeck::onRequestDisableSyncLead);
    f(this, &TrackDeck::requestPhaseReset);
    f(this, &TrackDeck::onLoad);
    f(this, &TrackDeck::onUnLoad);
    f(this, &TrackDeck::onJump);
    f(this, &TrackDeck::resetPhaseOnPostAudioSync);
    f(this, &TrackDeck::transportRunningChanged);
    f(this, &TrackDeck::onActiveSliceLoopChangedEvent);
    f(this, &TrackDeck::onDeactivate);
    f(this, &TrackDeck::keyLockActive);
}

TrackDeck::TrackDeck(EDeck deck, dazuzaSync::SyncableDeck& syncableDeck, TrackDeckControlInjection* control,
    vyx::refptr<StateMap> stateMap, QuorinTimer* timer, unsigned numberOfDecks)
    : m_syncableDeck(syncableDeck)
    , m_stateMap(std::move(stateMap))
    , m_control(control)
    , m_reader(DummyBeatAudioReader::instance())
    , m_deckIndex(deck)
    , m_timer(timer)
    , m_numberOfDecks(numberOfDecks)
{
    m_stack = vyx::refptr<PositionModifierStack>(new PositionModifierStack(deck, numberOfDecks,
        Configuration::Deck::hasAdvancedSlipMode(m_stateMap.get()), Configuration::rollQuantizeBeat(m_stateMap.get())));
    initDirectAccessSource();
    m_stack->setBeatAudioReader(m_reader);
    const QString number = QString::number(deck + 1);
    m_samplePositionProperty
        = m_stateMap->getProperty(QStringLiteral("/Private/Deck%1/SamplePosition").arg(number).toStdString());
    m_midiSamplePositionProperty
        = m_stateMap->getProperty(QStringLiteral("/Private/Deck%1/MidiSamplePosition").arg(number).toStdString());
    resolveRingBuffers();
    EventManager& events = m_stack->eventManager();
    forEachHandler([&events](auto* self, auto function) { events.registerListener(self, function, false); });
}

TrackDeck::~TrackDeck()
{
    EventManager& events = m_stack->eventManager();
    forEachHandler([&events](auto* self, auto function) { events.unregisterListener(self, function, false); });
    m_scratchInterface.reset();
    m_deckSyncControl.reset();
    m_trackData.reset();
    m_samplePositionProperty.reset();
    m_midiSamplePositionProperty.reset();
    m_source.reset();
    m_reader.reset();
    m_stack.reset();
}

void TrackDeck::initDirectAccessSource()
{
    StateMap* map = m_stateMap.get();
    m_specialBufferCount = Configuration::Deck::hasSlicer(map) ? 49 : Configuration::Deck::hasBeatJump(map) ? 32 : 31;
    m_source.reset();
    m_source.reset(new DirectAccessSource(nullptr, 5, m_specialBufferCount));
}

void TrackDeck::resolveRingBuffers()
{
    auto resolve = [](const vyx::refptr<Property>& property, std::atomic<const char*>& buffer) {
        if (buffer.load() || !property) {
            return;
        }
        if (auto ring = property->translatorAs<LockFreeRingBufferTranslator>()) {
            if (ring->storage()) {
                buffer.store(ring->buffer());
            }
        }
    };
    resolve(m_samplePositionProperty, m_samplePositionBuffer);
    resolve(m_midiSamplePositionProperty, m_midiSamplePositionBuffer);
}

double TrackDeck::tempo() const
{
    return m_tempo.load(std::memory_order_relaxed);
}

std::array<double, 4> TrackDeck::beatInfo() const
{
    return { m_beatInfo[0].load(), m_beatInfo[1].load(), m_beatInfo[2].load(), m_beatInfo[3].load() };
}

double TrackDeck::getCurrentBeat() const
{
    return m_stack->idleSideBeat();
}

bool TrackDeck::isPlaying() const
{
    return m_playing.load(std::memory_order_relaxed);
}

bool TrackDeck::isAtEnd() const
{
    BeatAudioReaderBase* reader = m_stack->idleSideReader();
    double beat = m_stack->idleSideBeat();
    return reader && reader->isBeatAtEnd(beat);
}

void TrackDeck::audio(unsigned, float** inputs, unsigned outputChannels, float** outputs, unsigned frames, long&, long)
{
    m_inAudio = true;
    PositionModifierStack& stack = *m_stack;
    PlaybackModifier* playback = stack.playbackModifier();
    const double t = playback->combinedTempo();
    m_tempo.store(t, std::memory_order_relaxed);
    if (m_scratchInterface) {
        if (m_scratchInterface->tempo() != t) {
            m_scratchInterface->setTempo(t);
        }
        m_scratchInterface->audio(inputs, frames, stack.beat());
    }
    stack.preAudioUpdate();
    BeatAudioReaderBase* reader = stack.beatAudioReader().get();
    const unsigned channels = std::min(outputChannels, 8u);
    for (unsigned i = 0; i < frames; ++i) {
        double p = stack.processStackReturnBeat();
        const bool moving = !(std::fabs(p - m_muteGuardLast) * 1e12 <= std::min(std::fabs(p), std::fabs(m_muteGuardLast)));
        if (moving != m_muteGuardMoving) {
            m_muteGuardMoving = moving;
            if (reader) {
                reader->setMuted(!moving);
            }
            p = stack.beat();
        }
        m_muteGuardLast = p;
        if (reader) {
            reader->audio(p, 2, m_frame);
        }
        for (unsigned c = 0; c < channels; ++c) {
            outputs[c][i] = m_frame[c];
        }
    }
    if (frames > 0) {
        for (unsigned c = 0; c < std::min(channels, 2u); ++c) {
            m_dcFilter.process(c, outputs[c], frames);
        }
    }
    updateWaveformPosition(frames);
    m_inAudio = false;
    m_playing.store(playback->playing(), std::memory_order_relaxed);
    m_beatInfo[0].store(stack.beat(), std::memory_order_relaxed);
    m_beatInfo[1].store(reader ? reader->beatBoundaries().second : 0.0, std::memory_order_relaxed);
    m_beatInfo[2].store(t, std::memory_order_relaxed);
    m_beatInfo[3].store(m_lastRecord.position, std::memory_order_relaxed);
}

void TrackDeck::updateWaveformPosition(unsigned frames)
{
    vyx::refptr<QuorinTimer> timer = m_timer.lock();
    if (!timer) {
        return;
    }
    const char* sampleBuffer = m_samplePositionBuffer.load(std::memory_order_acquire);
    const char* midiBuffer = m_midiSamplePositionBuffer.load(std::memory_order_acquire);
    SamplePositionRecord r;
    double factor = 1.0;
    const BeatGrid* grid = m_stack->beatAudioReader() && m_stack->beatGrid() != m_stack->placeholderBeatGrid()
        ? m_stack->beatGrid().get()
        : nullptr;
    if (grid) {
        factor = 44100.0 / grid->sampleRate();
        r.position = BeatDomainResolver::positionInBeatsToPositionInSamples(grid->getBeatAnchorCollection(), m_stack->beat());
        r.slipPosition = r.position;
    }
    r.timestamp = static_cast<double>(timer->getAbsoluteTimeAtRenderStartInNanoSeconds()) * 1e-9;
    r.periodSeconds = frames / 44100.0;
    r.sliceLoopActive = m_sliceLoopActive;
    if (m_positionDiscontinuity) {
        m_positionDiscontinuity = false;
        r.previousPosition = r.position;
        r.previousSlipPosition = r.slipPosition;
    } else {
        r.previousPosition = m_lastRecord.position;
        r.previousSlipPosition = m_lastRecord.slipPosition;
    }
    uint8_t bytes[SamplePositionRecord::kSize];
    uint8_t last[SamplePositionRecord::kSize];
    r.write(bytes);
    m_lastRecord.write(last);
    if (std::memcmp(bytes, last, SamplePositionRecord::kComparedSize) != 0) {
        if (sampleBuffer) {
            pushRingRecord(sampleBuffer, bytes, SamplePositionRecord::kSize);
        }
        m_samplePositionChanged.store(true);
    }
    MidiSamplePositionRecord m;
    m.previousPosition = r.previousPosition * factor;
    m.position = r.position * factor;
    m.previousSlipPosition = r.previousSlipPosition * factor;
    m.slipPosition = r.slipPosition * factor;
    m.periodSeconds = r.periodSeconds;
    m.timestamp = r.timestamp;
    if (midiBuffer) {
        uint8_t midi[MidiSamplePositionRecord::kSize];
        m.write(midi);
        pushRingRecord(midiBuffer, midi, MidiSamplePositionRecord::kSize);
    }
    m_lastRecord = r;
}

void TrackDeck::idle()
{
    resolveRingBuffers();
    m_stack->idle();
    if (m_samplePositionChanged.exchange(false)) {
        if (m_samplePositionBuffer.load()) {
            if (auto ring = m_samplePositionProperty->translatorAs<LockFreeRingBufferTranslator>()) {
                ring->signalObservers();
            }
        }
    }
    if (m_scratchStartPending.exchange(0) != 0) {
        ScratchEvents::Start start;
        m_stack->eventManager().executeEventInIdle(start);
    }
    if (m_scratchStopPending.exchange(0) != 0) {
        ScratchEvents::Stop stop;
        m_stack->eventManager().executeEventInIdle(stop);
    }
    if (m_scratchInterface) {
        m_scratchInterface->idle();
    }
}

bool TrackDeck::reset(qhStreamInfo* info)
{
    if (info) {
        double rate = static_cast<double>(info->getSampleRate());
        m_stack->setSampleRate(rate);
        m_reader->setSystemSampleRate(rate);
        m_dcFilter = FilterFirstOrder(10.0f, FilterFirstOrder::kMaxChannels, static_cast<float>(rate));
    }
    m_phaseResetPending = false;
    return vyx::Dsp::reset(info);
}

bool TrackDeck::loadFile(vyx::refptr<ITrackData> trackData)
{
    if (!trackData) {
        return false;
    }
    const bool elastique = !CommandLineArguments::isSet(QStringLiteral("disableElastiqueOnTrackDeck"));
    std::unique_ptr<vyxAudioFormatReader> fileReader = trackData->newReader(false);
    if (!fileReader) {
        // Nothing changes: the deck keeps playing what it has and the load reports its error.
        return false;
    }
    m_source->setReader(std::move(fileReader));
    vyx::refptr<BeatGrid> grid = trackData->beatGrid();
    auto newReader = std::make_shared<BeatAudioReader>(m_source.get(), elastique, m_timeStretchMode, grid);
    double rate = sampleRate() > 0.0f ? static_cast<double>(sampleRate()) : 44100.0;
    newReader->setSystemSampleRate(rate);
    auto* event = new TrackDeckEvents::Load;
    event->reader = std::move(newReader);
    event->trackData = std::move(trackData);
    m_stack->eventManager().scheduleEventForAudio(event);
    return true;
}

void TrackDeck::unloadFile()
{
    auto* event = new TrackDeckEvents::UnLoad;
    event->reader = DummyBeatAudioReader::instance();
    m_stack->eventManager().scheduleEventForAudio(event);
    m_source->setReader(nullptr);
}

void TrackDeck::onLoad(TrackDeckEvents::Load* event)
{
    std::swap(m_reader, event->reader);
    std::swap(m_trackData, event->trackData);
    event->processed = true;
    // The grid the worker put on the reader; reading it from the track data here could lock.
    vyx::refptr<BeatGrid> grid = m_reader ? m_reader->beatGrid() : vyx::refptr<BeatGrid>();
    event->start.beatGrid = grid;
    event->start.reader = m_reader;
    m_stack->eventManager().executeEventInAudio(&event->start);
    event->beatGrid = grid;
    m_muteGuardMoving = false;
}

void TrackDeck::onUnLoad(TrackDeckEvents::UnLoad* event)
{
    StackEvents::Stop stop;
    m_stack->eventManager().executeEventInAudio(&stop);
    std::swap(m_reader, event->reader);
    std::swap(m_trackData, event->trackData);
    event->processed = true;
    event->beatGrid = m_stack->exchangeBeatGrid({});
    m_stack->setBeatAudioReader(m_reader);
    std::fill(std::begin(m_frame), std::end(m_frame), 0.0f);
    m_sliceLoopActive = false;
}

void TrackDeck::onJump(StackEvents::Jump*)
{
    m_positionDiscontinuity = true;
}

void TrackDeck::onActiveSliceLoopChangedEvent(SlicerEvents::ActiveSliceLoopChanged* event)
{
    m_sliceLoopActive = event->loop.active();
}

void TrackDeck::onDeactivate(SlicerEvents::Deactivate*)
{
    m_sliceLoopActive = false;
}

void TrackDeck::keyLockActive(TimeStretchingEvents::KeyLockActive* event)
{
    if (m_scratchInterface) {
        m_scratchInterface->setTimeStretching(event->value);
    }
}

void TrackDeck::setDeckSyncControlInjection(vyx::refptr<DeckSyncControlInjection> control)
{
    m_deckSyncControl = std::move(control);
}

void TrackDeck::setScratchControlAudioInterface(ScratchControlAudioInterface* scratch)
{
    m_scratchInterface = vyx::refptr<ScratchControlAudioInterface>(scratch);
}

void TrackDeck::setPlayState(const PlayState& state)
{
    if (m_scratchInterface) {
        m_scratchInterface->setPlayState(state);
    }
}

void TrackDeck::vyx_setSlipMode(bool active)
{
    m_stack->eventManager().scheduleEventForAudio(new SlipModeEvents::ActiveChangeEvent(active));
}

void TrackDeck::setDirection(vyxDj::PlayDirection direction)
{
    m_stack->eventManager().scheduleEventForAudio(new PlaybackEvents::DirectionChange(direction, false));
}

void TrackDeck::registerToOtherStack(EventManager* other)
{
    if (other) {
        m_stack->registerToOtherStack(*other);
    }
}

void TrackDeck::unregisterFromOtherStack(EventManager* other)
{
    if (other) {
        m_stack->unregisterFromOtherStack(*other);
    }
}

// Sync participation.

void TrackDeck::sync(std::shared_ptr<vyx::SyncInfo> info, bool isLead, int frames)
{
    m_inSync = true;
    if (isLead) {
        SyncEvents::SyncAsLead lead;
        lead.SyncEvents::TempoAspect::value = info ? info->getBeatsPerMinute() : tempo();
        lead.SyncEvents::NumSamplesAspect::value = static_cast<unsigned>(frames);
        m_stack->eventManager().executeEventInAudio(&lead);
    } else {
        SyncEvents::SyncAsFollower follower;
        follower.SyncEvents::SyncInfoAspect::value = std::move(info);
        follower.SyncEvents::SyncModeAspect::value = syncMode();
        follower.SyncEvents::NumSamplesAspect::value = static_cast<unsigned>(frames);
        m_stack->eventManager().executeEventInAudio(&follower);
        // The event's copy of the info is dropped here; the group keeps its own.
    }
    m_inSync = false;
}

void TrackDeck::postAudioSync(std::shared_ptr<vyx::SyncInfo>, bool, int)
{
    if (m_phaseResetPending) {
        SyncEvents::RequestPhaseReset reset(m_stack->slipModeBeat());
        m_stack->eventManager().executeEventInAudio(&reset);
        m_phaseResetPending = false;
    }
}

void TrackDeck::requestSyncLeadInfo(std::shared_ptr<vyx::SyncInfo> info)
{
    if (!m_trackData || !m_trackData->canBeSynchronized()) {
        return;
    }
    SyncEvents::RequestSyncLeadInfo request;
    request.SyncEvents::SyncInfoAspect::value = std::move(info);
    request.SyncEvents::SyncLeadPhaseStoppedAspect::value = syncLeadPhaseStopped();
    m_stack->eventManager().executeEventInAudio(&request);
}

void TrackDeck::resetPhaseTo(const double& phase)
{
    SyncEvents::ResetPhaseTo reset;
    reset.value = phase;
    m_stack->eventManager().executeEventInAudio(&reset);
}

void TrackDeck::resetPhaseOnPostAudioSync(SyncEvents::ResetSyncLeadPhase*)
{
    if (m_inAudio || m_inSync) {
        m_phaseResetPending = true;
        return;
    }
    SyncEvents::RequestPhaseReset reset(beatToSyncTo());
    m_stack->eventManager().executeEventInAudio(&reset);
}

void TrackDeck::requestPhaseReset(SyncEvents::RequestPhaseReset* event)
{
    requestPhaseResetTo(event->value);
}

void TrackDeck::transportRunningChanged(SyncEvents::TransportRunningChanged* event)
{
    setSyncLeadPhaseStopped(!event->value);
}

void TrackDeck::requestSwitchToTempoSync(SyncEvents::RequestSwitchToTempoSync*)
{
    if (m_deckSyncControl) {
        m_deckSyncControl->scheduleSwitchToTempoSyncForIdleCall();
    }
}

void TrackDeck::onRequestDisableSyncLead(SyncEvents::RequestDisableSyncLead* event)
{
    requestDisableSyncLead(event->value);
}

void TrackDeck::requestDisableSyncLead(bool requestAutoSyncLead)
{
    if ((requestAutoSyncLead || m_anyOtherSyncedDeckPlaying.load()) && m_deckSyncControl) {
        m_deckSyncControl->scheduleDisableSyncLeadAndRequestAutoSyncLeadIfNeeded(requestAutoSyncLead);
    }
}

void TrackDeck::requestPhaseResetToCurrentPosition()
{
    const double beat = beatToSyncTo();
    requestPhaseResetTo(beat);
}

void TrackDeck::setAnyOtherSyncedDeckPlaying(bool playing)
{
    m_anyOtherSyncedDeckPlaying.store(playing);
    auto* event = new SyncEvents::AnyOtherSyncedDeckPlaying;
    event->value = playing;
    m_stack->eventManager().scheduleEventForAudio(event);
}

double TrackDeck::beatToSyncTo() const
{
    double b = m_stack->idleSideBeat();
    if (m_stack->playbackModifier()->direction() == vyxDj::Reverse) {
        b = b - 2.0 * std::fmod(b, 4.0) + 4.0;
    }
    return b;
}

bool TrackDeck::loopLengthValidForSyncMode(const vyxDj::LoopRegion* loop, int mode)
{
    if (!loop || !loop->active()) {
        return true;
    }
    int64_t divisor = 1;
    switch (mode) {
    case 0:
        divisor = 4;
        break;
    case 1:
        divisor = 1;
        break;
    case 2:
        return true;
    default:
        throw std::runtime_error("Got invalid sync mode!");
    }
    if (!loop->startSet() || !loop->endSet()) {
        return true;
    }
    const double length = loop->end() - loop->start();
    const double rounded = std::floor(length + 0.5);
    const bool whole = std::fabs(length - rounded) * 1e12 <= std::min(std::fabs(length), std::fabs(rounded));
    return whole && static_cast<int64_t>(length + 0.5) % divisor == 0;
}

bool TrackDeck::isCurrentLoopLengthValidForSyncMode(int mode) const
{
    // The loop modifier's region; this stack has no loop modifier yet, so no loop is active.
    return loopLengthValidForSyncMode(nullptr, mode);
}

void TrackDeck::setNumberOf32ndToQuantizeTo(const int& n)
{
    // Held here until the stack has its quantiser and the quick-cue modifier its deferred jump.
    m_thirtySecondsToQuantizeTo = n;
    m_fudgeQuantizationDivider = n >= 24 ? static_cast<double>(n / 8) : 2.0;
}
