#include "Modifiers/SlipModeModifier.h"

#include "Modifiers/PositionModifierStack.h"

#include <cmath>

namespace {
constexpr int kJumpType = PositionModifierStack::JumpSlot;
constexpr int kQuickCueType = PositionModifierStack::QuickCueSlot;
constexpr int kSlicerType = PositionModifierStack::SlicerSlot;
constexpr int kLoopRollType = PositionModifierStack::LoopRollSlot;
constexpr int kCueType = PositionModifierStack::CueSlot;
constexpr int kSyncType = PositionModifierStack::SyncSlot;
} // namespace

BasicSlipModeModifier::BasicSlipModeModifier(PositionModifierStack* stack)
    : PlaybackModifier(stack, kType)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &BasicSlipModeModifier::activeChangeEvent, false);
    m.registerListener(this, &BasicSlipModeModifier::loopRollActiveChangedEvent, false);
    m.registerListener(this, &BasicSlipModeModifier::offsetSlipModePosition, false);
    m.registerListener(this, &BasicSlipModeModifier::loopChangedEvent, false);
}

BasicSlipModeModifier::~BasicSlipModeModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &BasicSlipModeModifier::activeChangeEvent, false);
    m.unregisterListener(this, &BasicSlipModeModifier::loopRollActiveChangedEvent, false);
    m.unregisterListener(this, &BasicSlipModeModifier::offsetSlipModePosition, false);
    m.unregisterListener(this, &BasicSlipModeModifier::loopChangedEvent, false);
}

void BasicSlipModeModifier::publish()
{
    m_idleSidePosition.store(m_slipModePosition, std::memory_order_relaxed);
    m_idleSideInAction.store(m_inSlipModeAction, std::memory_order_relaxed);
}

void BasicSlipModeModifier::setSlipModePosition(double beat)
{
    m_slipModePosition = beat;
    publish();
}

void BasicSlipModeModifier::reevaluateLoops()
{
    m_loop.evaluateRenderFunction(m_slipModePosition, m_direction);
}

void BasicSlipModeModifier::setBeatIncrementWhile(bool running)
{
    // The running position ignores scratching and run-out: it is where the track would be.
    if (!running) {
        m_beatIncrement = 0.0;
        return;
    }
    const double increment = m_tempo * m_tempoCorrection * m_nudgeFactor / (m_sampleRate * 60.0);
    m_beatIncrement = m_direction == vyxDj::Reverse ? -increment : increment;
}

void BasicSlipModeModifier::calculateBeatIncrement()
{
    setBeatIncrementWhile(playing());
}

bool BasicSlipModeModifier::excursionStateChanged(bool inAction)
{
    if (inAction == m_inSlipModeAction)
        return false;
    if (m_inSlipModeAction) {
        // The excursion ends: play on where the track would be now. Never quantised.
        setSlipModePosition(m_stack->limitToValidBeatPosition(m_slipModePosition));
        m_stack->jump(m_slipModePosition - m_stack->beat(), this);
    }
    m_inSlipModeAction = inAction;
    publish();
    SlipModeEvents::InActionChanged changed(inAction);
    m_stack->eventManager().executeEventInAudio(&changed);
    return true;
}

void BasicSlipModeModifier::updateInSlipModeAction()
{
    const bool inAction = m_loopRollActive ? m_playing : (m_active && m_playing && m_scratching);
    excursionStateChanged(inAction);
}

void BasicSlipModeModifier::advanceInAction()
{
    if (m_jumped) {
        m_jumped = false;
        return;
    }
    double position = m_stack->limitToValidBeatPosition(m_slipModePosition + m_beatIncrement);
    const double before = position;
    if (m_loop.process(position, m_direction)) {
        m_slipModePosition = position;
        SlipModeEvents::LoopJumpEvent wrapped;
        wrapped.distance = position - before;
        wrapped.slipPosition = position;
        m_stack->eventManager().executeEventInAudio(&wrapped);
    }
    m_slipModePosition = position;
}

void BasicSlipModeModifier::followPlayHead(double beat)
{
    m_slipModePosition = beat;
    // A jump while following is already in the play head; only the frame right after a jump
    // that lands in an excursion must not advance, not one an excursion much later.
    m_jumped = false;
}

void BasicSlipModeModifier::process(const double& beat)
{
    processWaitingForBuffer(beat);
    if (!m_inSlipModeAction)
        followPlayHead(beat);
    else
        advanceInAction();
    publish();
}

void BasicSlipModeModifier::idle()
{
    sendUpdatedInSlipModeAction();
    sendUpdatedSlipModeBeat();
}

void BasicSlipModeModifier::sendUpdatedInSlipModeAction()
{
    const bool inAction = m_idleSideInAction.load(std::memory_order_relaxed);
    if (inAction == m_inSlipModeActionSent)
        return;
    SlipModeEvents::InActionChanged changed(inAction);
    m_stack->eventManager().executeEventInIdle(changed);
    m_inSlipModeActionSent = inAction;
}

void BasicSlipModeModifier::sendUpdatedSlipModeBeat()
{
    const double position = idleSideSlipModePosition();
    if (position == m_slipModeBeatSent)
        return;
    SlipModeEvents::BeatChanged changed(position);
    m_stack->eventManager().executeEventInIdle(changed);
    m_slipModeBeatSent = position;
}

void BasicSlipModeModifier::reset()
{
    PlaybackModifier::reset();
    m_inSlipModeAction = false;
    m_loopRollActive = false;
    m_loop.clear();
    setSlipModePosition(0.0);
}

void BasicSlipModeModifier::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    PlaybackModifier::setPlaying(playing);
    updateInSlipModeAction();
}

void BasicSlipModeModifier::setScratching(bool scratching)
{
    PlaybackModifier::setScratching(scratching);
    updateInSlipModeAction();
}

void BasicSlipModeModifier::jump(double distance, double, int source)
{
    if (source == kType || source == kSlicerType)
        return;
    if (source == kSyncType)
        setSlipModePosition(m_slipModePosition + distance);
    else if (source != kLoopRollType && !m_inSlipModeAction)
        setSlipModePosition(m_slipModePosition + distance);
    reevaluateLoops();
}

void BasicSlipModeModifier::jumpEvent(double, double newBeat, int source)
{
    if (source == kJumpType || source == kCueType) {
        setSlipModePosition(newBeat);
        m_jumped = true;
    } else if (source == kQuickCueType && !m_playing) {
        setSlipModePosition(newBeat);
    }
    reevaluateLoops();
}

void BasicSlipModeModifier::activeChangeEvent(SlipModeEvents::ActiveChangeEvent* event)
{
    m_active = event->value;
    if (!m_active)
        setSlipModePosition(m_stack->beat());
}

void BasicSlipModeModifier::loopRollActiveChangedEvent(LoopRollEvents::ActiveChanged* event)
{
    m_loopRollActive = event->active;
    updateInSlipModeAction();
}

void BasicSlipModeModifier::offsetSlipModePosition(SlipModeEvents::OffsetSlipModePosition* event)
{
    if (std::isfinite(event->value))
        setSlipModePosition(m_slipModePosition + event->value);
}

void BasicSlipModeModifier::loopChangedEvent(LoopEvents::LoopChanged* event)
{
    m_loop = event->loop;
    m_loop.evaluateRenderFunction(m_slipModePosition, m_direction);
}

SlipModeModifier::SlipModeModifier(PositionModifierStack* stack)
    : BasicSlipModeModifier(stack)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &SlipModeModifier::quickCueChanged, false);
    m.registerListener(this, &SlipModeModifier::slicerLoopChangedEvent, false);
    m.registerListener(this, &SlipModeModifier::onActiveSliceLoopChangedEvent, false);
    m.registerListener(this, &SlipModeModifier::onSlicerDeactivate, false);
    m.registerListener(this, &SlipModeModifier::releaseCue, false);
    m.registerListener(this, &SlipModeModifier::slipModeEndChanged, false);
    m.registerListener(this, &SlipModeModifier::setSlicerFixed, false);
}

SlipModeModifier::~SlipModeModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &SlipModeModifier::quickCueChanged, false);
    m.unregisterListener(this, &SlipModeModifier::slicerLoopChangedEvent, false);
    m.unregisterListener(this, &SlipModeModifier::onActiveSliceLoopChangedEvent, false);
    m.unregisterListener(this, &SlipModeModifier::onSlicerDeactivate, false);
    m.unregisterListener(this, &SlipModeModifier::releaseCue, false);
    m.unregisterListener(this, &SlipModeModifier::slipModeEndChanged, false);
    m.unregisterListener(this, &SlipModeModifier::setSlicerFixed, false);
}

void SlipModeModifier::reevaluateLoops()
{
    BasicSlipModeModifier::reevaluateLoops();
    m_slicerLoop.evaluateRenderFunction(m_slipModePosition, m_direction);
}

void SlipModeModifier::calculateBeatIncrement()
{
    setBeatIncrementWhile(m_playing || m_wasPlayingSinceActivation);
}

void SlipModeModifier::updateInSlipModeAction()
{
    bool inAction;
    if (m_loopRollActive || m_sliceLoopActive || m_bleepActive)
        inAction = m_playing || (m_active && m_wasPlayingSinceActivation);
    else
        inAction = m_active && (m_playing ? (m_quickCueActive || m_scratching) : m_wasPlayingSinceActivation);
    excursionStateChanged(inAction);
}

void SlipModeModifier::process(const double& beat)
{
    processWaitingForBuffer(beat);
    if (!m_inSlipModeAction)
        followPlayHead(beat);
    else
        advanceInAction();
    if (m_slicerFixed)
        m_slicerLoop.process(m_slipModePosition, m_direction);
    setSlipModePosition(m_slipModePosition);
}

void SlipModeModifier::updateSlipModePause()
{
    const bool paused = m_active && !m_playing && m_wasPlayingSinceActivation;
    if (paused == m_slipModePaused)
        return;
    m_slipModePaused = paused;
    SlipModeEvents::SlipModePause pause(paused);
    m_stack->eventManager().executeEventInAudio(&pause);
}

void SlipModeModifier::setWasPlayingSinceActivation(bool wasPlaying)
{
    if (wasPlaying == m_wasPlayingSinceActivation)
        return;
    m_wasPlayingSinceActivation = wasPlaying;
    calculateBeatIncrement();
    updateSlipModePause();
    updateInSlipModeAction();
}

void SlipModeModifier::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    PlaybackModifier::setPlaying(playing);
    if (playing)
        m_wasPlayingSinceActivation = true;
    calculateBeatIncrement();
    updateInSlipModeAction();
    updateSlipModePause();
}

void SlipModeModifier::activeChangeEvent(SlipModeEvents::ActiveChangeEvent* event)
{
    m_active = event->value;
    if (!m_active)
        setSlipModePosition(m_stack->beat());
    const bool wasPlaying = m_active ? m_playing : false;
    if (wasPlaying == m_wasPlayingSinceActivation)
        return;
    m_wasPlayingSinceActivation = wasPlaying;
    calculateBeatIncrement();
    updateSlipModePause();
    updateInSlipModeAction();
}

void SlipModeModifier::setDirection(vyxDj::PlayDirection direction, bool bleep)
{
    if (bleep) {
        // A momentary reverse is an excursion; the running position keeps going forwards.
        const bool bleepActive = direction == vyxDj::Reverse;
        if (bleepActive != m_bleepActive) {
            m_bleepActive = bleepActive;
            updateInSlipModeAction();
        }
    } else if (direction != m_direction) {
        m_direction = direction;
        calculateBeatIncrement();
    }
    m_loop.evaluateRenderFunction(m_slipModePosition, m_direction);
}

void SlipModeModifier::jumpEvent(double, double newBeat, int source)
{
    if (source == kJumpType || source == kCueType) {
        setSlipModePosition(newBeat);
        m_jumped = true;
    } else if (source == kQuickCueType && !m_playing && !m_wasPlayingSinceActivation) {
        setSlipModePosition(newBeat);
    }
    reevaluateLoops();
}

void SlipModeModifier::reset()
{
    BasicSlipModeModifier::reset();
    m_sliceLoopActive = m_quickCueActive = m_bleepActive = m_wasPlayingSinceActivation = false;
    m_slicerLoop.clear();
    m_slicerFixed = false;
    if (m_slipModePaused) {
        m_slipModePaused = false;
        SlipModeEvents::SlipModePause pause(false);
        m_stack->eventManager().executeEventInAudio(&pause);
    }
}

void SlipModeModifier::quickCueChanged(CueEvents::StateChanged* event)
{
    m_quickCueActive = event->value;
    updateInSlipModeAction();
}

void SlipModeModifier::slicerLoopChangedEvent(SlicerEvents::LoopChanged* event)
{
    m_slicerLoop = event->loop;
}

void SlipModeModifier::onActiveSliceLoopChangedEvent(SlicerEvents::ActiveSliceLoopChanged* event)
{
    m_sliceLoopActive = event->loop.active();
    updateInSlipModeAction();
}

void SlipModeModifier::onSlicerDeactivate(SlicerEvents::Deactivate*)
{
    m_sliceLoopActive = false;
    updateInSlipModeAction();
}

void SlipModeModifier::releaseCue(CueEvents::ReleaseCue*)
{
    setWasPlayingSinceActivation(false);
}

void SlipModeModifier::slipModeEndChanged(SlipModeEvents::SlipModeEnd* event)
{
    if (event->value && m_wasPlayingSinceActivation)
        setWasPlayingSinceActivation(false);
}
