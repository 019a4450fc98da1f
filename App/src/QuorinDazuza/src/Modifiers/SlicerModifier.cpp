#include "Modifiers/SlicerModifier.h"

#include "Modifiers/PositionModifierStack.h"

#include <algorithm>
#include <cmath>

SlicerModifier::SlicerModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, kType)
    , m_directionObserver(new PlayDirectionObserver(stack->eventManager()))
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &SlicerModifier::onActivated, false);
    m.registerListener(this, &SlicerModifier::onDectivated, false);
    m.registerListener(this, &SlicerModifier::onPlaySlice, false);
    m.registerListener(this, &SlicerModifier::onStopSlicing, false);
    m.registerListener(this, &SlicerModifier::onHalve, false);
    m.registerListener(this, &SlicerModifier::onDouble, false);
    m.registerListener(this, &SlicerModifier::setFixed, false);
    m.registerListener(this, &SlicerModifier::play, false);
    m.registerListener(this, &SlicerModifier::stop, false);
}

SlicerModifier::~SlicerModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &SlicerModifier::onActivated, false);
    m.unregisterListener(this, &SlicerModifier::onDectivated, false);
    m.unregisterListener(this, &SlicerModifier::onPlaySlice, false);
    m.unregisterListener(this, &SlicerModifier::onStopSlicing, false);
    m.unregisterListener(this, &SlicerModifier::onHalve, false);
    m.unregisterListener(this, &SlicerModifier::onDouble, false);
    m.unregisterListener(this, &SlicerModifier::setFixed, false);
    m.unregisterListener(this, &SlicerModifier::play, false);
    m.unregisterListener(this, &SlicerModifier::stop, false);
}

double SlicerModifier::findMainBeat() const
{
    const double beat = m_stack->beat();
    const double b = std::fmod(beat, kBarLengthInBeats);
    const double bar = beat - b;
    const vyxDj::PlayDirection direction = m_directionObserver->direction();
    if (direction == vyxDj::Reverse)
        return (m_playing && b <= 1.0 ? bar : bar + kBarLengthInBeats) - kRegionLengthInBeats;
    if (!m_playing)
        return bar;
    if (direction == vyxDj::Forward)
        // Within the last beat of a bar the region starts at the next bar.
        return b >= 3.0 ? bar + kBarLengthInBeats : bar;
    return b <= 1.0 ? bar - kBarLengthInBeats : bar;
}

double SlicerModifier::proceededBeat(double beat) const
{
    return m_directionObserver->scratchAwareDirection() == vyxDj::Forward ? beat + kRegionLengthInBeats
                                                                            : beat - kRegionLengthInBeats;
}

bool SlicerModifier::isSlicingValid(double beat) const
{
    const double end = beat + kRegionLengthInBeats;
    return !std::isnan(beat) && !std::isnan(end) && m_stack->isValidBeat(beat) && m_stack->isValidBeat(end);
}

void SlicerModifier::setSlicerLoopRegionToBeat(vyxDj::LoopRegion& region, double beat) const
{
    region.setStartAndEnd(beat, beat + kRegionLengthInBeats);
    if (region.loopComplete())
        region.setActive(true, m_stack->beat(), m_directionObserver->direction());
}

void SlicerModifier::checkForceToFixed()
{
    if (isSlicingValid(proceededBeat(m_slicerRegion.start())))
        return;
    SlicerEvents::ForceToFixed event;
    m_stack->eventManager().executeEventInAudio(&event);
}

bool SlicerModifier::proceedSliceLoop(vyxDj::LoopRegion& region)
{
    const double next = proceededBeat(region.start());
    const bool moved = isSlicingValid(next);
    if (moved)
        setSlicerLoopRegionToBeat(region, next);
    checkForceToFixed();
    return moved;
}

void SlicerModifier::announceLoop()
{
    SlicerEvents::LoopChanged event;
    event.loop = m_slicerLoop;
    m_stack->eventManager().executeEventInAudio(&event);
}

void SlicerModifier::announceActiveSliceLoop()
{
    SlicerEvents::ActiveSliceLoopChanged event;
    event.loop = m_sliceLoop;
    m_stack->eventManager().executeEventInAudio(&event);
}

void SlicerModifier::setLoopRegion(const vyxDj::LoopRegion& region)
{
    m_slicerLoop = region;
    publish();
    if (m_slicerLoop.active())
        prebuffer();
    announceLoop();
}

void SlicerModifier::prebuffer()
{
    const auto& reader = m_stack->beatAudioReader();
    if (!reader)
        return;
    const bool forward = m_directionObserver->direction() == vyxDj::Forward;
    // The next region in the play direction too, unless the region stays where it is.
    const int beats = m_fixed ? 8 : 16;
    double beat = forward ? m_slicerLoop.start() : m_slicerLoop.end();
    for (int i = 0; i < beats; ++i) {
        auto purpose = static_cast<ElastiqueUtils::PreBufferPurpose>(ElastiqueUtils::SlicerRegionBeat0 + i);
        reader->createSpecialBufferAt(beat, purpose);
        beat += forward ? 1.0 : -1.0;
    }
}

void SlicerModifier::onActivated(SlicerEvents::Activate* event)
{
    const double start = findMainBeat();
    if (!isSlicingValid(start))
        return;
    setSlicerLoopRegionToBeat(m_slicerRegion, start);
    setLoopRegion(m_slicerRegion);
    checkForceToFixed();
    m_active = true;
    event->accepted = true;
}

void SlicerModifier::onDectivated(SlicerEvents::Deactivate*)
{
    m_active = false;
    if (!m_slicerLoop.active())
        return;
    m_slicerLoop.setActive(false, m_stack->beat(), m_directionObserver->direction());
    publish();
    announceLoop();
}

void SlicerModifier::onPlaySlice(SlicerEvents::PlaySlice* event)
{
    m_requestedSlice = event->value;
    if (m_slicing)
        return;
    // The first boundary switches to the requested slice: the jump is quantised to the end of
    // the slice-length cell the play head is in.
    m_currentSlice = event->value + 1;
    const double beat = m_stack->beat();
    const double cell = std::floor(beat / m_sliceLength) * m_sliceLength;
    m_sliceLoop.setStartAndEnd(cell, cell + m_sliceLength);
    m_sliceLoop.setActive(true, beat, m_directionObserver->direction());
    auto purpose = ElastiqueUtils::SlicerFirstSlice;
    if (const auto& reader = m_stack->beatAudioReader())
        reader->createSpecialBufferAt(cell, purpose);
    announceActiveSliceLoop();
    m_slicing = true;
}

void SlicerModifier::onHalve(SlicerEvents::Halve*)
{
    m_targetSliceLength = std::max(m_targetSliceLength * 0.5, kMinSliceLength);
}

void SlicerModifier::onDouble(SlicerEvents::Double*)
{
    m_targetSliceLength = std::min(m_targetSliceLength * 2.0, kMaxSliceLength);
}

void SlicerModifier::setFixed(SlicerEvents::Fixed* event)
{
    m_fixed = event->value;
    if (m_fixed && m_slicing) {
        m_slicerRegion = m_slicerLoop;
        announceLoop();
    } else if (m_active) {
        prebuffer();
    }
}

void SlicerModifier::setPlaying(bool playing)
{
    m_playing = playing;
    m_publishedPlaying.store(playing, std::memory_order_relaxed);
}

void SlicerModifier::process(const double& beat)
{
    if (!m_active)
        return;
    const vyxDj::PlayDirection d = m_directionObserver->scratchAwareDirection();
    double s = m_stack->slipModeBeat();
    double b = beat;

    if (!m_fixed && m_slicerRegion.process(s, d) && proceedSliceLoop(m_slicerRegion) && !m_sliceLoop.active())
        setLoopRegion(m_slicerRegion);

    if (m_sliceLoop.process(b, d)) {
        if (!m_slicing && m_sliceLoop.active()) {
            // The pads were released: the slice ends here and playback runs on past it.
            m_sliceLoop.setActive(false, beat, d);
            if (!m_fixed)
                setLoopRegion(m_slicerRegion);
            announceActiveSliceLoop();
            return;
        }
        if (m_targetSliceLength != m_sliceLength) {
            m_sliceLoop.setStartAndEnd(m_sliceLoop.start(), m_sliceLoop.start() + m_targetSliceLength);
            m_sliceLength = m_targetSliceLength;
            m_sliceLoop.evaluateRenderFunction(beat, d);
        }
        if (m_currentSlice == m_requestedSlice) {
            m_stack->jump(b - beat, this);
        } else {
            const double start = m_slicerLoop.start() + m_requestedSlice;
            m_sliceLoop.setStartAndEnd(start, start + m_sliceLength);
            double target = start;
            if (d != vyxDj::Forward) {
                m_sliceLoop.evaluateRenderFunction(beat, d);
                // In reverse the slice is entered at its far end, a slice length after its start.
                target = start + m_sliceLength;
            }
            m_currentSlice = m_requestedSlice;
            m_stack->jump(target - beat, this);
            m_sliceLoop.evaluateRenderFunction(beat, d);
        }
    }

    if (m_slicerLoop.process(b, d)) {
        if (m_fixed)
            m_stack->jump(b - beat, this);
        else if (proceedSliceLoop(m_slicerLoop))
            publish();
    }
}

void SlicerModifier::publish()
{
    // Odd while writing; the idle side retries until it reads one even count on both sides.
    const uint32_t sequence = m_publishedSequence.load(std::memory_order_relaxed);
    m_publishedSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_publishedStart.store(m_slicerLoop.start(), std::memory_order_relaxed);
    m_publishedEnd.store(m_slicerLoop.end(), std::memory_order_relaxed);
    m_publishedStartSet.store(m_slicerLoop.startSet(), std::memory_order_relaxed);
    m_publishedEndSet.store(m_slicerLoop.endSet(), std::memory_order_relaxed);
    m_publishedActive.store(m_slicerLoop.active(), std::memory_order_relaxed);
    m_publishedSequence.store(sequence + 2, std::memory_order_release);
}

SlicerModifier::Published SlicerModifier::readPublished() const
{
    Published p {};
    for (;;) {
        const uint32_t before = m_publishedSequence.load(std::memory_order_acquire);
        p.start = m_publishedStart.load(std::memory_order_relaxed);
        p.end = m_publishedEnd.load(std::memory_order_relaxed);
        p.startSet = m_publishedStartSet.load(std::memory_order_relaxed);
        p.endSet = m_publishedEndSet.load(std::memory_order_relaxed);
        p.active = m_publishedActive.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (before % 2 == 0 && m_publishedSequence.load(std::memory_order_relaxed) == before)
            return p;
    }
}

void SlicerModifier::idle()
{
    const Published p = readPublished();
    const vyxDj::LoopRegion& sent = m_slicerLoopSent;
    const bool differs = p.startSet != sent.startSet() || p.endSet != sent.endSet() || p.active != sent.active()
        || (p.startSet && !vyxDj::fuzzyEqual12(p.start, sent.start()))
        || (p.endSet && !vyxDj::fuzzyEqual12(p.end, sent.end()));
    if (differs) {
        vyxDj::LoopRegion region;
        if (p.startSet)
            region.setStart(p.start);
        if (p.endSet)
            region.setEnd(p.end);
        region.setActive(p.active);
        m_slicerLoopSent = region;
        SlicerEvents::LoopChanged event;
        event.loop = region;
        m_stack->eventManager().executeEventInIdle(event);
    }

    uint32_t slice = 0;
    if (m_publishedPlaying.load(std::memory_order_relaxed) && m_slicerLoopSent.active()) {
        const double offset = std::fmod(m_stack->idleSideBeat() - m_slicerLoopSent.start(), kRegionLengthInBeats);
        // A negative remainder counts as the first beat, as does anything past the eighth.
        slice = offset > 0.0 && offset < kRegionLengthInBeats ? static_cast<uint32_t>(offset) + 1 : 1;
        if (slice > 8)
            slice = 1;
    }
    if (slice != m_activeSliceSent) {
        m_activeSliceSent = slice;
        SlicerEvents::ActiveSliceChanged event(slice);
        m_stack->eventManager().executeEventInIdle(event);
    }
}

void SlicerModifier::reset()
{
    m_sliceLoop.clear();
    m_slicerRegion.clear();
    m_slicerLoop.clear();
    // What the idle side last reported stays its own: it reports the cleared region and slice 0
    // on its next step.
    publish();
    m_currentSlice = m_requestedSlice = 0;
    m_slicing = m_active = m_fixed = false;
    setPlaying(false);
    m_directionObserver->reset();
}
