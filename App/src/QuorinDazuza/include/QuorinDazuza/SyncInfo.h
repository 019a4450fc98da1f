#pragma once

#include <vyx/refcounted.h>

#include <atomic>
#include <memory>

namespace vyx {

class SyncGroup;

// A tempo and beat record: a group's lead writes into it, its followers read it.
class SyncInfo
{
public:
    virtual ~SyncInfo();

    double getSignatureNominator() const { return m_signatureNominator; }
    double getSignatureDenominator() const { return m_signatureDenominator; }
    double getReferenceBeat() const { return m_referenceBeat; }
    double getBeatsPerMinute() const { return m_beatsPerMinute; }
    double getCurrentBeat() const { return _currentBeat; }
    double getBeatPhase() const { return _beatphase; }
    void setSignatureNominator(const double& value) { m_signatureNominator = value; }
    void setSignatureDenominator(const double& value) { m_signatureDenominator = value; }
    void setReferenceBeat(const double& value) { m_referenceBeat = value; }
    void setBeatsPerMinute(double value) { m_beatsPerMinute = value; }

    // A NaN or infinite beat is refused: the beat becomes 0, a critical line is logged and
    // std::runtime_error("beatphase broken: <value>") is thrown; the phase keeps its value.
    // Callers on the audio thread check the beat first (logging there is forbidden).
    void setCurrentBeat(const double& beat);
    // Phase within the bar, 0 up to the bar length; a broken bar length gives 0 and a log line.
    void updateBeatPhase();

private:
    double m_signatureDenominator = 4.0;
    double m_signatureNominator = 4.0;
    double m_referenceBeat = 0.0;
    double m_beatsPerMinute = 120.0;
    double _currentBeat = 0.0;
    double _beatphase = 0.0;
};

struct SyncDefinitions
{
    enum Mode : int32_t
    {
        BarSync = 0,
        BeatSync = 1,
        TempoSync = 2
    };
};

// Anything that can be a member of a sync group. A concrete syncable also derives from
// vyx::refcounted. The group calls sync/postAudioSync/requestSyncLeadInfo/resetPhaseTo on the
// audio thread.
class Syncable : public virtual Irefcounted
{
public:
    Syncable();
    ~Syncable() override;

    // Control side, under the group's lock.
    virtual void setParentGroup(std::weak_ptr<SyncGroup> group);
    // Set by the member (audio or control thread), read by the group on the audio thread.
    virtual void setSyncLeadPhaseStopped(bool stopped) { m_leadPhaseStopped.store(stopped, std::memory_order_relaxed); }
    virtual void setSyncMode(SyncDefinitions::Mode mode) { m_mode.store(mode, std::memory_order_relaxed); }
    virtual SyncDefinitions::Mode syncMode() const { return m_mode.load(std::memory_order_relaxed); }
    virtual double tempo() const = 0;
    virtual void sync(std::shared_ptr<SyncInfo> info, bool isLead, int frames) = 0;
    virtual void postAudioSync(std::shared_ptr<SyncInfo>, bool, int) { }
    virtual void requestSyncLeadInfo(std::shared_ptr<SyncInfo> info) = 0;
    virtual void resetPhaseTo(const double& beat) = 0;
    // Any thread, the audio thread included: asks the parent group, if it still exists, to move
    // its lead's phase to `beat` in its next update. Never locks.
    virtual void requestPhaseResetTo(const double& beat);

    bool syncLeadPhaseStopped() const { return m_leadPhaseStopped.load(std::memory_order_relaxed); }
    // The current parent group (tests and diagnostics); null when none or gone.
    std::shared_ptr<SyncGroup> parentGroup() const;

private:
    // The parent is replaced under the group's lock while the audio thread may read it: two
    // slots, the writer fills the one not published after waiting out readers that might
    // still be copying it.
    std::weak_ptr<SyncGroup> m_parent[2];
    std::atomic<int> m_parentIndex { 0 };
    mutable std::atomic<int> m_parentReaders { 0 };
    std::atomic<SyncDefinitions::Mode> m_mode { SyncDefinitions::BarSync };
    std::atomic<bool> m_leadPhaseStopped { true };
};

} // namespace vyx
