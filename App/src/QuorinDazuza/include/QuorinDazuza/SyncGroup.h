#pragma once

#include "QuorinDazuza/SyncInfo.h"

#include <QRecursiveMutex>

#include <atomic>
#include <list>
#include <memory>
#include <vector>

namespace vyx {

// Two copies of a state handed from control threads to the audio thread: control transactions
// change the write copy under a recursive lock and publish it (state 0 -> 1); the audio side
// switches to a published copy at the start of its next call (1 -> 2) and never locks. A copy
// published but not yet taken is withdrawn (1 -> 0) and extended by the next transaction, so
// quick changes arrive together.
template<class Data> class HandOver
{
public:
    static_assert(std::atomic<int32_t>::is_always_lock_free, "hand-over state must be lock-free");

    // Control side: opens a transaction (recursive). Returns the write copy.
    Data& begin();
    // Control side: closes it; the outermost close publishes when something changed.
    void end();
    void markChanged() { m_changed = true; }
    Data& writeCopy() { return m_copies[m_writeIndex]; }
    // Audio side.
    Data& acquire();
    // The audio index's copy without switching (audio side only).
    Data& audioCopy() { return m_copies[m_audioIndex]; }
    int32_t state() const { return m_state.load(); }
    // Tests: runs between reading a published state and withdrawing it, where the audio side
    // may take the copy.
    void setBeforeWithdrawHook(void (*hook)(void*), void* context)
    {
        m_beforeWithdraw = hook;
        m_beforeWithdrawContext = context;
    }

private:
    QRecursiveMutex m_lock;
    std::atomic<int32_t> m_state { 0 };
    std::atomic<int32_t> m_depth { 0 };
    Data m_copies[2];
    uint8_t m_audioIndex = 1;
    uint8_t m_writeIndex = 0;
    bool m_changed = false;
    void (*m_beforeWithdraw)(void*) = nullptr;
    void* m_beforeWithdrawContext = nullptr;
};

// One transaction for the length of a scope.
template<class Data> class Transaction
{
public:
    explicit Transaction(HandOver<Data>& handOver)
        : m_handOver(handOver)
        , m_data(handOver.begin())
    { }
    ~Transaction()
    {
        m_handOver.markChanged();
        m_handOver.end();
    }
    Data& data() { return m_data; }

private:
    HandOver<Data>& m_handOver;
    Data& m_data;
};

// A lead (optional) and its followers. Every period the group takes the lead's clock, or runs
// its own while there is no lead or the lead's phase is stopped, and hands it to every member.
class SyncGroup : public std::enable_shared_from_this<SyncGroup>
{
public:
    struct SyncGroupData
    {
        std::shared_ptr<SyncInfo> syncInfo;
        refptr<Syncable> lead;
        // The lead first, then the followers by ascending address, no member twice.
        std::list<refptr<Syncable>> syncables;
    };

    // Use create(): the group publishes its first copy and needs a shared_ptr to itself.
    static std::shared_ptr<SyncGroup> create();
    virtual ~SyncGroup();

    // Control side: each call is one transaction.
    void setMaster(refptr<Syncable> syncable);
    void addSlave(refptr<Syncable> syncable);
    void removeSlave(refptr<Syncable> syncable);
    void removeMasterIfIsMaster(refptr<Syncable> syncable);
    int numberOfSlaves();
    bool hasSyncables();

    // Audio side.
    void updateSync(int frames, float sampleRate);
    void updatePostAudioSync(int frames);
    void resetMasterPhaseTo(double beat);
    // Any thread: the target is stored before the request is raised.
    void requestPhaseResetTo(double beat);

    static void removeDuplicatesFromListAndMoveMasterToFront(SyncGroupData& data);
    static void unifySyncables(std::list<refptr<Syncable>>& list);
    static bool isSlaveInGroup(const refptr<Syncable>& syncable, const SyncGroupData& data);
    void processMasterAndDrivePhaseIfNeeded(SyncGroupData& data, int frames, float sampleRate);

    // Audio side only: the group clock after the last update.
    double lastBeat() const { return m_lastBeat; }
    HandOver<SyncGroupData>& handOver() { return m_handOver; }

private:
    SyncGroup();

    static_assert(std::atomic<double>::is_always_lock_free, "the phase-reset target must be lock-free");

    HandOver<SyncGroupData> m_handOver;
    std::atomic<int32_t> m_hasLead { 0 };
    std::atomic<bool> m_phaseResetRequested { false };
    std::atomic<double> m_phaseResetTarget { 0.0 };
    double m_lastBeat = 0.0;
};

// Sixteen sync groups (0 the global group, d + 1 deck d's own) and every membership change the
// control side asks for; runs all groups once per period on the audio thread.
class SyncUpdater : public refcounted
{
public:
    static constexpr unsigned kGroupCount = 16;
    using Groups = std::vector<std::shared_ptr<SyncGroup>>;

    SyncUpdater();
    ~SyncUpdater() override;

    // Control side.
    void setSyncLeadInSyncGroup(unsigned index, refptr<Syncable> syncable);
    void moveSyncFollowerToSyncGroup(unsigned index, refptr<Syncable> syncable);
    void removeSlaveFromSyncGroup(unsigned index, refptr<Syncable> syncable);
    void removeSyncLeadIfIsSyncLeadFromSyncGroup(unsigned index, refptr<Syncable> syncable);
    // Opens an updater transaction and leaves it open until unlockSyncGroups().
    std::shared_ptr<SyncGroup> getSyncGroupAtIndexAndLock(unsigned index);
    void unlockSyncGroups();

    // Audio side.
    void updateSync(int frames, float sampleRate);
    void postAudioSync(int frames);
    static void updateSyncInSyncGroups(const Groups& groups, int frames, float sampleRate);
    static void updatePostAudioSyncInSyncGroups(const Groups& groups, int frames);

private:
    HandOver<Groups> m_handOver;
};

} // namespace vyx
