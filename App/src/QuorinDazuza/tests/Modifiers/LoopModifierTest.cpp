#include "Modifiers/LoopModifier.h"
#include "Modifiers/PositionModifierStack.h"

#include "ModifierTestDeck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace decktest;

namespace {

struct Announcements
{
    explicit Announcements(EventManager& m)
        : manager(m)
    {
        m.registerListener(this, &Announcements::onActive, false);
        m.registerListener(this, &Announcements::onLoop, false);
    }
    ~Announcements()
    {
        manager.unregisterListener(this, &Announcements::onActive, false);
        manager.unregisterListener(this, &Announcements::onLoop, false);
    }
    void onActive(LoopEvents::ActiveChangedEvent* e) { active.push_back(e->value); }
    void onLoop(LoopEvents::LoopChanged* e) { loops.push_back(e->loop); }
    EventManager& manager;
    std::vector<bool> active;
    std::vector<vyxDj::LoopRegion> loops;
};

struct Jumper : PositionModifierBase
{
    using PositionModifierBase::PositionModifierBase;
    void process(const double&) override { }
};

struct LoopDeck : testing::Test, LongTrackDeck
{
    LoopDeck() { loadTrack(); }
    LoopModifier& loop() { return *stack().loopModifier(); }
    template<typename E> E command(E event = E())
    {
        stack().eventManager().executeEventInAudio(&event);
        return event;
    }
    LoopEvents::SetLoopOut loopOut(bool smart)
    {
        LoopEvents::SetLoopOut out;
        out.SmartModeAspect::value = smart;
        return command(out);
    }
    void play()
    {
        send(PlaybackEvents::Play());
        send(PlaybackEvents::PlayStateChanged(true));
    }
    // A complete loop [a, b], active.
    void makeLoop(double a, double b)
    {
        LoopEvents::CreateLoopAt at;
        at.loop = vyxDj::LoopRegion(a, b);
        command(at);
    }
    Announcements announced { stack().eventManager() };
};

TEST_F(LoopDeck, LoopInAndOutSnapToTheQuantizeGrid)
{
    quantize(1); // 1/8 beat
    placeAt(10.3);
    const auto in = command<LoopEvents::SetLoopIn>();
    EXPECT_TRUE(in.accepted);
    EXPECT_DOUBLE_EQ(in.loop.start(), 10.25);
    EXPECT_FALSE(in.loop.endSet());
    placeAt(12.0);
    const auto out = loopOut(false);
    EXPECT_TRUE(out.accepted);
    EXPECT_DOUBLE_EQ(out.loop.start(), 10.25);
    EXPECT_DOUBLE_EQ(out.loop.end(), 12.0);
    EXPECT_TRUE(loop().active());
    EXPECT_EQ(announced.active, std::vector<bool>({ true }));
    EXPECT_DOUBLE_EQ(stack().beat(), 10.25) << "the play head on the out-point goes back one loop";
}

TEST_F(LoopDeck, SmartLoopOutPicksTheNearestPowerOfTwoLength)
{
    struct Case
    {
        double in, head;
        bool accepted;
        double end, beatAfter;
    };
    for (const Case& c : {
             Case { 10.0, 13.0, true, 12.0, 11.0 }, // 3 lies as far from 2 as from 4: the shorter wins
             Case { 10.0, 13.1, true, 14.0, 13.1 },
             Case { 10.0, 10.02, true, 10.0625, 10.02 },
             Case { 53.9, 60.0, false, 0.0, 60.0 }, // 8 beats would end past the track
         }) {
        stack().reset();
        placeAt(c.in);
        command<LoopEvents::SetLoopIn>();
        placeAt(c.head);
        const auto out = loopOut(true);
        EXPECT_EQ(out.accepted, c.accepted) << c.head;
        EXPECT_EQ(out.loop.endSet(), c.accepted) << c.head;
        if (c.accepted)
            EXPECT_DOUBLE_EQ(out.loop.end(), c.end) << c.head;
        EXPECT_NEAR(stack().beat(), c.beatAfter, 1e-12) << c.head;
    }
}

TEST_F(LoopDeck, LoopInKeepsAtLeastAThirtySecondOfLoop)
{
    for (const auto& [head, accepted] : { std::pair { 7.98, false }, std::pair { 7.96875, true } }) {
        makeLoop(4.0, 8.0);
        placeAt(head);
        const auto in = command<LoopEvents::SetLoopIn>();
        EXPECT_EQ(in.accepted, accepted) << head;
        EXPECT_DOUBLE_EQ(loop().startBeat(), accepted ? head : 4.0) << head;
        EXPECT_DOUBLE_EQ(loop().endBeat(), 8.0) << head;
    }
}

TEST_F(LoopDeck, AWrapKeepsTheOvershootUnlessARollOrASeekSuspendsIt)
{
    struct Case
    {
        const char* name;
        Event* suspend;
        bool wraps;
    };
    LoopRollEvents::ActiveChanged roll(true);
    SeekEvents::SeekStart seek;
    for (const Case& c : { Case { "plain", nullptr, true }, Case { "roll", &roll, false },
             Case { "seek", &seek, false } }) {
        stack().reset();
        placeAt(11.5);
        makeLoop(10.25, 12.0);
        if (c.suspend)
            stack().eventManager().executeEventInAudio(c.suspend);
        play();
        const std::size_t frames = 22050 + 1; // the frame after the placing jump does not advance
        playFrames(frames);
        const double unwrapped = 12.5;
        EXPECT_NEAR(stack().beat(), c.wraps ? 10.25 + (unwrapped - 12.0) : unwrapped, 1e-9) << c.name;
        if (c.suspend) {
            send(LoopRollEvents::ActiveChanged(false));
            send(SeekEvents::SeekStop());
        }
    }
}

TEST_F(LoopDeck, AWrapIntoAudioNotDecodedYetReadsSilenceAndGoesOn)
{
    placeAt(11.9);
    makeLoop(8.0, 12.0);
    play();
    provider.setDecoded(static_cast<int64_t>(8.0 * kFramesPerBeat), false);
    std::vector<float> out(2 * 4411);
    deck.period(4411, out.data()); // 0.2 beat after the frame that follows the placing jump
    EXPECT_NEAR(stack().beat(), 8.1, 1e-9);
    EXPECT_EQ(out[2 * 2000], 0.5f) << "before the wrap, once faded in";
    EXPECT_EQ(out[2 * 4410], 0.0f) << "after the wrap, until the block is decoded";
    provider.setDecoded(static_cast<int64_t>(8.0 * kFramesPerBeat), true);
    deck.period(10, out.data());
    EXPECT_GT(out[2 * 9], 0.0f) << "the sound comes back (fading in)";
}

TEST_F(LoopDeck, LoopsFromDrivesWithBoundsThatAreNotNumbersAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    placeAt(11.0);
    play();
    for (const auto& [a, b] : { std::pair { -inf, 5.0 }, std::pair { 5.0, inf }, std::pair { 5.0, std::nan("") } }) {
        LoopEvents::CreateLoopAt at;
        at.loop = vyxDj::LoopRegion(a, b);
        at.JumpAspect::value = true;
        command(at);
        EXPECT_FALSE(loop().active()) << a << " " << b;
        EXPECT_TRUE(std::isfinite(stack().beat())) << a << " " << b;
        LoopEvents::SetLoopIn in;
        in.loop.setStart(a);
        command(in);
        EXPECT_FALSE(loop().currentLoopRegion().startSet() && !std::isfinite(loop().startBeat())) << a;
    }
    // The slip-mode position wraps in a copy of the deck's loop; an unplayable copy leaves it alone.
    vyxDj::LoopRegion unplayable(-inf, 12.0);
    unplayable.setActive(true, 11.0, vyxDj::Forward);
    send(LoopEvents::LoopChanged(unplayable));
    send(SlipModeEvents::ActiveChangeEvent(true));
    send(ScratchEvents::Start());
    playFrames(22050 + 1); // the frame after the placing jump does not advance
    EXPECT_TRUE(std::isfinite(stack().slipModeBeat()));
    send(ScratchEvents::Stop());
    EXPECT_NEAR(stack().beat(), 12.0, 1e-6);
}

TEST_F(LoopDeck, RelocatingJumpsOutsideTheLoopSwitchItOff)
{
    struct Case
    {
        int source;
        bool switchesOff;
    };
    for (const Case& c : { Case { PositionModifierStack::QuickCueSlot, true }, Case { PositionModifierStack::CueSlot, true },
             Case { PositionModifierStack::SlicerSlot, false }, Case { PositionModifierStack::LoopRollSlot, false } }) {
        stack().reset();
        placeAt(11.0);
        makeLoop(10.0, 12.0);
        announced.active.clear();
        Jumper jumper(&stack(), c.source);
        stack().jumpEvent(20.0, &jumper);
        EXPECT_EQ(loop().active(), !c.switchesOff) << c.source;
        EXPECT_EQ(announced.active, c.switchesOff ? std::vector<bool>({ false }) : std::vector<bool>()) << c.source;
    }
}

TEST_F(LoopDeck, TheSlicerSuspendsTheLoopAndGivesItBack)
{
    placeAt(11.0);
    makeLoop(10.0, 12.0);
    command<SlicerEvents::Activate>();
    command<SlicerEvents::Deactivate>();
    EXPECT_EQ(announced.active, std::vector<bool>({ true, false, true }));
    EXPECT_TRUE(loop().active());
}

TEST_F(LoopDeck, DeleteAnnouncesTheOldBoundsSwitchedOffThenEmpties)
{
    placeAt(11.0);
    makeLoop(10.0, 12.0);
    const auto deleted = command<LoopEvents::Delete>();
    EXPECT_DOUBLE_EQ(deleted.loop.start(), 10.0);
    EXPECT_DOUBLE_EQ(deleted.loop.end(), 12.0);
    EXPECT_FALSE(deleted.loop.active());
    EXPECT_FALSE(loop().currentLoopRegion().startSet());
    EXPECT_FALSE(loop().currentLoopRegion().endSet());
}

TEST_F(LoopDeck, ReloopKeepsTheBeatPhaseOnAPlayingQuantisedDeck)
{
    struct Case
    {
        const char* name;
        bool playing;
        double head;
        double landing; // where the play head is right after the jump
    };
    for (const Case& c : { Case { "stopped: at once", false, 20.7, 8.0 },
             Case { "small phase: at once, off by the phase", true, 20.4, 8.4 },
             Case { "large phase: waits for the next beat", true, 20.7, 8.0 } }) {
        stack().reset();
        quantize(8);
        placeAt(9.0);
        makeLoop(8.0, 12.0);
        command<LoopEvents::Disable>();
        placeAt(c.head);
        if (c.playing)
            play();
        playFrames(1);
        command<LoopEvents::Reloop>();
        EXPECT_TRUE(loop().active()) << c.name;
        if (c.playing) {
            // Run to the next beat: the play head never wraps or drifts meanwhile.
            std::size_t frames = 0;
            while (stack().beat() > 12.0 && frames < 44100) {
                playFrames(1);
                ++frames;
            }
            const double elapsed = static_cast<double>(frames) / kFramesPerBeat;
            EXPECT_NEAR(stack().beat(), 8.0 + std::fmod(c.head + elapsed, 1.0), 1e-9)
                << c.name << ": lands in the loop's first beat with the phase the track had";
            EXPECT_GE(stack().beat(), c.landing) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(stack().beat(), c.landing) << c.name;
        }
    }
}

TEST_F(LoopDeck, ReversePlayWrapsAtTheStart)
{
    placeAt(11.0);
    makeLoop(10.0, 12.0);
    play();
    send(PlaybackEvents::DirectionChange(vyxDj::Reverse));
    EXPECT_EQ(loop().currentLoopRegion().renderState(), vyxDj::LoopRegion::RenderState::InLoop);
    playFrames(22050 + 11025 + 1);
    EXPECT_NEAR(stack().beat(), 11.5, 1e-9);
}

TEST_F(LoopDeck, AGridChangeKeepsTheLoopOnTheSameAudio)
{
    placeAt(11.0);
    makeLoop(10.0, 12.0);
    stack().setBeatGrid(constantGrid(60, 44100, 44100.0 * 30));
    EXPECT_DOUBLE_EQ(loop().startBeat(), 5.0);
    EXPECT_DOUBLE_EQ(loop().endBeat(), 6.0);
}

TEST_F(LoopDeck, AutoLoopsFitTheGridAndTheTrack)
{
    struct Case
    {
        const char* name;
        int thirtyseconds;
        int index;
        bool fromStart;
        double head;
        double start, end, beatAfter;
    };
    for (const Case& c : {
             Case { "from start", 1, 5, true, 10.3, 10.25, 11.25, 10.3 },
             Case { "ending at the head, moved on a cell", 1, 5, false, 10.3, 9.375, 10.375, 10.3 },
             Case { "unquantised, ending at the head", 0, 5, false, 10.3, 9.3, 10.3, 9.3 },
             Case { "too long for the track: next smaller size", 0, 7, true, 57.5, 57.5, 59.5, 57.5 },
         }) {
        stack().reset();
        quantize(c.thirtyseconds);
        placeAt(c.head);
        LoopEvents::CreateAutoLoop autoLoop;
        autoLoop.IndexAspect::value = c.index;
        autoLoop.FromStartAspect::value = c.fromStart;
        const auto done = command(autoLoop);
        EXPECT_TRUE(done.accepted) << c.name;
        EXPECT_DOUBLE_EQ(done.loop.start(), c.start) << c.name;
        EXPECT_DOUBLE_EQ(done.loop.end(), c.end) << c.name;
        EXPECT_TRUE(loop().active()) << c.name;
        EXPECT_NEAR(stack().beat(), c.beatAfter, 1e-12) << c.name;
    }
    LoopEvents::CreateAutoLoop huge;
    huge.IndexAspect::value = 1 << 30;
    huge.FromStartAspect::value = true;
    placeAt(10.0);
    EXPECT_TRUE(command(huge).accepted) << "an index from a control far beyond the table";
}

TEST_F(LoopDeck, HalvingAndDoublingStopAtTheTableEnds)
{
    struct Case
    {
        const char* name;
        bool analysed;
        double length;
        bool doubling, automatic;
        bool accepted;
        double newLength;
    };
    for (const Case& c : {
             Case { "1/16 halves to 1/32", false, 0.0625, false, false, true, 0.03125 },
             Case { "1/32 does not halve", false, 0.03125, false, false, false, 0.03125 },
             Case { "0.75 auto-doubles to 1 on an analysed grid", true, 0.75, true, true, true, 1.0 },
             Case { "0.75 auto-doubles to 1.5 otherwise", false, 0.75, true, true, true, 1.5 },
             Case { "doubling past the track is refused", false, 40.0, true, false, false, 40.0 },
         }) {
        stack().reset();
        if (c.analysed)
            command<BeatGridEvents::Analyzed>();
        placeAt(10.0);
        makeLoop(10.0, 10.0 + c.length);
        bool accepted = false;
        if (c.doubling && c.automatic)
            accepted = command<LoopEvents::DoubleAutoLoop>().accepted;
        else if (c.doubling)
            accepted = command<LoopEvents::DoubleLoop>().accepted;
        else
            accepted = command<LoopEvents::HalveLoop>().accepted;
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_DOUBLE_EQ(loop().currentLoopRegion().length(), c.newLength) << c.name;
    }
}

TEST_F(LoopDeck, EnableClosestPrefersTheInnermostThenTheNearestAhead)
{
    placeAt(11.0);
    LoopEvents::EnableClosest closest;
    closest.savedLoops = { vyxDj::LoopRegion(8.0, 16.0), vyxDj::LoopRegion(10.0, 12.0), vyxDj::LoopRegion(20, 21) };
    auto done = command(closest);
    EXPECT_TRUE(done.accepted);
    EXPECT_DOUBLE_EQ(loop().startBeat(), 10.0) << "the one inside the larger loop starts later";
    EXPECT_TRUE(loop().active());

    stack().reset();
    makeLoop(20.0, 21.0);
    command<LoopEvents::Disable>();
    placeAt(11.0);
    closest.savedLoops = { vyxDj::LoopRegion(20.0, 24.0), vyxDj::LoopRegion(30.0, 31.0) };
    done = command(closest);
    EXPECT_TRUE(done.accepted);
    EXPECT_DOUBLE_EQ(loop().endBeat(), 21.0) << "the current loop ahead is shorter at the same start";
    EXPECT_TRUE(loop().active());

    closest.savedLoops.clear();
    stack().reset();
    EXPECT_FALSE(command(closest).accepted) << "nothing to enable";
}

TEST_F(LoopDeck, ShiftAndLengthChangesKeepThePlayHeadInThePlayingLoop)
{
    placeAt(11.0);
    makeLoop(8.0, 12.0);
    play();
    const auto shifted = command<LoopEvents::ShiftRight>();
    EXPECT_TRUE(shifted.accepted);
    EXPECT_DOUBLE_EQ(shifted.loop.start(), 12.0);
    EXPECT_DOUBLE_EQ(shifted.loop.end(), 16.0);
    EXPECT_DOUBLE_EQ(stack().beat(), 15.0);

    // The play head moves into a shortened loop with the phase it had in cells of the new size,
    // counted from the bound it entered by.
    struct Case
    {
        const char* name;
        vyxDj::PlayDirection direction;
        bool fromStart;
        double start, end, head;
        double newStart, newEnd, landing;
    };
    for (const Case& c : {
             Case { "forward, past the loop", vyxDj::Forward, true, 8.0, 12.0, 10.6, 8.0, 8.25, 8.1 },
             Case { "forward, before the loop", vyxDj::Forward, true, 8.1, 12.0, 7.6, 8.1, 8.35, 8.1 },
             Case { "reverse, above the loop", vyxDj::Reverse, false, 8.0, 12.0, 10.6, 8.0, 8.25, 8.1 },
         }) {
        stack().reset();
        placeAt(c.head);
        makeLoop(c.start, c.end);
        play();
        send(PlaybackEvents::DirectionChange(c.direction));
        LoopEvents::ChangeAutoLoopLength change;
        change.IndexAspect::value = 3; // a quarter beat
        change.FromStartAspect::value = c.fromStart;
        const auto changed = command(change);
        EXPECT_TRUE(changed.accepted) << c.name;
        EXPECT_DOUBLE_EQ(changed.loop.start(), c.newStart) << c.name;
        EXPECT_DOUBLE_EQ(changed.loop.end(), c.newEnd) << c.name;
        EXPECT_NEAR(stack().beat(), c.landing, 1e-12) << c.name;
    }
}

} // namespace
