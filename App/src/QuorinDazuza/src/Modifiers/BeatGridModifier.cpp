#include "Modifiers/BeatGridModifier.h"

#include "Modifiers/PositionModifierStack.h"

#include <cmath>

void BeatGridDiscontinuityChecker::update(const BeatAnchorCollection& anchors, double beat)
{
    if (anchors.getNumberOfAnchors() <= 2) {
        m_armed = false;
        return;
    }
    auto it = anchors.getAnchorIteratorBeforeBeatPosition(beat);
    if (anchors.isInvalidAnchorIterator(it)) {
        m_armed = false;
        return;
    }
    if (anchors.isLastAnchorIterator(it))
        --it;
    m_lowerBound = anchors.isFirstAnchorIterator(it) ? -1.7976931348623157e308 : static_cast<double>(it->beatIndex);
    m_upperBound = anchors.isLastAnchorIterator(it + 1) ? 1.7976931348623157e308 : static_cast<double>((it + 1)->beatIndex);
    m_armed = true;
}

BeatGridModifier::BeatGridModifier(PositionModifierStack* stack, unsigned numberOfDecks)
    : PositionModifierBase(stack, kType)
    , OtherStackListener(stack->eventManager(), numberOfDecks)
    , m_beatGrid(stack->placeholderBeatGrid())
{
    m_checker.update(m_beatGrid->getBeatAnchorCollection(), 0.0);
    EventManager& m = stack->eventManager();
    registerAudioCallbackToOtherStacks(m);
    m.registerListener(this, &BeatGridModifier::onInsertAnchor, false);
    m.registerListener(this, &BeatGridModifier::onDeleteAnchor, false);
    m.registerListener(this, &BeatGridModifier::onAnalyzed, false);
}

BeatGridModifier::~BeatGridModifier()
{
    EventManager& m = m_stack->eventManager();
    unregisterAudioCallbackToOtherStacks(m);
    m.unregisterListener(this, &BeatGridModifier::onInsertAnchor, false);
    m.unregisterListener(this, &BeatGridModifier::onDeleteAnchor, false);
    m.unregisterListener(this, &BeatGridModifier::onAnalyzed, false);
}

void BeatGridModifier::registerAudioCallbackToOtherStacks(EventManager& other)
{
    other.registerListener(this, &BeatGridModifier::onBeatGridUpdated, false);
}

void BeatGridModifier::unregisterAudioCallbackToOtherStacks(EventManager& other)
{
    other.unregisterListener(this, &BeatGridModifier::onBeatGridUpdated, false);
}

void BeatGridModifier::process(const double& beat)
{
    if (m_checker.check(beat))
        beatGridDiscontinuityOccured(beat);
}

void BeatGridModifier::beatGridDiscontinuityOccured(double beat)
{
    const vyx::refptr<BeatGrid>& grid = m_stack->beatGrid();
    const BeatAnchorCollection& anchors = grid->getBeatAnchorCollection();
    m_checker.update(anchors, beat);
    if (anchors.getNumberOfAnchors() < 2)
        return;
    auto it = anchors.getAnchorIteratorBeforeBeatPosition(beat);
    if (anchors.isInvalidAnchorIterator(it))
        return;
    if (anchors.isLastAnchorIterator(it))
        --it;
    // Grids come from drives: a segment without a usable tempo keeps the tempo the deck has.
    const double tempo = BeatDomainResolver::getTempoAfterAnchor(it, grid->sampleRate());
    if (!(tempo > 0.0 && std::isfinite(tempo)))
        return;
    BeatGridEvents::OriginalTempoChanged changed(tempo);
    m_stack->eventManager().executeEventInAudio(&changed);
}

void BeatGridModifier::jumpBackToPreviousSamplePosition()
{
    const auto& reader = m_stack->beatAudioReader();
    if (!reader)
        return;
    // NaN becomes beat 0; a beat within a rounding error of a whole one becomes that whole beat.
    const double beat = m_stack->beatGrid()->positionInSamplesToPositionInBeats(reader->lastSamplePosition());
    m_stack->jump(beat - m_stack->beat(), this);
}

void BeatGridModifier::onBeatGridUpdated(BeatGridEvents::BeatGridUpdated* event)
{
    const bool own = isLocalStack(*event);
    const bool fromTrackLoad = (event->options & BeatGridEvents::OptionsAspect::FromTrackLoad) != 0;
    if (!own && !(isListeningToOtherStack(*event) && !fromTrackLoad))
        return;
    event->replacedBeatGrid = m_stack->beatGrid();
    const vyx::refptr<BeatGrid> grid = event->beatGrid ? event->beatGrid : m_stack->placeholderBeatGrid();
    double tempo = 0.0;
    const BeatAnchorCollection& anchors = grid->getBeatAnchorCollection();
    if (anchors.getNumberOfAnchors() >= 2) {
        auto it = anchors.getAnchorIteratorBeforeBeatPosition(m_stack->slipModeBeat());
        if (!anchors.isInvalidAnchorIterator(it)) {
            if (anchors.isLastAnchorIterator(it))
                --it;
            tempo = BeatDomainResolver::getTempoAfterAnchor(it, grid->sampleRate());
        }
    }
    m_stack->setBeatGrid(grid);
    jumpBackToPreviousSamplePosition();
    if (own && std::isfinite(tempo * event->speedFactor))
        event->playbackTempo = tempo * event->speedFactor;
    m_beatGrid = grid;
    beatGridDiscontinuityOccured(m_stack->beat());
}

template<typename E> void BeatGridModifier::stampPlayPosition(E* event)
{
    const auto& reader = m_stack->beatAudioReader();
    const double beat = m_stack->beat();
    if (!reader || !reader->isBeatValid(beat))
        return;
    event->value = beat;
    event->accepted = true;
}

void BeatGridModifier::onInsertAnchor(BeatGridEvents::InsertAnchorAtPlayPosition* event)
{
    stampPlayPosition(event);
}

void BeatGridModifier::onDeleteAnchor(BeatGridEvents::DeleteAnchorAtPlayPosition* event)
{
    stampPlayPosition(event);
}

void BeatGridModifier::onAnalyzed(BeatGridEvents::Analyzed*)
{
    m_stack->beatQuantizer().setAnalyzed(true);
}

void BeatGridModifier::reset()
{
    m_beatGrid = m_stack->placeholderBeatGrid();
    m_checker.update(m_beatGrid->getBeatAnchorCollection(), 0.0);
}
