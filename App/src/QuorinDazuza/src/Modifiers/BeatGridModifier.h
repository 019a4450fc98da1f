#pragma once

#include "Modifiers/Events.h"
#include "Modifiers/OtherStackListener.h"
#include "Modifiers/PositionModifierBase.h"

// The beat range of the grid segment the play head is in; outside it the track's tempo changes.
// Bounds open towards the grid's ends, where the outer segments' tempo carries on, so a play head
// before the first or after the last anchor does not count as leaving its segment on every frame.
class BeatGridDiscontinuityChecker
{
public:
    void update(const BeatAnchorCollection& anchors, double beat);
    bool check(double beat) const { return m_armed && (beat < m_lowerBound || beat > m_upperBound); }
    double lowerBound() const { return m_lowerBound; }
    double upperBound() const { return m_upperBound; }
    bool armed() const { return m_armed; }

private:
    bool m_armed = false;
    double m_lowerBound = -1.7976931348623157e308;
    double m_upperBound = 1.7976931348623157e308;
};

// Slot 1: installs new and edited grids so that the audible sample stays where it was, announces
// the track's tempo when the play head crosses into another grid segment, and stamps the play
// position into anchor requests. Audio thread.
class BeatGridModifier : public PositionModifierBase, public OtherStackListener
{
public:
    static constexpr int kType = 1;

    BeatGridModifier(PositionModifierStack* stack, unsigned numberOfDecks);
    ~BeatGridModifier() override;

    void process(const double& beat) override;
    void reset() override;
    void registerAudioCallbackToOtherStacks(EventManager& other) override;
    void unregisterAudioCallbackToOtherStacks(EventManager& other) override;

    void onBeatGridUpdated(BeatGridEvents::BeatGridUpdated* event);
    void onInsertAnchor(BeatGridEvents::InsertAnchorAtPlayPosition* event);
    void onDeleteAnchor(BeatGridEvents::DeleteAnchorAtPlayPosition* event);
    void onAnalyzed(BeatGridEvents::Analyzed*);

    void beatGridDiscontinuityOccured(double beat);
    void jumpBackToPreviousSamplePosition();
    const BeatGridDiscontinuityChecker& checker() const { return m_checker; }
    const vyx::refptr<BeatGrid>& beatGrid() const { return m_beatGrid; }

private:
    template<typename E> void stampPlayPosition(E* event);

    BeatGridDiscontinuityChecker m_checker;
    vyx::refptr<BeatGrid> m_beatGrid;
};
