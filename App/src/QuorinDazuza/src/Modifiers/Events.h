#pragma once

// Every event class that travels through a deck's EventManager. Fields a handler fills in are read
// by the idle handlers of the same event; the poster never reads them.

#include "Modifiers/BeatGridAccess.h"
#include "Modifiers/ElastiqueUtils.h"
#include "Modifiers/EventManager.h"
#include "Modifiers/LoopRegion.h"

#include "QuorinDazuza/SyncInfo.h"

#include <memory>
#include <optional>
#include <vector>

class BeatAudioReaderBase;

namespace StackEvents {
class DeckIndexAspect
{
public:
    DeckIndexAspect() = default;
    explicit DeckIndexAspect(unsigned v)
        : value(v)
    { }
    virtual ~DeckIndexAspect() = default;
    unsigned value = 0;
};

// Executed by the deck on load; the handler puts the grid it replaced into the event so that the
// idle side releases it.
class Start : public Event
{
public:
    vyx::refptr<BeatGrid> beatGrid;
    std::shared_ptr<BeatAudioReaderBase> reader;
    // Filled by the handler so the idle side releases them: the new reader's previous grid, the
    // grid and the reader the stack held before.
    vyx::refptr<BeatGrid> replacedGrid;
    vyx::refptr<BeatGrid> replacedStackGrid;
    std::shared_ptr<BeatAudioReaderBase> replacedReader;
};
class Stop : public Event
{ };
class Jump : public Event
{ };
class BeatChanged : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
class ReachedEndEvent : public Event
{ };
class SetDeckIndex : public Event, public DeckIndexAspect
{
public:
    using DeckIndexAspect::DeckIndexAspect;
};
class StartListeningToOtherDeck : public Event, public DeckIndexAspect
{
public:
    using DeckIndexAspect::DeckIndexAspect;
};
class StopListeningToOtherDeck : public Event, public DeckIndexAspect
{
public:
    using DeckIndexAspect::DeckIndexAspect;
};
} // namespace StackEvents

namespace PlaybackEvents {
class Play : public AcceptableEvent
{
public:
    explicit Play(bool f = false)
        : force(f)
    { }
    bool force;
};
class Stop : public AcceptableEvent
{ };
class StopImmediately : public AcceptableEvent
{ };
class PlayStateChanged : public Event
{
public:
    explicit PlayStateChanged(bool p = false)
        : playing(p)
    { }
    bool playing;
};
class DirectionChange : public Event
{
public:
    explicit DirectionChange(vyxDj::PlayDirection d = vyxDj::Forward, bool b = false)
        : direction(d)
        , bleep(b)
    { }
    vyxDj::PlayDirection direction;
    bool bleep;
};
class PlaybackTempoChange : public Event
{
public:
    explicit PlaybackTempoChange(double t = 120.0, double o = 120.0)
        : tempo(t)
        , originalTempo(o)
    { }
    double tempo;
    double originalTempo;
};
class TempoCorrection : public Event
{
public:
    explicit TempoCorrection(double f = 1.0)
        : factor(f)
    { }
    double factor;
};
} // namespace PlaybackEvents

namespace LoopEvents {
class LoopAspect
{
public:
    LoopAspect() = default;
    explicit LoopAspect(const vyxDj::LoopRegion& l)
        : loop(l)
    { }
    virtual ~LoopAspect() = default;
    vyxDj::LoopRegion loop;
};
class IndexAspect : public TemplateAspect<int>
{
    using TemplateAspect::TemplateAspect;
};
class FromStartAspect : public TemplateAspect<bool>
{
    using TemplateAspect::TemplateAspect;
};
class JumpAspect : public TemplateAspect<bool>
{
    using TemplateAspect::TemplateAspect;
};
class SmartModeAspect : public TemplateAspect<bool>
{
    using TemplateAspect::TemplateAspect;
};
class SavedLoopsAspect
{
public:
    virtual ~SavedLoopsAspect() = default;
    std::vector<vyxDj::LoopRegion> savedLoops;
};

class CreateLoopAt : public Event, public LoopAspect, public JumpAspect
{ };
class CreateAutoLoop : public AcceptableEvent, public LoopAspect, public IndexAspect, public FromStartAspect
{ };
class ChangeAutoLoop : public Event, public LoopAspect, public JumpAspect
{ };
class ChangeAutoLoopLength : public AcceptableEvent, public LoopAspect, public IndexAspect, public FromStartAspect
{ };
class ChangeAutoLoopLengthDeferred : public AcceptableEvent,
                                     public LoopAspect,
                                     public IndexAspect,
                                     public FromStartAspect
{ };
class HalveLoop : public AcceptableEvent, public LoopAspect
{ };
class DoubleLoop : public AcceptableEvent, public LoopAspect
{ };
class HalveAutoLoop : public AcceptableEvent, public LoopAspect
{ };
class DoubleAutoLoop : public AcceptableEvent, public LoopAspect
{ };
class HalveLoopDeferred : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class HalveAutoLoopDeferred : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class SetLoopIn : public AcceptableEvent, public LoopAspect
{ };
class SetLoopOut : public AcceptableEvent, public LoopAspect, public SmartModeAspect
{ };
class ShiftLeft : public AcceptableEvent, public LoopAspect
{ };
class ShiftRight : public AcceptableEvent, public LoopAspect
{ };
class Reloop : public AcceptableEvent, public LoopAspect
{ };
class Disable : public AcceptableEvent, public LoopAspect
{ };
class Delete : public Event, public LoopAspect
{ };
class EnableClosest : public AcceptableEvent, public LoopAspect, public SavedLoopsAspect
{ };
class ActiveChangedEvent : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class LoopChanged : public Event, public LoopAspect
{
public:
    using LoopAspect::LoopAspect;
};
class Enable : public AcceptableEvent, public LoopAspect
{ };
class DeleteLoopOut : public AcceptableEvent, public LoopAspect
{ };
} // namespace LoopEvents

namespace LoopRollEvents {
class DividerChange : public AcceptableEvent
{
public:
    int divider = 0;
    double start = 0.0;
    double end = 0.0;
    bool active = false;
};
class ActiveChanged : public Event
{
public:
    explicit ActiveChanged(bool a = false)
        : active(a)
    { }
    bool active;
};
} // namespace LoopRollEvents

namespace CueEvents {
class RequestCue : public Event
{
public:
    double beat = 0.0;
};
class TriggerCue : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
class PlayStutter : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
class ReleaseCue : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
class RequestQuickCue : public Event
{
public:
    int index = 0;
    double beat = 0.0;
};
class TriggerQuickCue : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
class ReleaseQuickCue : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
class StateChanged : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace CueEvents

namespace SlicerEvents {
class Activate : public AcceptableEvent
{ };
class Deactivate : public Event
{ };
class PlaySlice : public TemplateEvent<unsigned>
{
    using TemplateEvent::TemplateEvent;
};
class StopSlicing : public Event
{ };
class Halve : public Event
{ };
class Double : public Event
{ };
class Fixed : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class ForceToFixed : public Event
{ };
class ActiveSliceChanged : public TemplateEvent<unsigned>
{
    using TemplateEvent::TemplateEvent;
};
class ActiveSliceLoopChanged : public Event, public LoopEvents::LoopAspect
{ };
class LoopChanged : public Event, public LoopEvents::LoopAspect
{ };
} // namespace SlicerEvents

namespace SlipModeEvents {
class ActiveChangeEvent : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class InActionChanged : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class BeatChanged : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
class LoopJumpEvent : public Event
{
public:
    double distance = 0.0;
    double slipPosition = 0.0;
};
class OffsetSlipModePosition : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
class SlipModeEnd : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class SlipModePause : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace SlipModeEvents

namespace SyncEvents {
class SyncInfoAspect : public TemplateAspect<std::shared_ptr<vyx::SyncInfo>>
{
    using TemplateAspect::TemplateAspect;
};
class SyncModeAspect : public TemplateAspect<vyx::SyncDefinitions::Mode>
{
    using TemplateAspect::TemplateAspect;
};
class NumSamplesAspect : public TemplateAspect<unsigned>
{
    using TemplateAspect::TemplateAspect;
};
class TempoAspect : public TemplateAspect<double>
{
    using TemplateAspect::TemplateAspect;
};
class PhaseAspect : public TemplateAspect<double>
{
    using TemplateAspect::TemplateAspect;
};
class SyncLeadPhaseStoppedAspect : public TemplateAspect<bool>
{
    using TemplateAspect::TemplateAspect;
};
class AnyOtherDeckSyncedAspect : public TemplateAspect<bool>
{
    using TemplateAspect::TemplateAspect;
};
class CanHaveFollowersAspect : public TemplateAspect<bool>
{
    using TemplateAspect::TemplateAspect;
};

class SyncAsLead : public Event, public TempoAspect, public NumSamplesAspect
{ };
class SyncAsFollower : public Event, public SyncInfoAspect, public SyncModeAspect, public NumSamplesAspect
{ };
class RequestSyncLeadInfo : public Event, public SyncInfoAspect, public SyncLeadPhaseStoppedAspect
{ };
class ResetPhaseTo : public Event, public PhaseAspect
{ };
class RequestPhaseReset : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
class ResetSyncLeadPhase : public Event
{ };
class RequestSwitchToTempoSync : public Event
{ };
class TransportRunningChanged : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class DeckIsSynced : public Event, public TemplateAspect<std::optional<vyx::SyncDefinitions::Mode>>
{ };
class SyncModeOnActivationChanged : public Event, public SyncModeAspect
{ };
class CanHaveSyncFollowers : public Event, public CanHaveFollowersAspect
{ };
class AnyOtherSyncedDeckPlaying : public Event, public AnyOtherDeckSyncedAspect
{ };
class AnyOtherDeviceSyncedAndPlayingChanged : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class GlobalTempoLock : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class LeadDeckPlaying : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class PhaseResetToNextPlaybackPosition : public Event
{ };
class TempoSyncAccepted : public Event
{ };
class TempoSyncDiscarded : public Event
{ };
class DeferredSyncEnable : public Event
{ };
class RequestDisableSyncLead : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class UpdateSyncInfo : public Event
{ };
} // namespace SyncEvents

namespace TimeStretchingEvents {
class BeatPositionAspect
{
public:
    explicit BeatPositionAspect(double b = 0.0)
        : beat(b)
    { }
    virtual ~BeatPositionAspect() = default;
    double beat;
};
class PrebufferPurposeAspect
{
public:
    explicit PrebufferPurposeAspect(ElastiqueUtils::PreBufferPurpose p = ElastiqueUtils::CuePoint)
        : purpose(p)
    { }
    virtual ~PrebufferPurposeAspect() = default;
    ElastiqueUtils::PreBufferPurpose purpose;
};
class KeyLockActiveAspect
{
public:
    explicit KeyLockActiveAspect(bool v = false)
        : value(v)
    { }
    virtual ~KeyLockActiveAspect() = default;
    bool value;
};

class KeyLockActive : public Event, public KeyLockActiveAspect
{
public:
    using KeyLockActiveAspect::KeyLockActiveAspect;
};
class PitchChanged : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
class BelowSpeedThresholdChanged : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class CreatePreBufferAt : public Event, public BeatPositionAspect, public PrebufferPurposeAspect
{
public:
    CreatePreBufferAt(double beat, ElastiqueUtils::PreBufferPurpose purpose)
        : BeatPositionAspect(beat)
        , PrebufferPurposeAspect(purpose)
    { }
};
class KeySync : public Event
{
public:
    int first = 0;
    int second = 0;
};
} // namespace TimeStretchingEvents

namespace ScratchEvents {
class Start : public Event
{ };
class Stop : public Event
{ };
class StartMovePaused : public Event
{ };
class StopMovePaused : public Event
{ };
class RampUpStart : public Event
{ };
class RampUpStop : public Event
{ };
class RampDownStart : public Event
{ };
class RampDownStop : public Event
{ };
class DirectionChange : public Event
{
public:
    explicit DirectionChange(int d = 0)
        : direction(d)
    { }
    int direction; // 1 = backward
};
} // namespace ScratchEvents

namespace SeekEvents {
class ForwardStart : public Event
{ };
class ForwardStop : public Event
{ };
class BackwardStart : public Event
{ };
class BackwardStop : public Event
{ };
class SeekStart : public Event
{ };
class SeekStop : public Event
{ };
} // namespace SeekEvents

namespace NudgeEvents {
class Start : public Event
{ };
class Stop : public Event
{ };
class Nudge : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace NudgeEvents

namespace RampDownEvents {
class ChangeRampTime : public Event
{
public:
    explicit ChangeRampTime(double t = 0.0)
        : rampTime(t)
    { }
    double rampTime; // seconds; 0 means no ramp
};
class InRampDown : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace RampDownEvents

namespace MuteFadeOutEvents {
class Stop : public Event
{ };
} // namespace MuteFadeOutEvents

namespace BeatGridEvents {
class PlaybackTempoAspect
{
public:
    virtual ~PlaybackTempoAspect() = default;
    double playbackTempo = 120.0;
};
class BeatGridAspect
{
public:
    virtual ~BeatGridAspect() = default;
    vyx::refptr<BeatGrid> beatGrid;
    vyx::refptr<BeatGrid> previousBeatGrid;
    vyx::refptr<BeatGrid> replacedBeatGrid; // released on the idle side with the event
};
class OptionsAspect
{
public:
    enum : unsigned
    {
        Edited = 1u << 0,
        FromTrackLoad = 1u << 1
    };
    virtual ~OptionsAspect() = default;
    unsigned options = 0;
};
class OriginalTempoAspect
{
public:
    explicit OriginalTempoAspect(double t = 120.0)
        : originalTempo(t)
    { }
    virtual ~OriginalTempoAspect() = default;
    double originalTempo;
};

class BeatGridUpdated : public Event,
                        public PlaybackTempoAspect,
                        public BeatGridAspect,
                        public OptionsAspect,
                        public StackEvents::DeckIndexAspect
{
public:
    double speedFactor = 1.0;
};
class InsertAnchorAtPlayPosition : public AcceptableEvent
{
public:
    double value = 0.0;
};
class DeleteAnchorAtPlayPosition : public AcceptableEvent
{
public:
    double value = 0.0;
};
class Analyzed : public Event
{ };
class OriginalTempoChanged : public Event, public OriginalTempoAspect
{
public:
    using OriginalTempoAspect::OriginalTempoAspect;
};
} // namespace BeatGridEvents

namespace JumpEvents {
class Jump : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
class JumpByBeats : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace JumpEvents

namespace InstantDoubleEvents {
class Jump : public TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace InstantDoubleEvents

// The motorised platter's own manager carries these; the deck's manager gets MotorStateChangeEvent too.
class MotorStateChangeEvent : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class HighNudgeThresholdEvent : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class LayerActiveChangeEvent : public TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
class PlayStateChangeEvent : public TemplateEvent<int>
{
    using TemplateEvent::TemplateEvent;
};
