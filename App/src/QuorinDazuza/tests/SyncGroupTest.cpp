#include "QuorinDazuza/SyncGroup.h"

#include "Platform/RealtimeThread.h"

// The ThreadSanitizer build of this test runs without the real-time check (see CMakeLists.txt).
#if defined(__SANITIZE_THREAD__)
#define VANTOR_REALTIME_CHECK 0
#else
#define VANTOR_REALTIME_CHECK 1
#include "TestSupport/RealtimeCheck.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vyx;

namespace {

class TestSyncable : public Syncable, public refcounted
{
public:
    double tempo() const override { return m_tempo; }
    void sync(std::shared_ptr<SyncInfo> info, bool isLead, int) override
    {
        ++syncCalls;
        lastIsLead = isLead;
        lastBeat = info->getCurrentBeat();
    }
    void requestSyncLeadInfo(std::shared_ptr<SyncInfo> info) override
    {
        info->setBeatsPerMinute(m_tempo);
        if (!syncLeadPhaseStopped()) {
            info->setCurrentBeat(m_beat);
        }
    }
    void resetPhaseTo(const double& beat) override
    {
        ++resets;
        resetTarget = beat;
    }
    double m_tempo = 120.0;
    double m_beat = 0.0;
    int syncCalls = 0;
    bool lastIsLead = false;
    double lastBeat = 0.0;
    int resets = 0;
    double resetTarget = 0.0;
};

std::shared_ptr<SyncGroup> groupAt(SyncUpdater& updater, unsigned index)
{
    std::shared_ptr<SyncGroup> group = updater.getSyncGroupAtIndexAndLock(index);
    updater.unlockSyncGroups();
    return group;
}

// True when the copy is well formed: lead first, no member twice, followers by address.
bool wellFormed(const SyncGroup::SyncGroupData& data)
{
    auto it = data.syncables.begin();
    if (data.lead) {
        if (it == data.syncables.end() || *it != data.lead) {
            return false;
        }
        ++it;
    }
    const Syncable* previous = nullptr;
    for (; it != data.syncables.end(); ++it) {
        if (*it == data.lead || (previous && it->get() <= previous)) {
            return false;
        }
        previous = it->get();
    }
    return true;
}

} // namespace

TEST(SyncInfoTest, PhaseWrapsIntoTheBarAndBrokenValuesAreRefused)
{
    SyncInfo info;
    EXPECT_EQ(info.getBeatsPerMinute(), 120.0);
    struct Case
    {
        double nominator, beat, phase;
    };
    for (Case c : { Case { 4, 5.25, 1.25 }, Case { 4, -0.5, 3.5 }, Case { 4, 8.0, 0.0 }, Case { 3, -0.5, 2.5 } }) {
        info.setSignatureNominator(c.nominator);
        info.setCurrentBeat(c.beat);
        EXPECT_EQ(info.getBeatPhase(), c.phase) << c.beat;
    }
    info.setSignatureNominator(4);
    info.setCurrentBeat(1.5);
    for (double bad : { std::nan(""), std::numeric_limits<double>::infinity() }) {
        try {
            info.setCurrentBeat(bad);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("beatphase broken: ", 0), 0u);
        }
        EXPECT_EQ(info.getCurrentBeat(), 0.0);
        EXPECT_EQ(info.getBeatPhase(), 1.5);
    }
    info.setSignatureNominator(0);
    info.setCurrentBeat(3.0);
    EXPECT_EQ(info.getBeatPhase(), 0.0);
}

TEST(SyncGroupTest, NewGroupsRunTheirOwnClock)
{
    auto updater = make<SyncUpdater>();
    auto group = groupAt(*updater, 5);
    EXPECT_EQ(group->numberOfSlaves(), 0);
    EXPECT_FALSE(group->hasSyncables());
    updater->updateSync(512, 48000.0f);
    EXPECT_NEAR(group->lastBeat(), 0.021333, 1e-6);
    EXPECT_DOUBLE_EQ(group->lastBeat(), 512.0 * 120.0 / 2880000.0);
}

TEST(SyncGroupTest, LeadAndFollowersAreOrderedAndHandedTheClock)
{
    auto updater = make<SyncUpdater>();
    std::vector<refptr<TestSyncable>> members { make<TestSyncable>(), make<TestSyncable>(), make<TestSyncable>(),
        make<TestSyncable>() };
    updater->setSyncLeadInSyncGroup(3, members[0]);
    auto group = groupAt(*updater, 3);
    EXPECT_EQ(group->numberOfSlaves(), 1);
    EXPECT_TRUE(group->hasSyncables());
    EXPECT_EQ(members[0]->parentGroup(), group);
    for (int i : { 3, 1, 2, 1 }) {
        updater->moveSyncFollowerToSyncGroup(3, members[i]);
    }
    EXPECT_EQ(group->numberOfSlaves(), 4);
    EXPECT_TRUE(wellFormed(group->handOver().writeCopy()));

    members[0]->setSyncLeadPhaseStopped(false);
    members[0]->m_beat = 7.0;
    updater->updateSync(256, 44100.0f);
    EXPECT_TRUE(members[0]->lastIsLead);
    EXPECT_FALSE(members[1]->lastIsLead);
    EXPECT_EQ(members[2]->lastBeat, 7.0);

    // A stopped lead: the group keeps counting at the lead's tempo.
    members[0]->setSyncLeadPhaseStopped(true);
    members[0]->m_tempo = 60.0;
    updater->updateSync(44100, 44100.0f);
    EXPECT_DOUBLE_EQ(members[3]->lastBeat, 8.0);

    updater->removeSyncLeadIfIsSyncLeadFromSyncGroup(3, members[0]);
    updater->updateSync(256, 44100.0f);
    EXPECT_FALSE(members[0]->lastIsLead);
    EXPECT_EQ(group->numberOfSlaves(), 4);
}

TEST(SyncGroupTest, LeadThatStaysLeadKeepsItsGroupSoPhaseResetsArrive)
{
    auto updater = make<SyncUpdater>();
    auto lead = make<TestSyncable>();
    updater->setSyncLeadInSyncGroup(2, lead);
    auto group = groupAt(*updater, 2);

    updater->removeSlaveFromSyncGroup(2, lead);
    EXPECT_EQ(group->numberOfSlaves(), 1);
    EXPECT_EQ(lead->parentGroup(), group);

    updater->moveSyncFollowerToSyncGroup(2, lead);
    EXPECT_EQ(lead->parentGroup(), group);
    lead->requestPhaseResetTo(3.5);
    updater->updateSync(256, 44100.0f);
    EXPECT_EQ(lead->resets, 1);
    EXPECT_EQ(lead->resetTarget, 3.5);
    updater->updateSync(256, 44100.0f);
    EXPECT_EQ(lead->resets, 1);

    // Leading group 2 and moved into group 0: a follower there, group 2 without lead.
    updater->moveSyncFollowerToSyncGroup(0, lead);
    updater->updateSync(256, 44100.0f);
    EXPECT_FALSE(lead->lastIsLead);
    EXPECT_EQ(lead->parentGroup(), groupAt(*updater, 0));
    EXPECT_FALSE(group->hasSyncables());
}

TEST(SyncGroupTest, PhaseResetWaitsForALead)
{
    auto updater = make<SyncUpdater>();
    auto group = groupAt(*updater, 1);
    group->requestPhaseResetTo(2.0);
    updater->updateSync(256, 44100.0f);
    auto lead = make<TestSyncable>();
    updater->setSyncLeadInSyncGroup(1, lead);
    updater->updateSync(256, 44100.0f);
    updater->updateSync(256, 44100.0f);
    EXPECT_EQ(lead->resets, 1);
    EXPECT_EQ(lead->resetTarget, 2.0);

    auto loner = make<TestSyncable>();
    loner->requestPhaseResetTo(1.0); // no group: dropped
}

TEST(SyncGroupTest, BrokenStepKeepsTheClockInsteadOfThrowing)
{
    auto updater = make<SyncUpdater>();
    auto group = groupAt(*updater, 0);
    updater->updateSync(512, 48000.0f);
    const double before = group->lastBeat();
    EXPECT_NO_THROW(updater->updateSync(512, 0.0f));
    EXPECT_EQ(group->lastBeat(), before);

    auto lead = make<TestSyncable>();
    lead->m_tempo = std::numeric_limits<double>::infinity();
    updater->setSyncLeadInSyncGroup(0, lead);
    EXPECT_NO_THROW(updater->updateSync(512, 48000.0f));
    EXPECT_EQ(group->lastBeat(), before);
}

TEST(SyncGroupTest, ChangesBetweenPeriodsArriveTogether)
{
    auto updater = make<SyncUpdater>();
    auto group = groupAt(*updater, 4);
    auto a = make<TestSyncable>();
    auto b = make<TestSyncable>();
    updater->updateSync(256, 44100.0f);
    updater->moveSyncFollowerToSyncGroup(4, a);
    updater->moveSyncFollowerToSyncGroup(4, b);
    EXPECT_EQ(group->handOver().state(), 1);
    updater->updateSync(256, 44100.0f);
    EXPECT_EQ(a->syncCalls, 1);
    EXPECT_EQ(b->syncCalls, 1);
}

// The audio side takes a published copy just as a control transaction starts to withdraw it:
// the transaction must then write into the other copy, never the one being read.
TEST(SyncGroupTest, CopyTakenDuringWithdrawalIsNeverWrittenAgain)
{
    auto updater = make<SyncUpdater>();
    auto group = groupAt(*updater, 6);
    auto a = make<TestSyncable>();
    auto b = make<TestSyncable>();
    updater->updateSync(256, 44100.0f);
    group->addSlave(a);
    ASSERT_EQ(group->handOver().state(), 1);
    group->handOver().setBeforeWithdrawHook(
        [](void* g) { static_cast<SyncGroup*>(g)->updateSync(256, 44100.0f); }, group.get());
    SyncGroup::SyncGroupData& written = group->handOver().begin();
    group->handOver().setBeforeWithdrawHook(nullptr, nullptr);
    EXPECT_NE(&written, &group->handOver().audioCopy());
    EXPECT_EQ(group->handOver().audioCopy().syncables.size(), 1u);
    written.syncables.push_back(b);
    group->handOver().markChanged();
    group->handOver().end();
    updater->updateSync(256, 44100.0f);
    EXPECT_EQ(b->syncCalls, 1);
    EXPECT_EQ(a->syncCalls, 2);
}

// Control threads change memberships at random while the audio thread runs every group; the
// audio side must only ever see well-formed copies, take no lock and allocate nothing.
TEST(SyncGroupTest, RandomisedControlAgainstAudioSeesNoTornCopy)
{
    auto updater = make<SyncUpdater>();
    std::vector<refptr<TestSyncable>> members;
    for (int i = 0; i < 6; ++i) {
        members.push_back(make<TestSyncable>());
    }
    std::vector<std::shared_ptr<SyncGroup>> groups;
    for (unsigned i = 0; i < SyncUpdater::kGroupCount; ++i) {
        groups.push_back(groupAt(*updater, i));
    }
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };
    std::atomic<int> periods { 0 };
#if VANTOR_REALTIME_CHECK
    testsupport::RealtimeCheck check;
#endif
    std::thread audio([&] {
        platform::realtime::ScopedMark mark;
        while (!stop.load()) {
            updater->updateSync(256, 44100.0f);
            for (const auto& group : groups) {
                if (!wellFormed(group->handOver().audioCopy())) {
                    ++torn;
                }
            }
            updater->postAudioSync(256);
            ++periods;
        }
    });
    std::vector<std::thread> controls;
    for (int t = 0; t < 2; ++t) {
        controls.emplace_back([&, t] {
            std::mt19937 random(1234 + t);
            for (int i = 0; i < 3000; ++i) {
                const unsigned group = random() % 4;
                refptr<Syncable> member = members[random() % members.size()];
                switch (random() % 4) {
                case 0:
                    updater->setSyncLeadInSyncGroup(group, member);
                    break;
                case 1:
                    updater->moveSyncFollowerToSyncGroup(group, member);
                    break;
                case 2:
                    updater->removeSlaveFromSyncGroup(group, member);
                    break;
                default:
                    updater->removeSyncLeadIfIsSyncLeadFromSyncGroup(group, member);
                    break;
                }
            }
        });
    }
    for (auto& c : controls) {
        c.join();
    }
    const int seen = periods.load();
    while (periods.load() < seen + 2) {
        std::this_thread::yield();
    }
    stop = true;
    audio.join();
#if VANTOR_REALTIME_CHECK
    check.expectNone("sync update on the audio thread");
#endif
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(periods.load(), 0);
}
