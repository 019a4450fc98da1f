#include "Modifiers/PositionModifierStack.h"

#include "Modifiers/BeatGridModifier.h"
#include "Modifiers/CueModifier.h"
#include "Modifiers/JumpModifiers.h"
#include "Modifiers/LoopModifier.h"
#include "Modifiers/LoopRollModifier.h"
#include "Modifiers/MuteGuard.h"
#include "Modifiers/PlayStateGuard.h"
#include "Modifiers/RampDownModifier.h"
#include "Modifiers/ScratchModifier.h"
#include "Modifiers/SeekModifier.h"
#include "Modifiers/SlicerModifier.h"
#include "Modifiers/OtherStackListener.h"
#include "Modifiers/PlaybackModifier.h"
#include "Modifiers/QuickCueModifier.h"
#include "Modifiers/SlipModeModifier.h"
#include "Modifiers/SyncModifier.h"
#include "Modifiers/TimeStretchingModifier.h"

#include <cmath>

PositionModifierStack::PositionModifierStack(
    int deckIndex, unsigned numberOfDecks, bool advancedSlipMode, double rollQuantizeBeat)
    : m_placeholderBeatGrid(new BeatGrid(44100.0, 0.1, 0.0, 120.0, false, 0.0))
    , m_beatGrid(m_placeholderBeatGrid)
    , m_deckIndex(deckIndex)
{
    // Construction order is the order in which handlers of the same event run.
    m_muteFadeOutModifier = new MuteFadeOutModifier(this);
    m_modifiers[MuteFadeOutSlot] = m_muteFadeOutModifier;
    m_beatGridModifier = new BeatGridModifier(this, numberOfDecks);
    m_modifiers[BeatGridSlot] = m_beatGridModifier;
    m_otherStackListeners.push_back(m_beatGridModifier);
    m_jumpModifier = new JumpModifier(this);
    m_modifiers[JumpSlot] = m_jumpModifier;
    m_playbackModifier = new PlaybackModifier(this);
    m_modifiers[PlaybackSlot] = m_playbackModifier;
    m_slicerModifier = new SlicerModifier(this);
    m_modifiers[SlicerSlot] = m_slicerModifier;
    m_slipModeModifier = advancedSlipMode ? new SlipModeModifier(this) : new BasicSlipModeModifier(this);
    m_modifiers[SlipModeSlot] = m_slipModeModifier;
    m_loopRollModifier = new LoopRollModifier(this, rollQuantizeBeat);
    m_modifiers[LoopRollSlot] = m_loopRollModifier;
    m_loopModifier = new LoopModifier(this);
    m_modifiers[LoopSlot] = m_loopModifier;
    m_cueModifier = new CueModifier(this);
    m_modifiers[CueSlot] = m_cueModifier;
    m_quickCueModifier = new QuickCueModifier(this);
    m_modifiers[QuickCueSlot] = m_quickCueModifier;
    m_syncModifier = new SyncModifier(this, numberOfDecks);
    m_modifiers[SyncSlot] = m_syncModifier;
    m_otherStackListeners.push_back(m_syncModifier);
    m_scratchModifier = new ScratchModifier(this);
    m_modifiers[ScratchSlot] = m_scratchModifier;
    m_seekModifier = new SeekModifier(this);
    m_modifiers[SeekSlot] = m_seekModifier;
    m_rampDownModifier = new RampDownModifier(this);
    m_modifiers[RampDownSlot] = m_rampDownModifier;
    m_instantDoubleModifier = new InstantDoubleModifier(this);
    m_modifiers[InstantDoubleSlot] = m_instantDoubleModifier;
    m_timeStretchingModifier = new TimeStretchingModifier(this);
    m_modifiers[TimeStretchingSlot] = m_timeStretchingModifier;

    for (PositionModifierBase* modifier : m_modifiers)
        if (modifier)
            m_walk[m_walkLength++] = modifier;
    // After the modifiers: the guards' handlers see what the modifiers made of an event.
    m_muteGuard = new MuteGuard(this);
    m_playStateGuard = new PlayStateGuard(this);

    m_eventManager.registerListener(this, &PositionModifierStack::onStart, false);
    m_eventManager.registerListener(this, &PositionModifierStack::onStop, false);
}

PositionModifierStack::~PositionModifierStack()
{
    m_eventManager.unregisterListener(this, &PositionModifierStack::onStart, false);
    m_eventManager.unregisterListener(this, &PositionModifierStack::onStop, false);
    for (PositionModifierBase*& modifier : m_modifiers) {
        delete modifier;
        modifier = nullptr;
    }
    delete m_muteGuard;
    delete m_playStateGuard;
}

void PositionModifierStack::preAudioUpdate()
{
    m_preBufferRequests.take([this](double beat, ElastiqueUtils::PreBufferPurpose purpose) {
        if (m_reader)
            m_reader->createSpecialBufferAt(beat, purpose);
    });
    calculateBeatBoundaries();
    m_jumpModifier->preAudioUpdate();
}

void PositionModifierStack::passBeatToMuteGuard()
{
    m_muteGuard->setBeat(m_beat);
}

void PositionModifierStack::updateBeatPosition()
{
    for (std::size_t i = 0; i < m_walkLength; ++i)
        m_walk[i]->process(m_beat);
}

void PositionModifierStack::modifierJumpCalls(double distance, PositionModifierBase* source)
{
    double target = m_beat + distance;
    if (m_reader)
        m_reader->jumpTo(target);
    m_timeStretchingModifier->jumpTo(target, source);
    m_loopModifier->jumpByBeats(distance, source);
    m_quickCueModifier->jumpByBeats(distance, source);
    m_scratchModifier->jumpTo(target);
    StackEvents::Jump jumpEvent;
    m_eventManager.executeEventInAudio(&jumpEvent);
}

void PositionModifierStack::jump(double distance, PositionModifierBase* source)
{
    const double target = m_beat + distance;
    const int type = source ? source->type() : -1;
    modifierJumpCalls(distance, source);
    m_slipModeModifier->jump(distance, target, type);
    m_rampDownModifier->jump(distance, target, source);
    setBeat(target);
    m_syncModifier->jump(distance, type);
}

void PositionModifierStack::jumpEvent(double distance, PositionModifierBase* source)
{
    const double target = m_beat + distance;
    const int type = source ? source->type() : -1;
    modifierJumpCalls(distance, source);
    m_loopRollModifier->jumpEvent(distance, target, type);
    m_slipModeModifier->jumpEvent(distance, target, type);
    m_playbackModifier->jumpEvent(distance, target, type);
    m_rampDownModifier->jump(distance, target, source);
    setBeat(target);
    m_syncModifier->jump(distance, type);
}

void PositionModifierStack::calculateBeatBoundaries()
{
    if (!m_reader) {
        m_firstValidBeat = m_lastValidBeat = 0.0;
        return;
    }
    m_reader->calculateBeatBoundaries();
    const std::pair<double, double> bounds = m_reader->beatBoundaries();
    m_firstValidBeat = bounds.first;
    m_lastValidBeat = bounds.second;
}

vyx::refptr<BeatGrid> PositionModifierStack::exchangeBeatGrid(vyx::refptr<BeatGrid> grid)
{
    vyx::refptr<BeatGrid> previous = m_beatGrid;
    m_beatGrid = grid ? std::move(grid) : m_placeholderBeatGrid;
    m_trackGridInUse.store(m_beatGrid != m_placeholderBeatGrid, std::memory_order_relaxed);
    if (m_reader)
        m_reader->setBeatGrid(m_beatGrid);
    calculateBeatBoundaries();
    return previous;
}

void PositionModifierStack::setBeatGrid(vyx::refptr<BeatGrid> grid)
{
    const vyx::refptr<BeatGrid> previous = exchangeBeatGrid(std::move(grid));
    m_loopModifier->beatGridUpdated(m_beatGrid, previous);
}

void PositionModifierStack::publishReader()
{
    m_idleSideReader.store(m_reader.get(), std::memory_order_release);
}

void PositionModifierStack::setBeatAudioReader(std::shared_ptr<BeatAudioReaderBase> reader)
{
    m_reader = std::move(reader);
    publishReader();
    if (m_reader) {
        m_reader->setBeatGrid(m_beatGrid);
        m_reader->setSystemSampleRate(m_sampleRate);
        m_timeStretchingModifier->setElastique(m_reader->elastique());
    } else {
        m_timeStretchingModifier->setElastique({});
    }
    m_timeStretchingModifier->updateDirectionInElastique(false, false);
    m_muteGuard->setBeatAudioReader(m_reader);
}

void PositionModifierStack::setSampleRate(double rate)
{
    m_sampleRate = rate;
    for (PositionModifierBase* modifier : m_modifiers)
        if (modifier)
            modifier->setSampleRate(rate);
    if (m_reader)
        m_reader->setSystemSampleRate(rate);
}

void PositionModifierStack::reset()
{
    m_atEnd.store(false, std::memory_order_relaxed);
    m_slipAtEnd = false;
    m_beat = 0.0;
    m_muteGuard->reset();
    m_playStateGuard->reset();
    m_beatQuantizer.setAnalyzed(false);
    for (PositionModifierBase* modifier : m_modifiers)
        if (modifier)
            modifier->reset();
    calculateBeatBoundaries();
}

double PositionModifierStack::slipModeBeat() const
{
    return m_slipModeModifier->slipModePosition();
}

bool PositionModifierStack::isSlipModeActive() const
{
    return m_slipModeModifier->active();
}

double PositionModifierStack::beatToSyncTo() const
{
    const double b = isSlipModeActive() ? slipModeBeat() : m_beat;
    if (m_syncModifier->direction() != vyxDj::Reverse)
        return b;
    const double p = std::fmod(b, 4.0);
    return b - p + (4.0 - p);
}

void PositionModifierStack::onStart(StackEvents::Start* event)
{
    event->replacedStackGrid = m_beatGrid;
    m_beatGrid = event->beatGrid ? event->beatGrid : m_placeholderBeatGrid;
    m_trackGridInUse.store(m_beatGrid != m_placeholderBeatGrid, std::memory_order_relaxed);
    event->replacedReader = std::move(m_reader);
    m_reader = event->reader;
    publishReader();
    if (m_reader) {
        event->replacedGrid = m_reader->beatGrid();
        m_reader->setBeatGrid(m_beatGrid);
        m_reader->setSystemSampleRate(m_sampleRate);
    }
    m_muteGuard->setBeatAudioReader(m_reader);
    reset();
    m_timeStretchingModifier->setElastique(m_reader ? m_reader->elastique() : std::shared_ptr<ElastiqueFader>());
    m_timeStretchingModifier->updateDirectionInElastique(false, false);
    m_updateRoutine = &PositionModifierStack::updateBeatPosition;
}

void PositionModifierStack::onStop(StackEvents::Stop*)
{
    m_beat = limitToValidBeatPosition(0.0);
    m_updateRoutine = &PositionModifierStack::updateBeatPositionStopped;
}

void PositionModifierStack::idle()
{
    for (PositionModifierBase* modifier : m_modifiers)
        if (modifier)
            modifier->idle();
    checkAndUpdateIsAtEnd();
    sendPositionIfNeeded();
}

void PositionModifierStack::checkAndUpdateIsAtEnd()
{
    BeatAudioReaderBase* reader = m_idleSideReader.load(std::memory_order_acquire);
    bool atEnd = false;
    bool slipEnd = false;
    if (reader) {
        double beat = idleSideBeat();
        double slipBeat = m_slipModeModifier->idleSideSlipModePosition();
        if (m_playbackModifier->direction() == vyxDj::Forward) {
            slipEnd = reader->isBeatAtEnd(slipBeat);
            atEnd = slipEnd && reader->isBeatAtEnd(beat);
        } else {
            slipEnd = reader->isBeatAtStart(slipBeat);
            atEnd = slipEnd && reader->isBeatAtStart(beat);
        }
    }
    if (atEnd != m_atEnd.load(std::memory_order_relaxed) && m_trackGridInUse.load(std::memory_order_relaxed)) {
        StackEvents::ReachedEndEvent reached;
        m_eventManager.executeEventInIdle(reached);
    }
    m_atEnd.store(atEnd, std::memory_order_relaxed);
    if (slipEnd != m_slipAtEnd) {
        m_slipAtEnd = slipEnd;
        m_eventManager.scheduleEventForAudio(new SlipModeEvents::SlipModeEnd(slipEnd));
    }
}

void PositionModifierStack::sendPositionIfNeeded()
{
    const double beat = idleSideBeat();
    if (beat == m_lastSentBeat)
        return;
    StackEvents::BeatChanged changed(beat);
    m_eventManager.executeEventInIdle(changed);
    m_lastSentBeat = beat;
}

void PositionModifierStack::registerToOtherStack(EventManager& other)
{
    for (OtherStackListener* listener : m_otherStackListeners)
        listener->registerToOtherStack(other);
}

void PositionModifierStack::unregisterFromOtherStack(EventManager& other)
{
    for (OtherStackListener* listener : m_otherStackListeners)
        listener->unregisterFromOtherStack(other);
}
