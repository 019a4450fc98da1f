#pragma once

#include "Modifiers/Events.h"
#include "Modifiers/LoopRegion.h"
#include "Modifiers/PlayDirectionObserver.h"
#include "Modifiers/PositionModifierBase.h"

#include <atomic>
#include <cstdint>

// Slot 6: an eight-beat region cut into one-beat slices; while a pad is held its slice loops,
// switching at slice boundaries, and releasing all pads lets the track run on. In moving mode the
// region follows the slip position eight beats at a time; in fixed mode the play head loops in it.
// Audio thread, except idle(), which reports what the audio thread published.
class SlicerModifier : public PositionModifierBase
{
public:
    static constexpr int kType = 6;
    static constexpr double kRegionLengthInBeats = 8.0;
    static constexpr double kBarLengthInBeats = 4.0;
    static constexpr double kMinSliceLength = 0.125;
    static constexpr double kMaxSliceLength = 1.0;

    explicit SlicerModifier(PositionModifierStack* stack);
    ~SlicerModifier() override;

    void process(const double& beat) override;
    // Idle thread.
    void idle() override;
    void reset() override;

    void onActivated(SlicerEvents::Activate* event);
    void onDectivated(SlicerEvents::Deactivate*);
    void onPlaySlice(SlicerEvents::PlaySlice* event);
    void onStopSlicing(SlicerEvents::StopSlicing*) { m_slicing = false; }
    void onHalve(SlicerEvents::Halve*);
    void onDouble(SlicerEvents::Double*);
    void setFixed(SlicerEvents::Fixed* event);
    void play(PlaybackEvents::Play*) { setPlaying(true); }
    void stop(PlaybackEvents::Stop*) { setPlaying(false); }

    double findMainBeat() const;
    double proceededBeat(double beat) const;
    bool isSlicingValid(double beat) const;
    void setSlicerLoopRegionToBeat(vyxDj::LoopRegion& region, double beat) const;
    bool proceedSliceLoop(vyxDj::LoopRegion& region);
    void setLoopRegion(const vyxDj::LoopRegion& region);
    void checkForceToFixed();
    void prebuffer();

    bool active() const { return m_active; }
    bool slicing() const { return m_slicing; }
    bool fixed() const { return m_fixed; }
    double sliceLength() const { return m_sliceLength; }
    double targetSliceLength() const { return m_targetSliceLength; }
    const vyxDj::LoopRegion& sliceLoop() const { return m_sliceLoop; }
    const vyxDj::LoopRegion& slicerLoop() const { return m_slicerLoop; }
    const vyxDj::LoopRegion& slicerRegion() const { return m_slicerRegion; }

private:
    // The published region, whole, for the idle side: written by the audio thread under a
    // sequence count the reader checks, so neither side waits and no value arrives torn.
    struct Published
    {
        double start;
        double end;
        bool startSet;
        bool endSet;
        bool active;
    };
    void publish();
    Published readPublished() const;
    void setPlaying(bool playing);
    void announceActiveSliceLoop();
    void announceLoop();

    vyx::refptr<PlayDirectionObserver> m_directionObserver;
    vyxDj::LoopRegion m_sliceLoop;
    vyxDj::LoopRegion m_slicerRegion;
    vyxDj::LoopRegion m_slicerLoop;
    vyxDj::LoopRegion m_slicerLoopSent; // idle thread
    uint32_t m_currentSlice = 0;
    uint32_t m_requestedSlice = 0;
    bool m_slicing = false;
    double m_sliceLength = 1.0;
    double m_targetSliceLength = 1.0;
    bool m_active = false;
    uint32_t m_activeSliceSent = 0; // idle thread
    bool m_playing = false;
    bool m_fixed = false;

    std::atomic<uint32_t> m_publishedSequence { 0 };
    std::atomic<double> m_publishedStart { 0.0 };
    std::atomic<double> m_publishedEnd { 0.0 };
    std::atomic<bool> m_publishedStartSet { false };
    std::atomic<bool> m_publishedEndSet { false };
    std::atomic<bool> m_publishedActive { false };
    std::atomic<bool> m_publishedPlaying { false };
};
