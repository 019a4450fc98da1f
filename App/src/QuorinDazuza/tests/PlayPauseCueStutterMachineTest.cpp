#include "QuorinDazuza/PlayPauseCueStutterMachine.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace PlayPauseCueStutterMachine;

namespace {

// Records every call the machine makes, with the markers seen at the time: "P" when the play
// marker is set, "S" when the pause marker is set. Debug lines of the machine join the record as
// "line <word>".
std::string* g_record = nullptr;

void recordLine(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (g_record && context.category && QString(context.category) == "vyx.quorin.dazuza.playstatemachine") {
        const QString prefix = "[ Deck 3 ] ";
        g_record->append((g_record->empty() ? "" : "|") + std::string("line ")
            + (message.startsWith(prefix) ? message.mid(prefix.size()) : "?" + message).toStdString());
    }
}

class Access : public PlayCueControlFSMAccess
{
public:
    explicit Access(StateMachine& machine)
        : m_machine(machine)
    {
    }

    std::string record;
    bool loading = false;
    bool scratching = false;
    bool shallJump = false;
    bool quickCueWhilePlaying = false;
    std::string throwIn;                    // a call name that throws
    std::function<void()> onStopPlayback;   // runs inside stopPlayback
    std::vector<std::string> queries;

    int deckIndex() override { return 2; }
    void startPlayback(bool b) override { call("start(" + num(b) + ")"); }
    void startPlaybackAndSwitchToTempoSync(bool b) override { call("startSync(" + num(b) + ")"); }
    void stopPlayback(int mode) override
    {
        call("stop(" + std::to_string(mode) + ")");
        if (onStopPlayback)
            onStopPlayback();
    }
    void jumpToBeginning() override { call("begin()"); }
    void jumpToCuePosition(bool b) override { call("cue(" + num(b) + ")"); }
    void jumpToCuePositionAndUpdateSync() override { call("cueAndSync()"); }
    void jumpToCuePositionAndPause() override { call("cueAndPause()"); }
    void jumpToCuePositionAndPlay() override { call("cueAndPlay()"); }
    void jumpToQuickCuePositionAndPause(int i, double p) override { call("qcAndPause(" + qc(i, p) + ")"); }
    void jumpToQuickCuePosition(int i, double p) override { call("qc(" + qc(i, p) + ")"); }
    void quickCueUp(int i, double p) override { call("qcUp(" + qc(i, p) + ")"); }
    void cuePositionFromCurrentPosition() override { call("setCue()"); }
    void setAllButtonsEnabled(bool b) override { call("buttons(" + num(b) + ")"); }
    void disableAllLEDs() override { call("disableLEDs()"); }
    void setPauseLEDEnabled(bool b) override { call("pauseLED(" + num(b) + ")"); }
    void setPlayingLEDEnabled(bool b) override { call("playLED(" + num(b) + ")"); }
    void setCueLEDEnabled(bool b) override { call("cueLED(" + num(b) + ")"); }
    void setCueLEDFlashing(bool b) override { call("cueFlash(" + num(b) + ")"); }
    bool shallJumpToCuePosition() const override
    {
        const_cast<Access*>(this)->queries.push_back("shallJump");
        return shallJump;
    }
    bool isPlaying() const override { return false; }
    bool isLoading() const override { return loading; }
    void onQuickCuePressed(int i, double p) override { call("qcPressed(" + qc(i, p) + ")"); }
    void onQuickCueReleased(int, double) override { call("qcReleased"); }
    bool isScratching() override
    {
        queries.push_back("scratching");
        return scratching;
    }
    bool isQuickCueWhilePlaying() override { return quickCueWhilePlaying; }

private:
    static std::string num(bool b) { return b ? "1" : "0"; }
    static std::string qc(int i, double p) { return std::to_string(i) + "," + QString::number(p).toStdString(); }
    void call(const std::string& name)
    {
        std::string entry = name;
        if (m_machine.enteringPlayState())
            entry += "P";
        if (m_machine.enteringPauseState())
            entry += "S";
        record += (record.empty() ? "" : "|") + entry;
        if (!throwIn.empty() && name == throwIn)
            throw std::runtime_error("refused");
    }

    StateMachine& m_machine;
};

enum class Ev {
    PlayPause,
    PlayPauseImmediately,
    PlayStutter,
    Pause,
    MovePaused,
    CloseToCue,
    LoadTrack,
    UnloadTrack,
    AnalysisFinished,
    NewCuePointFromOtherDeck,
    CueDown,
    CueUp,
    SetCuePoint,
    EndOfFile,
    QuickCueDown,
    QuickCueUp,
    Count
};

const char* const kEventNames[] = {"PlayPause", "PlayPauseImmediately", "PlayStutter", "Pause", "MovePaused",
    "CloseToCue", "LoadTrack", "UnloadTrack", "AnalysisFinished", "NewCuePointFromOtherDeck", "CueDown", "CueUp",
    "SetCuePoint", "EndOfFile", "QuickCueDown", "QuickCueUp"};
const char* const kStateNames[] = {
    "Unloaded", "Primed", "Analyzing", "Paused", "Playing", "PausedOnCuePoint", "Cueing"};

Result fire(StateMachine& m, Ev e)
{
    switch (e) {
    case Ev::PlayPause:
        return m.process_event(PlayPause {});
    case Ev::PlayPauseImmediately:
        return m.process_event(PlayPauseImmediately {});
    case Ev::PlayStutter:
        return m.process_event(PlayStutter {});
    case Ev::Pause:
        return m.process_event(Pause {});
    case Ev::MovePaused:
        return m.process_event(MovePaused {});
    case Ev::CloseToCue:
        return m.process_event(CloseToCue {});
    case Ev::LoadTrack:
        return m.process_event(LoadTrack {});
    case Ev::UnloadTrack:
        return m.process_event(UnloadTrack {});
    case Ev::AnalysisFinished:
        return m.process_event(AnalysisFinished {});
    case Ev::NewCuePointFromOtherDeck:
        return m.process_event(NewCuePointFromOtherDeck {});
    case Ev::CueDown:
        return m.process_event(CueDown {});
    case Ev::CueUp:
        return m.process_event(CueUp {});
    case Ev::SetCuePoint:
        return m.process_event(SetCuePoint {});
    case Ev::EndOfFile:
        return m.process_event(EndOfFile {});
    case Ev::QuickCueDown:
        return m.process_event(QuickCueDown {2, 16.5});
    case Ev::QuickCueUp:
        return m.process_event(QuickCueUp {2, 16.5});
    case Ev::Count:
        break;
    }
    return Result::NotHandled;
}

class MachineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules("vyx.quorin.dazuza.playstatemachine.debug=true");
        m_previousHandler = qInstallMessageHandler(recordLine);
        reset();
    }

    // A fresh, started machine.
    void reset()
    {
        g_record = nullptr;
        m_machine = std::make_unique<StateMachine>();
        m_access = std::make_unique<Access>(*m_machine);
        machine = m_machine.get();
        access = m_access.get();
        g_record = &access->record;
        machine->setPlayCueControl(access);
        machine->start();
    }
    void TearDown() override
    {
        g_record = nullptr;
        qInstallMessageHandler(m_previousHandler);
        QLoggingCategory::setFilterRules(QString());
    }

    // Moves a started machine into the given state along the table's own rows.
    void enter(State s)
    {
        const bool loading = access->loading;
        access->loading = false;
        switch (s) {
        case State::Unloaded:
            break;
        case State::Primed:
            access->loading = true;
            fire(*machine, Ev::PlayPause);
            break;
        case State::Analyzing:
            fire(*machine, Ev::LoadTrack);
            break;
        case State::Paused:
            fire(*machine, Ev::LoadTrack);
            fire(*machine, Ev::MovePaused);
            break;
        case State::Playing:
            fire(*machine, Ev::LoadTrack);
            fire(*machine, Ev::PlayPause);
            break;
        case State::PausedOnCuePoint:
            fire(*machine, Ev::LoadTrack);
            fire(*machine, Ev::NewCuePointFromOtherDeck);
            break;
        case State::Cueing:
            fire(*machine, Ev::LoadTrack);
            fire(*machine, Ev::CueDown);
            break;
        }
        access->loading = loading;
        ASSERT_EQ(machine->currentState(), s);
        access->record.clear();
        access->queries.clear();
    }

    std::unique_ptr<StateMachine> m_machine;
    std::unique_ptr<Access> m_access;
    StateMachine* machine = nullptr;
    Access* access = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

// Entry and exit behaviours as the record shows them.
const std::string XUnloaded = "buttons(1)";
const std::string EUnloaded = "line Unloaded|buttons(0)S|disableLEDs()S";
const std::string EPrimed = "line Primed";
const std::string EAnalyzing = "line Analyzing|cueFlash(1)|playLED(0)";
const std::string XAnalyzing = "cueFlash(0)";
const std::string EPaused = "line Paused|pauseLED(1)S|playLED(0)S";
const std::string XPaused = "pauseLED(0)";
const std::string EPlaying = "line Playing|playLED(1)P|start(0)P";
const std::string XPlaying = "line WantsToStopPlaying";
const std::string EOnCue = "line PausedOnCuePoint|playLED(0)S|pauseLED(1)S|cueFlash(1)";
const std::string XOnCue = "pauseLED(0)|cueFlash(0)";
const std::string ECueing = "line Cueing|cueLED(1)P|playLED(0)P";
const std::string XCueing = "cueLED(0)";

std::string seq(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string& p : parts) {
        if (!p.empty())
            out += (out.empty() ? "" : "|") + p;
    }
    return out;
}

struct Row
{
    State source;
    Ev event;
    bool loading;
    bool scratching;
    bool shallJump;
    std::string calls; // exit, action, entry
    State target;
};

const State U = State::Unloaded, Pr = State::Primed, An = State::Analyzing, Pa = State::Paused,
            Pl = State::Playing, Oc = State::PausedOnCuePoint, Cu = State::Cueing;

// Every row of the transition table, with guard answers that let exactly that row fire.
const std::vector<Row> kRows = {
    {U, Ev::PlayPause, true, false, false, seq({XUnloaded, EPrimed}), Pr},
    {U, Ev::LoadTrack, false, false, false, seq({XUnloaded, EAnalyzing}), An},

    {Pr, Ev::PlayPause, false, false, false, seq({EAnalyzing}), An},
    {Pr, Ev::LoadTrack, false, false, false, seq({"start(0)P", EPlaying}), Pl},

    {An, Ev::AnalysisFinished, false, false, false, seq({XAnalyzing, "begin()", EPaused}), Pa},
    {An, Ev::AnalysisFinished, false, false, true, seq({XAnalyzing, "cue(1)", EOnCue}), Oc},
    {An, Ev::UnloadTrack, false, false, false, seq({XAnalyzing, EUnloaded}), U},
    {An, Ev::PlayPause, false, false, false, seq({XAnalyzing, "start(0)P", EPlaying}), Pl},
    {An, Ev::PlayStutter, false, false, false, seq({XAnalyzing, "start(0)P", EPlaying}), Pl},
    {An, Ev::MovePaused, false, false, false, seq({XAnalyzing, EPaused}), Pa},
    {An, Ev::NewCuePointFromOtherDeck, false, false, false, seq({XAnalyzing, "cue(1)", EOnCue}), Oc},
    {An, Ev::CueDown, false, true, false, seq({XAnalyzing, "startSync(0)P", ECueing}), Cu},
    {An, Ev::QuickCueDown, false, false, false, seq({XAnalyzing, "qcPressed(2,16.5)|start(1)P", ECueing}), Cu},

    {Pa, Ev::PlayPause, true, false, false, seq({XPaused, EPrimed}), Pr},
    {Pa, Ev::PlayPause, false, false, false, seq({XPaused, "start(0)P", EPlaying}), Pl},
    {Pa, Ev::CueDown, false, false, false, seq({XPaused, "setCue()", EOnCue}), Oc},
    {Pa, Ev::PlayStutter, true, false, false, seq({XPaused, EPrimed}), Pr},
    {Pa, Ev::PlayStutter, false, false, false, seq({XPaused, "cueAndPlay()P", EPlaying}), Pl},
    {Pa, Ev::UnloadTrack, false, false, false, seq({XPaused, EUnloaded}), U},
    {Pa, Ev::SetCuePoint, false, false, false, seq({XPaused, "setCue()", EOnCue}), Oc},
    {Pa, Ev::QuickCueDown, false, false, false, seq({XPaused, "qcPressed(2,16.5)|start(1)P", ECueing}), Cu},
    {Pa, Ev::QuickCueUp, false, false, false, seq({XPaused, "qcAndPause(2,16.5)", EPaused}), Pa},
    {Pa, Ev::CloseToCue, false, false, false, seq({XPaused, EOnCue}), Oc},

    {Pl, Ev::PlayPauseImmediately, false, false, false, seq({XPlaying, "stop(2)", EPaused}), Pa},
    {Pl, Ev::PlayPause, true, false, false, seq({XPlaying, "stop(1)", EPrimed}), Pr},
    {Pl, Ev::PlayPause, false, false, false, seq({XPlaying, "stop(1)", EPaused}), Pa},
    {Pl, Ev::CueDown, false, false, false, seq({XPlaying, "cueAndPause()", EOnCue}), Oc},
    {Pl, Ev::PlayStutter, false, false, false, seq({XPlaying, "cueAndSync()", EPlaying}), Pl},
    {Pl, Ev::Pause, false, false, false, seq({XPlaying, "stop(1)", EPaused}), Pa},
    {Pl, Ev::UnloadTrack, false, false, false, seq({XPlaying, "stop(1)", EUnloaded}), U},
    {Pl, Ev::QuickCueDown, false, false, false, seq({XPlaying, "qc(2,16.5)", EPlaying}), Pl},
    {Pl, Ev::QuickCueUp, false, false, false, seq({XPlaying, "qcUp(2,16.5)", EPlaying}), Pl},
    {Pl, Ev::EndOfFile, false, false, false, seq({XPlaying, "stop(1)", EPaused}), Pa},
    {Pl, Ev::SetCuePoint, false, false, false, seq({XPlaying, "setCue()", EPlaying}), Pl},

    {Oc, Ev::CueDown, false, false, false, seq({XOnCue, "startSync(0)P", ECueing}), Cu},
    {Oc, Ev::PlayPause, true, false, false, seq({XOnCue, EPrimed}), Pr},
    {Oc, Ev::PlayPause, false, false, false, seq({XOnCue, "start(0)P", EPlaying}), Pl},
    {Oc, Ev::PlayStutter, false, false, false, seq({XOnCue, "startSync(0)P", EPlaying}), Pl},
    {Oc, Ev::MovePaused, false, false, false, seq({XOnCue, EPaused}), Pa},
    {Oc, Ev::UnloadTrack, false, false, false, seq({XOnCue, EUnloaded}), U},
    {Oc, Ev::NewCuePointFromOtherDeck, false, false, false, seq({XOnCue, EPaused}), Pa},
    {Oc, Ev::QuickCueDown, false, false, false, seq({XOnCue, "qcPressed(2,16.5)|start(1)P", ECueing}), Cu},

    {Cu, Ev::CueUp, false, false, false, seq({XCueing, "cueAndPause()", EOnCue}), Oc},
    {Cu, Ev::Pause, false, false, false, seq({XCueing, "stop(1)", EPaused}), Pa},
    {Cu, Ev::PlayPause, false, false, false, seq({XCueing, EPlaying}), Pl},
    {Cu, Ev::PlayStutter, false, false, false, seq({XCueing, EPlaying}), Pl},
    {Cu, Ev::UnloadTrack, false, false, false, seq({XCueing, "stop(1)", EUnloaded}), U},
    {Cu, Ev::QuickCueUp, false, false, false, seq({XCueing, "qcAndPause(2,16.5)", EPaused}), Pa},
    {Cu, Ev::QuickCueDown, false, false, false, seq({XCueing, "qc(2,16.5)", ECueing}), Cu},
    {Cu, Ev::EndOfFile, false, false, false, seq({XCueing, "stop(1)", EPaused}), Pa},
    {Cu, Ev::SetCuePoint, false, false, false, seq({XCueing, "setCue()", ECueing}), Cu},
};

bool hasRow(State s, Ev e)
{
    for (const Row& r : kRows) {
        if (r.source == s && r.event == e)
            return true;
    }
    return false;
}

TEST_F(MachineTest, StartsUnloadedWithButtonsDisabledAndLedsOff)
{
    StateMachine fresh;
    Access freshAccess {fresh};
    g_record = &freshAccess.record;
    fresh.setPlayCueControl(&freshAccess);
    fresh.start();
    EXPECT_EQ(freshAccess.record, EUnloaded);
    EXPECT_EQ(fresh.currentState(), State::Unloaded);
    EXPECT_TRUE(fresh.is_flag_active<NoTrackLoaded>());
    EXPECT_FALSE(fresh.enteringPlayState());
    EXPECT_FALSE(fresh.enteringPauseState());
}

TEST_F(MachineTest, EveryRowRunsExitActionEntryAndReachesItsTarget)
{
    for (size_t i = 0; i < kRows.size(); ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(std::string("row ") + std::to_string(i + 1) + ": " + kStateNames[int(row.source)] + " "
            + kEventNames[int(row.event)]);
        reset();
        enter(row.source);
        access->loading = row.loading;
        access->scratching = row.scratching;
        access->shallJump = row.shallJump;

        EXPECT_EQ(fire(*machine, row.event), Result::Handled);
        EXPECT_EQ(access->record, row.calls);
        EXPECT_EQ(machine->currentState(), row.target);
        EXPECT_FALSE(machine->enteringPlayState());
        EXPECT_FALSE(machine->enteringPauseState());
    }
}

TEST_F(MachineTest, EventsWithoutRowAreIgnoredSilently)
{
    for (int s = 0; s <= int(State::Cueing); ++s) {
        for (int e = 0; e < int(Ev::Count); ++e) {
            if (hasRow(State(s), Ev(e)))
                continue;
            SCOPED_TRACE(std::string(kStateNames[s]) + " " + kEventNames[e]);
            reset();
            enter(State(s));
            access->loading = State(s) == State::Primed;
            EXPECT_EQ(fire(*machine, Ev(e)), Result::NotHandled);
            EXPECT_EQ(access->record, "");
            EXPECT_EQ(machine->currentState(), State(s));
        }
    }
}

TEST_F(MachineTest, RefusingGuardsLeaveTheStateAlone)
{
    struct Case
    {
        State source;
        Ev event;
        bool loading, scratching, shallJump;
    };
    const Case cases[] = {
        {U, Ev::PlayPause, false, false, false},
        {Pl, Ev::PlayPauseImmediately, true, false, false},
        {Oc, Ev::CueDown, false, true, false},
        {An, Ev::AnalysisFinished, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kStateNames[int(c.source)]) + " " + kEventNames[int(c.event)]);
        reset();
        enter(c.source);
        access->loading = c.loading;
        access->scratching = c.scratching;
        access->shallJump = c.shallJump;
        EXPECT_EQ(fire(*machine, c.event), Result::GuardRejected);
        EXPECT_EQ(access->record, "");
        EXPECT_EQ(machine->currentState(), c.source);
    }
}

TEST_F(MachineTest, AnalysisGuardAsksTheCuePositionOnlyWhenNotScratching)
{
    enter(An);
    access->scratching = true;
    access->shallJump = true;
    EXPECT_EQ(fire(*machine, Ev::AnalysisFinished), Result::Handled);
    EXPECT_EQ(machine->currentState(), State::PausedOnCuePoint);
    // The row to the beginning is tried first; it stops at the scratch test.
    EXPECT_EQ(access->queries, (std::vector<std::string> {"scratching", "shallJump"}));
}

TEST_F(MachineTest, FlagsAndVisitorFollowTheState)
{
    struct Case
    {
        State state;
        bool playing, primed, atCue, noTrack;
    };
    const Case cases[] = {
        {U, false, false, false, true},
        {Pr, false, true, false, false},
        {An, false, false, false, false},
        {Pa, false, false, false, false},
        {Pl, true, false, false, false},
        {Oc, false, false, true, false},
        {Cu, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kStateNames[int(c.state)]);
        reset();
        enter(c.state);
        EXPECT_EQ(machine->is_flag_active<IsPlaying>(), c.playing);
        EXPECT_EQ(machine->is_flag_active<IsPrimed>(), c.primed);
        EXPECT_EQ(machine->is_flag_active<IsAtCuePoint>(), c.atCue);
        EXPECT_EQ(machine->is_flag_active<NoTrackLoaded>(), c.noTrack);
        StateVisitor visitor;
        machine->visit_current_states(visitor, 7);
        EXPECT_EQ(visitor.stateHash, stateHashCode(c.state));
        for (int other = 0; other <= int(State::Cueing); ++other) {
            if (State(other) != c.state) {
                EXPECT_NE(visitor.stateHash, stateHashCode(State(other)));
            }
        }
    }
}

TEST_F(MachineTest, PlayRequestedWhileLoadingStartsPlaybackTwiceOnLoad)
{
    access->loading = true;
    fire(*machine, Ev::PlayPause);
    EXPECT_EQ(machine->currentState(), State::Primed);
    access->record.clear();
    access->loading = false;
    EXPECT_EQ(fire(*machine, Ev::LoadTrack), Result::Handled);
    EXPECT_EQ(access->record, "start(0)P|line Playing|playLED(1)P|start(0)P");
}

TEST_F(MachineTest, QuickCueWhilePlayingOnlyJumps)
{
    enter(Pl);
    access->quickCueWhilePlaying = true;
    EXPECT_EQ(fire(*machine, Ev::QuickCueDown), Result::Handled);
    EXPECT_EQ(access->record, "qc(2,16.5)");
    access->record.clear();
    EXPECT_EQ(fire(*machine, Ev::QuickCueUp), Result::Handled);
    EXPECT_EQ(access->record, "qcUp(2,16.5)");
    EXPECT_EQ(machine->currentState(), State::Playing);
}

TEST_F(MachineTest, ThrowingAccessKeepsTheSourceStateAndClearsTheMarkers)
{
    struct Case
    {
        State source;
        Ev event;
        const char* throwingCall;
    };
    const Case cases[] = {
        {Pl, Ev::Pause, "stop(1)"},       // action
        {An, Ev::PlayPause, "start(0)"},  // action under the play marker
        {Pa, Ev::UnloadTrack, "buttons(0)"}, // entry under the pause marker
        {Oc, Ev::MovePaused, "pauseLED(0)"}, // exit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.throwingCall);
        reset();
        enter(c.source);
        access->throwIn = c.throwingCall;
        EXPECT_EQ(fire(*machine, c.event), Result::Handled);
        EXPECT_EQ(machine->currentState(), c.source);
        EXPECT_FALSE(machine->enteringPlayState());
        EXPECT_FALSE(machine->enteringPauseState());
        access->throwIn.clear();
        // The machine still delivers afterwards.
        access->record.clear();
        EXPECT_NE(fire(*machine, Ev::UnloadTrack), Result::NotHandled);
        EXPECT_EQ(machine->currentState(), State::Unloaded);
    }
}

TEST_F(MachineTest, EventsPostedDuringATransitionRunAfterItInOrder)
{
    enter(Pl);
    std::vector<State> seenInside;
    access->onStopPlayback = [&] {
        seenInside.push_back(machine->currentState());
        EXPECT_EQ(machine->process_event(CloseToCue {}), Result::Handled); // queued
        EXPECT_EQ(machine->process_event(PlayPause {}), Result::Handled);  // queued behind it
        access->onStopPlayback = nullptr;
    };
    EXPECT_EQ(fire(*machine, Ev::Pause), Result::Handled);
    EXPECT_EQ(seenInside, std::vector<State> {State::Playing});
    // Paused, then CloseToCue to the cue point, then PlayPause starts from there.
    EXPECT_EQ(access->record,
        seq({XPlaying, "stop(1)", EPaused, XPaused, EOnCue, XOnCue, "start(0)P", EPlaying}));
    EXPECT_EQ(machine->currentState(), State::Playing);
}

// A play request made during a load that then fails must not survive it.
TEST_F(MachineTest, FailedLoadTakesTheDeckOutOfPrimed)
{
    struct Case
    {
        State before;
        bool trackStillLoaded;
        std::string calls;
        State after;
    };
    const Case cases[] = {
        {U, false, EUnloaded, U},
        {Pa, true, EPaused, Pa},
        {Pl, true, EPaused, Pa},
        {Pa, false, EUnloaded, U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kStateNames[int(c.before)]);
        reset();
        enter(c.before);
        access->loading = true;
        fire(*machine, Ev::PlayPause);
        ASSERT_EQ(machine->currentState(), State::Primed);
        access->record.clear();
        access->loading = false;
        EXPECT_EQ(machine->process_event(LoadFailed {c.trackStillLoaded}), Result::Handled);
        EXPECT_EQ(access->record, c.calls);
        EXPECT_EQ(machine->currentState(), c.after);
        // The next load no longer starts playback on its own.
        access->record.clear();
        fire(*machine, Ev::LoadTrack);
        EXPECT_EQ(access->record.find("start("), std::string::npos) << access->record;
    }
    // Elsewhere a failed load changes nothing: the state already describes the deck.
    for (State s : {U, An, Pa, Pl, Oc, Cu}) {
        reset();
        enter(s);
        EXPECT_EQ(machine->process_event(LoadFailed {true}), Result::NotHandled);
        EXPECT_EQ(machine->currentState(), s);
    }
}

} // namespace
