#pragma once

#include <QLoggingCategory>

#include <atomic>
#include <cstddef>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(log_quorin_dazuza_playstatemachine)

// What the deck's play/pause/cue/stutter machine does to its deck. The play/cue control
// implements it; every call comes from inside one event delivery, on the idle thread.
class PlayCueControlFSMAccess
{
public:
    virtual ~PlayCueControlFSMAccess() = default;

    virtual int deckIndex() = 0; // 0-based
    virtual void startPlayback(bool) = 0;
    virtual void startPlaybackAndSwitchToTempoSync(bool) = 0;
    virtual void stopPlayback(int mode) = 0; // 1 stop, 2 stop immediately
    virtual void jumpToBeginning() = 0;
    virtual void jumpToCuePosition(bool) = 0;
    virtual void jumpToCuePositionAndUpdateSync() = 0;
    virtual void jumpToCuePositionAndPause() = 0;
    virtual void jumpToCuePositionAndPlay() = 0;
    virtual void jumpToQuickCuePositionAndPause(int index, double positionInBeats) = 0;
    virtual void jumpToQuickCuePosition(int index, double positionInBeats) = 0;
    virtual void quickCueUp(int index, double positionInBeats) = 0;
    virtual void cuePositionFromCurrentPosition() = 0;
    virtual void setAllButtonsEnabled(bool) = 0;
    virtual void disableAllLEDs() = 0;
    virtual void setPauseLEDEnabled(bool) = 0;
    virtual void setPlayingLEDEnabled(bool) = 0;
    virtual void setCueLEDEnabled(bool) = 0;
    virtual void setCueLEDFlashing(bool) = 0;
    virtual bool shallJumpToCuePosition() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isLoading() const = 0;
    virtual void onQuickCuePressed(int index, double positionInBeats) = 0;
    virtual void onQuickCueReleased(int index, double positionInBeats) = 0;
    virtual bool isScratching() = 0;
    virtual bool isQuickCueWhilePlaying() = 0;
};

namespace PlayPauseCueStutterMachine {

// Events. Only the quick-cue events carry data: the 0-based pad index and the cue's position in
// beats.
struct PlayPause {};
struct PlayPauseImmediately {};
struct PlayStutter {};
struct Pause {};
struct MovePaused {};
struct CloseToCue {};
struct LoadTrack {};
struct UnloadTrack {};
struct AnalysisFinished {};
struct NewCuePointFromOtherDeck {};
struct CueDown {};
struct CueUp {};
struct SetCuePoint {};
struct EndOfFile {};
struct QuickCueDown
{
    int index = 0;
    double position = 0.0;
};
struct QuickCueUp
{
    int index = 0;
    double position = 0.0;
};
// Fired by the load flow when a load was refused, timed out or aborted. Only Primed reacts: a
// play request made while loading must not outlive the load, or the next successful load would
// start playing by itself. trackStillLoaded says whether the deck still holds its previous track
// (a refused request leaves it; an aborted second step has already unloaded it).
struct LoadFailed
{
    bool trackStillLoaded = false;
};

// Flags of the states.
struct IsPlaying {};    // Playing, Cueing
struct IsPrimed {};     // Primed
struct IsAtCuePoint {}; // PausedOnCuePoint
struct NoTrackLoaded {}; // Unloaded

// The seven states, for callers that cannot see the state types (they live with the machine's
// definition, whose type lists only one source file may expand).
enum class State { Unloaded, Primed, Analyzing, Paused, Playing, PausedOnCuePoint, Cueing };

// The hash code of the state type's run-time type information.
std::size_t stateHashCode(State state);

struct StateVisitor
{
    std::size_t stateHash = 0;
};

// The three answers of a delivery.
enum class Result { NotHandled = 0, Handled = 1, GuardRejected = 2 };

// The machine a play/cue control owns. Events are delivered on the idle thread by the owner,
// under its own mutex. An event posted from inside a delivery is queued and delivered after the
// running transition, in posting order. Flags, the current state and the two markers may be read
// from any thread without a lock.
class StateMachine
{
public:
    StateMachine();
    ~StateMachine();
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    void setPlayCueControl(PlayCueControlFSMAccess* access);
    PlayCueControlFSMAccess* playCueControl() const;

    // Makes Unloaded current and runs its entry behaviour.
    void start();

    Result process_event(const PlayPause&);
    Result process_event(const PlayPauseImmediately&);
    Result process_event(const PlayStutter&);
    Result process_event(const Pause&);
    Result process_event(const MovePaused&);
    Result process_event(const CloseToCue&);
    Result process_event(const LoadTrack&);
    Result process_event(const UnloadTrack&);
    Result process_event(const AnalysisFinished&);
    Result process_event(const NewCuePointFromOtherDeck&);
    Result process_event(const CueDown&);
    Result process_event(const CueUp&);
    Result process_event(const SetCuePoint&);
    Result process_event(const EndOfFile&);
    Result process_event(const QuickCueDown&);
    Result process_event(const QuickCueUp&);
    Result process_event(const LoadFailed&);

    // Defined for the four flag types above.
    template <class Flag>
    bool is_flag_active() const;

    void visit_current_states(StateVisitor& visitor, int unused) const;
    State currentState() const;

    bool enteringPlayState() const;
    void setEnteringPlayState(bool entering);
    bool enteringPauseState() const;
    void setEnteringPauseState(bool entering);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace PlayPauseCueStutterMachine
