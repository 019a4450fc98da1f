// A deck's play/pause/cue/stutter machine under arbitrary events, guard answers, throwing access
// operations and events posted from inside transitions: it must always rest in one of its seven
// states, with flags that match the state and both markers clear between deliveries.
#include "QuorinDazuza/PlayPauseCueStutterMachine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using namespace PlayPauseCueStutterMachine;

namespace {

struct Input
{
    const uint8_t* data;
    size_t size;
    uint8_t byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
};

Result deliver(StateMachine& m, uint8_t code, uint8_t arg);

class Access : public PlayCueControlFSMAccess
{
public:
    Access(StateMachine& m, Input& in)
        : machine(m)
        , input(in)
    {
    }
    StateMachine& machine;
    Input& input;
    int depth = 0;

    // Each call may throw, or post one more event into the machine.
    void act()
    {
        const uint8_t b = input.byte();
        if (b == 0xEE)
            throw std::runtime_error("refused");
        if (b >= 0xF0 && depth < 4) {
            ++depth;
            deliver(machine, input.byte(), input.byte());
            --depth;
        }
    }
    bool answer() { return input.byte() & 1; }

    int deckIndex() override { return 0; }
    void startPlayback(bool) override { act(); }
    void startPlaybackAndSwitchToTempoSync(bool) override { act(); }
    void stopPlayback(int) override { act(); }
    void jumpToBeginning() override { act(); }
    void jumpToCuePosition(bool) override { act(); }
    void jumpToCuePositionAndUpdateSync() override { act(); }
    void jumpToCuePositionAndPause() override { act(); }
    void jumpToCuePositionAndPlay() override { act(); }
    void jumpToQuickCuePositionAndPause(int, double) override { act(); }
    void jumpToQuickCuePosition(int, double) override { act(); }
    void quickCueUp(int, double) override { act(); }
    void cuePositionFromCurrentPosition() override { act(); }
    void setAllButtonsEnabled(bool) override { act(); }
    void disableAllLEDs() override { act(); }
    void setPauseLEDEnabled(bool) override { act(); }
    void setPlayingLEDEnabled(bool) override { act(); }
    void setCueLEDEnabled(bool) override { act(); }
    void setCueLEDFlashing(bool) override { act(); }
    bool shallJumpToCuePosition() const override { return const_cast<Access*>(this)->answer(); }
    bool isPlaying() const override { return false; }
    bool isLoading() const override { return const_cast<Access*>(this)->answer(); }
    void onQuickCuePressed(int, double) override { act(); }
    void onQuickCueReleased(int, double) override { act(); }
    bool isScratching() override { return answer(); }
    bool isQuickCueWhilePlaying() override { return answer(); }
};

Result deliver(StateMachine& m, uint8_t code, uint8_t arg)
{
    switch (code % 17) {
    case 0:
        return m.process_event(PlayPause {});
    case 1:
        return m.process_event(PlayPauseImmediately {});
    case 2:
        return m.process_event(PlayStutter {});
    case 3:
        return m.process_event(Pause {});
    case 4:
        return m.process_event(MovePaused {});
    case 5:
        return m.process_event(CloseToCue {});
    case 6:
        return m.process_event(LoadTrack {});
    case 7:
        return m.process_event(UnloadTrack {});
    case 8:
        return m.process_event(AnalysisFinished {});
    case 9:
        return m.process_event(NewCuePointFromOtherDeck {});
    case 10:
        return m.process_event(CueDown {});
    case 11:
        return m.process_event(CueUp {});
    case 12:
        return m.process_event(SetCuePoint {});
    case 13:
        return m.process_event(EndOfFile {});
    case 14:
        return m.process_event(QuickCueDown {arg % 8, arg * 0.25});
    case 15:
        return m.process_event(QuickCueUp {arg % 8, arg * 0.25});
    default:
        return m.process_event(LoadFailed {(arg & 1) != 0});
    }
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input {data, size};
    StateMachine machine;
    Access access(machine, input);
    machine.setPlayCueControl(&access);
    try {
        machine.start();
    } catch (const std::exception&) {
        return 0; // a throwing entry at start is the owner's problem; nothing more to deliver
    }
    while (input.size > 0) {
        const uint8_t code = input.byte();
        const Result r = deliver(machine, code, input.byte());
        check(r == Result::Handled || r == Result::NotHandled || r == Result::GuardRejected);
        check(!machine.enteringPlayState() && !machine.enteringPauseState());
        const State s = machine.currentState();
        StateVisitor visitor;
        machine.visit_current_states(visitor, 0);
        check(visitor.stateHash == stateHashCode(s));
        check(machine.is_flag_active<IsPlaying>() == (s == State::Playing || s == State::Cueing));
        check(machine.is_flag_active<IsPrimed>() == (s == State::Primed));
        check(machine.is_flag_active<IsAtCuePoint>() == (s == State::PausedOnCuePoint));
        check(machine.is_flag_active<NoTrackLoaded>() == (s == State::Unloaded));
    }
    return 0;
}
