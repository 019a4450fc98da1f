// The transition table has more rows than the type lists Boost ships generated (50), so this file,
// and only this file, expands larger lists from the library's own templates. Nothing that includes
// a Boost.MPL header may come before these lines.
#define BOOST_MPL_CFG_NO_PREPROCESSED_HEADERS
#define BOOST_MPL_LIMIT_VECTOR_SIZE 60

#include <boost/msm/back/state_machine.hpp>
#include <boost/msm/back/tools.hpp>
#include <boost/msm/front/state_machine_def.hpp>

#include "QuorinDazuza/PlayPauseCueStutterMachine.h"

#include "Quorin/LoggingCategories.h"

#include <QDebug>

#include <typeinfo>

Q_LOGGING_CATEGORY(log_quorin_dazuza_playstatemachine, "vyx.quorin.dazuza.playstatemachine", QtWarningMsg)

namespace {

// Shows "init vyx.quorin.dazuza.playstatemachine" when the logging rules switch its debug level on.
const bool g_traceCategory = [] {
    Quorin::traceLoggingCategories({&log_quorin_dazuza_playstatemachine});
    return true;
}();

} // namespace

namespace PlayPauseCueStutterMachine {

namespace msm = boost::msm;
namespace mpl = boost::mpl;

struct StateVisitorState
{
    virtual ~StateVisitorState() = default;
    typedef msm::back::args<void, StateVisitor&, int> accept_sig;
    virtual void accept(StateVisitor&, int) const {}
};

namespace {

// Sets a marker for the length of one call; an exception leaving the call clears it too.
class MarkerScope
{
public:
    explicit MarkerScope(std::atomic<bool>& marker)
        : m_marker(marker)
    {
        m_marker.store(true, std::memory_order_relaxed);
    }
    ~MarkerScope() { m_marker.store(false, std::memory_order_relaxed); }
    MarkerScope(const MarkerScope&) = delete;
    MarkerScope& operator=(const MarkerScope&) = delete;

private:
    std::atomic<bool>& m_marker;
};

template <class Self>
struct VisitableState : msm::front::state<StateVisitorState>
{
    void accept(StateVisitor& visitor, int) const override { visitor.stateHash = typeid(Self).hash_code(); }
};

} // namespace

class Machine : public msm::front::state_machine_def<Machine, StateVisitorState>
{
public:
    virtual ~Machine() = default;

    void setPlayCueControl(PlayCueControlFSMAccess* access) { m_access = access; }
    PlayCueControlFSMAccess* playCueControl() const { return m_access; }
    void setEnteringPlayState(bool v) { m_enteringPlayState.store(v, std::memory_order_relaxed); }
    bool enteringPlayState() const { return m_enteringPlayState.load(std::memory_order_relaxed); }
    void setEnteringPauseState(bool v) { m_enteringPauseState.store(v, std::memory_order_relaxed); }
    bool enteringPauseState() const { return m_enteringPauseState.load(std::memory_order_relaxed); }

    PlayCueControlFSMAccess& access() const { return *m_access; }
    std::atomic<bool>& playMarker() { return m_enteringPlayState; }
    std::atomic<bool>& pauseMarker() { return m_enteringPauseState; }

    void line(const char* word) const
    {
        qCDebug(log_quorin_dazuza_playstatemachine).noquote() << "[ Deck" << m_access->deckIndex() + 1 << "]" << word;
    }

    // States.
    struct Unloaded : VisitableState<Unloaded>
    {
        typedef mpl::vector1<NoTrackLoaded> flag_list;
        template <class E, class F>
        void on_entry(const E&, F& fsm)
        {
            MarkerScope pausing(fsm.pauseMarker());
            fsm.line("Unloaded");
            fsm.access().setAllButtonsEnabled(false);
            fsm.access().disableAllLEDs();
        }
        template <class E, class F>
        void on_exit(const E&, F& fsm)
        {
            fsm.access().setAllButtonsEnabled(true);
        }
    };
    struct Primed : VisitableState<Primed>
    {
        typedef mpl::vector1<IsPrimed> flag_list;
        template <class E, class F>
        void on_entry(const E&, F& fsm)
        {
            fsm.line("Primed");
        }
    };
    struct Analyzing : VisitableState<Analyzing>
    {
        template <class E, class F>
        void on_entry(const E&, F& fsm)
        {
            fsm.line("Analyzing");
            fsm.access().setCueLEDFlashing(true);
            fsm.access().setPlayingLEDEnabled(false);
        }
        template <class E, class F>
        void on_exit(const E&, F& fsm)
        {
            fsm.access().setCueLEDFlashing(false);
        }
    };
    struct Paused : VisitableState<Paused>
    {
        template <class E, class F>
        void on_entry(const E&, F& fsm)
        {
            MarkerScope pausing(fsm.pauseMarker());
            fsm.line("Paused");
            fsm.access().setPauseLEDEnabled(true);
            fsm.access().setPlayingLEDEnabled(false);
        }
        template <class E, class F>
        void on_exit(const E&, F& fsm)
        {
            fsm.access().setPauseLEDEnabled(false);
        }
    };
    struct Playing : VisitableState<Playing>
    {
        typedef mpl::vector1<IsPlaying> flag_list;
        // A quick cue pressed or released while playing jumps without leaving playback: the
        // self-transition must not restart it.
        template <class E, class F>
        void on_entry(const E&, F& fsm)
        {
            if (fsm.access().isQuickCueWhilePlaying())
                return;
            MarkerScope playing(fsm.playMarker());
            fsm.line("Playing");
            fsm.access().setPlayingLEDEnabled(true);
            fsm.access().startPlayback(false);
        }
        template <class E, class F>
        void on_exit(const E&, F& fsm)
        {
            if (!fsm.access().isQuickCueWhilePlaying())
                fsm.line("WantsToStopPlaying");
        }
    };
    struct PausedOnCuePoint : VisitableState<PausedOnCuePoint>
    {
        typedef mpl::vector1<IsAtCuePoint> flag_list;
        template <class E, class F>
        void on_entry(const E&, F& fsm)
        {
            {
                MarkerScope pausing(fsm.pauseMarker());
                fsm.line("PausedOnCuePoint");
                fsm.access().setPlayingLEDEnabled(false);
                fsm.access().setPauseLEDEnabled(true);
            }
            fsm.access().setCueLEDFlashing(true);
        }
        template <class E, class F>
        void on_exit(const E&, F& fsm)
        {
            fsm.access().setPauseLEDEnabled(false);
            fsm.access().setCueLEDFlashing(false);
        }
    };
    struct Cueing : VisitableState<Cueing>
    {
        typedef mpl::vector1<IsPlaying> flag_list;
        template <class E, class F>
        void on_entry(const E&, F& fsm)
        {
            fsm.line("Cueing");
            MarkerScope playing(fsm.playMarker());
            fsm.access().setCueLEDEnabled(true);
            fsm.access().setPlayingLEDEnabled(false);
        }
        template <class E, class F>
        void on_exit(const E&, F& fsm)
        {
            fsm.access().setCueLEDEnabled(false);
        }
    };

    typedef Unloaded initial_state;

    // Guards.
    template <class E>
    bool loadInProgress(const E&)
    {
        return access().isLoading();
    }
    template <class E>
    bool noLoadInProgress(const E&)
    {
        return !access().isLoading();
    }
    template <class E>
    bool notInScratch(const E&)
    {
        return !access().isScratching();
    }
    template <class E>
    bool shallJumpToBeginningAfterAnalysis(const E&)
    {
        return !access().isScratching() && !access().shallJumpToCuePosition();
    }
    template <class E>
    bool shallJumpToCuePositionAfterAnalysis(const E&)
    {
        return access().shallJumpToCuePosition();
    }
    bool trackStillLoaded(const LoadFailed& e) { return e.trackStillLoaded; }
    bool noTrackLeft(const LoadFailed& e) { return !e.trackStillLoaded; }

    // Actions.
    template <class E>
    void doNothing(const E&)
    {
    }
    template <class E>
    void startPlayback(const E&)
    {
        MarkerScope playing(m_enteringPlayState);
        access().startPlayback(false);
    }
    template <class E>
    void startPlaybackAndSwitchToTempoSync(const E&)
    {
        MarkerScope playing(m_enteringPlayState);
        access().startPlaybackAndSwitchToTempoSync(false);
    }
    template <class E>
    void jumpToCuePositionAndPlay(const E&)
    {
        MarkerScope playing(m_enteringPlayState);
        access().jumpToCuePositionAndPlay();
    }
    template <class E>
    void cueingFromPaused(const E& e)
    {
        access().onQuickCuePressed(e.index, e.position);
        MarkerScope playing(m_enteringPlayState);
        access().startPlayback(true);
    }
    template <class E>
    void stopPlayBack(const E&)
    {
        access().stopPlayback(1);
    }
    template <class E>
    void stopPlayBackImmediately(const E&)
    {
        access().stopPlayback(2);
    }
    template <class E>
    void jumpToBeginning(const E&)
    {
        access().jumpToBeginning();
    }
    template <class E>
    void jumpToCuePosition(const E&)
    {
        access().jumpToCuePosition(true);
    }
    template <class E>
    void jumpToCuePositionAndPause(const E&)
    {
        access().jumpToCuePositionAndPause();
    }
    template <class E>
    void jumpToCuePositionAndUpdateSync(const E&)
    {
        access().jumpToCuePositionAndUpdateSync();
    }
    template <class E>
    void cuePositionFromCurrentPosition(const E&)
    {
        access().cuePositionFromCurrentPosition();
    }
    template <class E>
    void jumpToQuickCuePosition(const E& e)
    {
        access().jumpToQuickCuePosition(e.index, e.position);
    }
    template <class E>
    void jumpToQuickCuePositionAndPause(const E& e)
    {
        access().jumpToQuickCuePositionAndPause(e.index, e.position);
    }
    template <class E>
    void quickCueUp(const E& e)
    {
        access().quickCueUp(e.index, e.position);
    }

    typedef Machine m;

    // Where one state has two rows for one event, the library tries the row declared later
    // first: such pairs are declared with the preferred row second.
    // clang-format off
    struct transition_table : mpl::vector<
        //     Source            Event                     Target            Action                                 Guard
        row  < Unloaded,         PlayPause,                Primed,           &m::doNothing,                         &m::loadInProgress >,
        _row < Unloaded,         LoadTrack,                Analyzing >,

        _row < Primed,           PlayPause,                Analyzing >,
        a_row< Primed,           LoadTrack,                Playing,          &m::startPlayback >,
        g_row< Primed,           LoadFailed,               Unloaded,                                                &m::noTrackLeft >,
        g_row< Primed,           LoadFailed,               Paused,                                                  &m::trackStillLoaded >,

        row  < Analyzing,        AnalysisFinished,         PausedOnCuePoint, &m::jumpToCuePosition,                 &m::shallJumpToCuePositionAfterAnalysis >,
        row  < Analyzing,        AnalysisFinished,         Paused,           &m::jumpToBeginning,                   &m::shallJumpToBeginningAfterAnalysis >,
        _row < Analyzing,        UnloadTrack,              Unloaded >,
        a_row< Analyzing,        PlayPause,                Playing,          &m::startPlayback >,
        a_row< Analyzing,        PlayStutter,              Playing,          &m::startPlayback >,
        _row < Analyzing,        MovePaused,               Paused >,
        a_row< Analyzing,        NewCuePointFromOtherDeck, PausedOnCuePoint, &m::jumpToCuePosition >,
        a_row< Analyzing,        CueDown,                  Cueing,           &m::startPlaybackAndSwitchToTempoSync >,
        a_row< Analyzing,        QuickCueDown,             Cueing,           &m::cueingFromPaused >,

        row  < Paused,           PlayPause,                Playing,          &m::startPlayback,                     &m::noLoadInProgress >,
        row  < Paused,           PlayPause,                Primed,           &m::doNothing,                         &m::loadInProgress >,
        a_row< Paused,           CueDown,                  PausedOnCuePoint, &m::cuePositionFromCurrentPosition >,
        a_row< Paused,           PlayStutter,              Playing,          &m::jumpToCuePositionAndPlay >,
        row  < Paused,           PlayStutter,              Primed,           &m::doNothing,                         &m::loadInProgress >,
        _row < Paused,           UnloadTrack,              Unloaded >,
        a_row< Paused,           SetCuePoint,              PausedOnCuePoint, &m::cuePositionFromCurrentPosition >,
        a_row< Paused,           QuickCueDown,             Cueing,           &m::cueingFromPaused >,
        a_row< Paused,           QuickCueUp,               Paused,           &m::jumpToQuickCuePositionAndPause >,
        _row < Paused,           CloseToCue,               PausedOnCuePoint >,

        row  < Playing,          PlayPauseImmediately,     Paused,           &m::stopPlayBackImmediately,           &m::noLoadInProgress >,
        row  < Playing,          PlayPause,                Paused,           &m::stopPlayBack,                      &m::noLoadInProgress >,
        row  < Playing,          PlayPause,                Primed,           &m::stopPlayBack,                      &m::loadInProgress >,
        a_row< Playing,          CueDown,                  PausedOnCuePoint, &m::jumpToCuePositionAndPause >,
        a_row< Playing,          PlayStutter,              Playing,          &m::jumpToCuePositionAndUpdateSync >,
        a_row< Playing,          Pause,                    Paused,           &m::stopPlayBack >,
        a_row< Playing,          UnloadTrack,              Unloaded,         &m::stopPlayBack >,
        a_row< Playing,          QuickCueDown,             Playing,          &m::jumpToQuickCuePosition >,
        a_row< Playing,          QuickCueUp,               Playing,          &m::quickCueUp >,
        a_row< Playing,          EndOfFile,                Paused,           &m::stopPlayBack >,
        a_row< Playing,          SetCuePoint,              Playing,          &m::cuePositionFromCurrentPosition >,

        row  < PausedOnCuePoint, CueDown,                  Cueing,           &m::startPlaybackAndSwitchToTempoSync, &m::notInScratch >,
        row  < PausedOnCuePoint, PlayPause,                Playing,          &m::startPlayback,                     &m::noLoadInProgress >,
        row  < PausedOnCuePoint, PlayPause,                Primed,           &m::doNothing,                         &m::loadInProgress >,
        a_row< PausedOnCuePoint, PlayStutter,              Playing,          &m::startPlaybackAndSwitchToTempoSync >,
        _row < PausedOnCuePoint, MovePaused,               Paused >,
        _row < PausedOnCuePoint, UnloadTrack,              Unloaded >,
        _row < PausedOnCuePoint, NewCuePointFromOtherDeck, Paused >,
        a_row< PausedOnCuePoint, QuickCueDown,             Cueing,           &m::cueingFromPaused >,

        a_row< Cueing,           CueUp,                    PausedOnCuePoint, &m::jumpToCuePositionAndPause >,
        a_row< Cueing,           Pause,                    Paused,           &m::stopPlayBack >,
        _row < Cueing,           PlayPause,                Playing >,
        _row < Cueing,           PlayStutter,              Playing >,
        a_row< Cueing,           UnloadTrack,              Unloaded,         &m::stopPlayBack >,
        a_row< Cueing,           QuickCueUp,               Paused,           &m::jumpToQuickCuePositionAndPause >,
        a_row< Cueing,           QuickCueDown,             Cueing,           &m::jumpToQuickCuePosition >,
        a_row< Cueing,           EndOfFile,                Paused,           &m::stopPlayBack >,
        a_row< Cueing,           SetCuePoint,              Cueing,           &m::cuePositionFromCurrentPosition >
    > {};
    // clang-format on

    // An event a state does not list is ignored, silently.
    template <class FSM, class Event>
    void no_transition(const Event&, FSM&, int)
    {
    }
    // An access operation that throws leaves the source state current; the library has already
    // counted the event as handled.
    template <class FSM, class Event>
    void exception_caught(const Event&, FSM&, std::exception&)
    {
    }

private:
    PlayCueControlFSMAccess* m_access = nullptr;
    std::atomic<bool> m_enteringPlayState {false};
    std::atomic<bool> m_enteringPauseState {false};
};

using BackEnd = msm::back::state_machine<Machine>;

struct StateMachine::Impl
{
    BackEnd machine;
};

namespace {

Result toResult(msm::back::HandledEnum handled)
{
    switch (handled) {
    case msm::back::HANDLED_FALSE:
        return Result::NotHandled;
    case msm::back::HANDLED_GUARD_REJECT:
        return Result::GuardRejected;
    default:
        return Result::Handled;
    }
}

template <class S>
std::size_t hashOf()
{
    return typeid(S).hash_code();
}

} // namespace

std::size_t stateHashCode(State state)
{
    switch (state) {
    case State::Unloaded:
        return hashOf<Machine::Unloaded>();
    case State::Primed:
        return hashOf<Machine::Primed>();
    case State::Analyzing:
        return hashOf<Machine::Analyzing>();
    case State::Paused:
        return hashOf<Machine::Paused>();
    case State::Playing:
        return hashOf<Machine::Playing>();
    case State::PausedOnCuePoint:
        return hashOf<Machine::PausedOnCuePoint>();
    case State::Cueing:
        return hashOf<Machine::Cueing>();
    }
    return 0;
}

StateMachine::StateMachine()
    : m_impl(std::make_unique<Impl>())
{
}

StateMachine::~StateMachine() = default;

void StateMachine::setPlayCueControl(PlayCueControlFSMAccess* access)
{
    m_impl->machine.setPlayCueControl(access);
}

PlayCueControlFSMAccess* StateMachine::playCueControl() const
{
    return m_impl->machine.playCueControl();
}

void StateMachine::start()
{
    Q_ASSERT(playCueControl());
    m_impl->machine.start();
}

#define VANTOR_PLAY_MACHINE_EVENT(Event)                                                                               \
    Result StateMachine::process_event(const Event& event)                                                             \
    {                                                                                                                  \
        Q_ASSERT(playCueControl());                                                                                    \
        return toResult(m_impl->machine.process_event(event));                                                         \
    }
VANTOR_PLAY_MACHINE_EVENT(PlayPause)
VANTOR_PLAY_MACHINE_EVENT(PlayPauseImmediately)
VANTOR_PLAY_MACHINE_EVENT(PlayStutter)
VANTOR_PLAY_MACHINE_EVENT(Pause)
VANTOR_PLAY_MACHINE_EVENT(MovePaused)
VANTOR_PLAY_MACHINE_EVENT(CloseToCue)
VANTOR_PLAY_MACHINE_EVENT(LoadTrack)
VANTOR_PLAY_MACHINE_EVENT(UnloadTrack)
VANTOR_PLAY_MACHINE_EVENT(AnalysisFinished)
VANTOR_PLAY_MACHINE_EVENT(NewCuePointFromOtherDeck)
VANTOR_PLAY_MACHINE_EVENT(CueDown)
VANTOR_PLAY_MACHINE_EVENT(CueUp)
VANTOR_PLAY_MACHINE_EVENT(SetCuePoint)
VANTOR_PLAY_MACHINE_EVENT(EndOfFile)
VANTOR_PLAY_MACHINE_EVENT(QuickCueDown)
VANTOR_PLAY_MACHINE_EVENT(QuickCueUp)
VANTOR_PLAY_MACHINE_EVENT(LoadFailed)
#undef VANTOR_PLAY_MACHINE_EVENT

template <class Flag>
bool StateMachine::is_flag_active() const
{
    return m_impl->machine.is_flag_active<Flag>();
}

template bool StateMachine::is_flag_active<IsPlaying>() const;
template bool StateMachine::is_flag_active<IsPrimed>() const;
template bool StateMachine::is_flag_active<IsAtCuePoint>() const;
template bool StateMachine::is_flag_active<NoTrackLoaded>() const;

void StateMachine::visit_current_states(StateVisitor& visitor, int unused) const
{
    // The library's visit is not const, though it changes nothing.
    const_cast<BackEnd&>(m_impl->machine).visit_current_states(boost::ref(visitor), unused);
}

State StateMachine::currentState() const
{
    StateVisitor visitor;
    visit_current_states(visitor, 0);
    for (State s : {State::Unloaded, State::Primed, State::Analyzing, State::Paused, State::Playing,
             State::PausedOnCuePoint, State::Cueing}) {
        if (stateHashCode(s) == visitor.stateHash)
            return s;
    }
    return State::Unloaded;
}

bool StateMachine::enteringPlayState() const
{
    return m_impl->machine.enteringPlayState();
}

void StateMachine::setEnteringPlayState(bool entering)
{
    m_impl->machine.setEnteringPlayState(entering);
}

bool StateMachine::enteringPauseState() const
{
    return m_impl->machine.enteringPauseState();
}

void StateMachine::setEnteringPauseState(bool entering)
{
    m_impl->machine.setEnteringPauseState(entering);
}

} // namespace PlayPauseCueStutterMachine
