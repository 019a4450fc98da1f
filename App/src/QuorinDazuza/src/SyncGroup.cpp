#include "QuorinDazuza/SyncGroup.h"

#include <cmath>

namespace vyx {

template<class Data> Data& HandOver<Data>::begin()
{
    m_lock.lock();
    if (m_depth.load() == 0) {
        int32_t state = m_state.load();
        if (state == 1) {
            if (m_beforeWithdraw) {
                m_beforeWithdraw(m_beforeWithdrawContext);
            }
            if (m_state.compare_exchange_strong(state, 0)) {
                // Withdrawn before the audio side took it: extend it and publish again.
                m_changed = true;
            }
            // A failed exchange means the audio side took it meanwhile: `state` is now 2.
        }
        if (state == 2) {
            m_state.compare_exchange_strong(state, 0);
            // The audio side reads the copy published last, the write copy: continue on a copy
            // of it in the other slot.
            const uint8_t other = static_cast<uint8_t>(1 - m_writeIndex);
            m_copies[other] = m_copies[m_writeIndex];
            m_writeIndex = other;
        }
    }
    m_depth.fetch_add(1);
    return m_copies[m_writeIndex];
}

template<class Data> void HandOver<Data>::end()
{
    if (m_depth.fetch_sub(1) == 1 && m_changed) {
        m_changed = false;
        int32_t expected = 0;
        m_state.compare_exchange_strong(expected, 1);
    }
    m_lock.unlock();
}

template<class Data> Data& HandOver<Data>::acquire()
{
    int32_t expected = 1;
    if (m_state.compare_exchange_strong(expected, 2)) {
        m_audioIndex = static_cast<uint8_t>(1 - m_audioIndex);
    }
    return m_copies[m_audioIndex];
}

template class HandOver<SyncGroup::SyncGroupData>;
template class HandOver<SyncUpdater::Groups>;

std::shared_ptr<SyncGroup> SyncGroup::create()
{
    std::shared_ptr<SyncGroup> group(new SyncGroup());
    return group;
}

SyncGroup::SyncGroup()
{
    Transaction<SyncGroupData> transaction(m_handOver);
    transaction.data().syncInfo = std::make_shared<SyncInfo>();
    // Both copies share the one sync information.
}

SyncGroup::~SyncGroup() = default;

void SyncGroup::unifySyncables(std::list<refptr<Syncable>>& list)
{
    list.sort([](const refptr<Syncable>& a, const refptr<Syncable>& b) { return a.get() < b.get(); });
    list.unique();
}

void SyncGroup::removeDuplicatesFromListAndMoveMasterToFront(SyncGroupData& data)
{
    unifySyncables(data.syncables);
    if (data.lead) {
        for (auto it = data.syncables.begin(); it != data.syncables.end(); ++it) {
            if (*it == data.lead) {
                data.syncables.erase(it);
                break;
            }
        }
        data.syncables.push_front(data.lead);
    }
}

bool SyncGroup::isSlaveInGroup(const refptr<Syncable>& syncable, const SyncGroupData& data)
{
    for (const refptr<Syncable>& member : data.syncables) {
        if (member == syncable) {
            return true;
        }
    }
    return false;
}

void SyncGroup::setMaster(refptr<Syncable> syncable)
{
    Transaction<SyncGroupData> transaction(m_handOver);
    SyncGroupData& data = transaction.data();
    data.lead = syncable;
    syncable->setParentGroup(weak_from_this());
    m_hasLead.store(1);
    removeDuplicatesFromListAndMoveMasterToFront(data);
}

void SyncGroup::addSlave(refptr<Syncable> syncable)
{
    Transaction<SyncGroupData> transaction(m_handOver);
    SyncGroupData& data = transaction.data();
    if (!isSlaveInGroup(syncable, data)) {
        data.syncables.push_back(syncable);
        syncable->setParentGroup(weak_from_this());
        removeDuplicatesFromListAndMoveMasterToFront(data);
    } else {
        // Already a member (a lead moved into its own group as follower stays its lead): the
        // removals before this call may have cleared its parent, which must be this group.
        syncable->setParentGroup(weak_from_this());
    }
}

void SyncGroup::removeSlave(refptr<Syncable> syncable)
{
    Transaction<SyncGroupData> transaction(m_handOver);
    SyncGroupData& data = transaction.data();
    data.syncables.remove(syncable);
    // The lead is put back in front and stays the lead, so it keeps this group as its parent:
    // otherwise its phase-reset requests would be dropped until setMaster runs again.
    if (data.lead != syncable) {
        syncable->setParentGroup(std::weak_ptr<SyncGroup>());
    }
    removeDuplicatesFromListAndMoveMasterToFront(data);
}

void SyncGroup::removeMasterIfIsMaster(refptr<Syncable> syncable)
{
    Transaction<SyncGroupData> transaction(m_handOver);
    SyncGroupData& data = transaction.data();
    if (data.lead && data.lead == syncable) {
        syncable->setParentGroup(std::weak_ptr<SyncGroup>());
        data.lead = nullptr;
        m_hasLead.store(0);
        removeDuplicatesFromListAndMoveMasterToFront(data);
    }
}

int SyncGroup::numberOfSlaves()
{
    Transaction<SyncGroupData> transaction(m_handOver);
    return static_cast<int>(transaction.data().syncables.size());
}

bool SyncGroup::hasSyncables()
{
    bool notEmpty;
    {
        Transaction<SyncGroupData> transaction(m_handOver);
        notEmpty = !transaction.data().syncables.empty();
    }
    return notEmpty || m_hasLead.load() != 0;
}

void SyncGroup::requestPhaseResetTo(double beat)
{
    m_phaseResetTarget.store(beat);
    m_phaseResetRequested.store(true);
}

void SyncGroup::processMasterAndDrivePhaseIfNeeded(SyncGroupData& data, int frames, float sampleRate)
{
    SyncInfo& info = *data.syncInfo;
    // The step uses the tempo the lead has just written. A zero rate or a broken tempo gives no
    // usable beat: the clock then stays where it is rather than throwing on the audio thread.
    auto advance = [&] {
        const double beatsPerFrame = info.getBeatsPerMinute() / (static_cast<double>(sampleRate) * 60.0);
        const double next = std::fma(static_cast<double>(frames), beatsPerFrame, m_lastBeat);
        if (std::isfinite(next)) {
            info.setCurrentBeat(next);
        }
    };
    if (data.lead) {
        data.lead->requestSyncLeadInfo(data.syncInfo);
        if (data.lead->syncLeadPhaseStopped()) {
            advance();
        }
        if (m_phaseResetRequested.load()) {
            const double target = m_phaseResetTarget.load();
            data.lead->resetPhaseTo(target);
            m_phaseResetRequested.store(false);
        }
    } else {
        advance();
    }
    m_lastBeat = info.getCurrentBeat();
}

void SyncGroup::updateSync(int frames, float sampleRate)
{
    SyncGroupData& data = m_handOver.acquire();
    processMasterAndDrivePhaseIfNeeded(data, frames, sampleRate);
    for (const refptr<Syncable>& member : data.syncables) {
        member->sync(data.syncInfo, member == data.lead, frames);
    }
}

void SyncGroup::updatePostAudioSync(int frames)
{
    SyncGroupData& data = m_handOver.acquire();
    for (const refptr<Syncable>& member : data.syncables) {
        member->postAudioSync(data.syncInfo, member == data.lead, frames);
    }
}

void SyncGroup::resetMasterPhaseTo(double beat)
{
    SyncGroupData& data = m_handOver.acquire();
    if (data.lead) {
        data.lead->resetPhaseTo(beat);
    }
}

SyncUpdater::SyncUpdater()
{
    Transaction<Groups> transaction(m_handOver);
    for (unsigned i = 0; i < kGroupCount; ++i) {
        transaction.data().push_back(SyncGroup::create());
    }
}

SyncUpdater::~SyncUpdater() = default;

void SyncUpdater::setSyncLeadInSyncGroup(unsigned index, refptr<Syncable> syncable)
{
    Transaction<Groups> transaction(m_handOver);
    Groups& groups = transaction.data();
    for (const auto& group : groups) {
        group->removeMasterIfIsMaster(syncable);
        group->removeSlave(syncable);
    }
    groups[index]->setMaster(syncable);
    groups[index]->addSlave(syncable);
}

void SyncUpdater::moveSyncFollowerToSyncGroup(unsigned index, refptr<Syncable> syncable)
{
    Transaction<Groups> transaction(m_handOver);
    Groups& groups = transaction.data();
    for (unsigned i = 0; i < groups.size(); ++i) {
        if (i != index) {
            groups[i]->removeMasterIfIsMaster(syncable);
        }
        groups[i]->removeSlave(syncable);
    }
    groups[index]->addSlave(syncable);
}

void SyncUpdater::removeSlaveFromSyncGroup(unsigned index, refptr<Syncable> syncable)
{
    Transaction<Groups> transaction(m_handOver);
    transaction.data()[index]->removeSlave(syncable);
}

void SyncUpdater::removeSyncLeadIfIsSyncLeadFromSyncGroup(unsigned index, refptr<Syncable> syncable)
{
    Transaction<Groups> transaction(m_handOver);
    transaction.data()[index]->removeMasterIfIsMaster(syncable);
}

std::shared_ptr<SyncGroup> SyncUpdater::getSyncGroupAtIndexAndLock(unsigned index)
{
    return m_handOver.begin()[index];
}

void SyncUpdater::unlockSyncGroups()
{
    m_handOver.markChanged();
    m_handOver.end();
}

void SyncUpdater::updateSyncInSyncGroups(const Groups& groups, int frames, float sampleRate)
{
    for (const auto& group : groups) {
        group->updateSync(frames, sampleRate);
    }
}

void SyncUpdater::updatePostAudioSyncInSyncGroups(const Groups& groups, int frames)
{
    for (const auto& group : groups) {
        group->updatePostAudioSync(frames);
    }
}

void SyncUpdater::updateSync(int frames, float sampleRate)
{
    updateSyncInSyncGroups(m_handOver.acquire(), frames, sampleRate);
}

void SyncUpdater::postAudioSync(int frames)
{
    updatePostAudioSyncInSyncGroups(m_handOver.acquire(), frames);
}

} // namespace vyx
