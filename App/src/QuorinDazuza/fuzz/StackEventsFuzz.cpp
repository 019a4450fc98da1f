// A deck's stack under arbitrary event sequences, grids and positions: nothing may crash, throw or
// leave the play position at a value that is not a finite number.
#include "Modifiers/PositionModifierStack.h"
#include "Modifiers/ScratchModifier.h"

#include "DeckTestSupport.h"
#include "FuzzInput.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using Input = FuzzInput;

vyx::refptr<BeatGrid> arbitraryGrid(Input& in)
{
    std::vector<BeatAnchor> anchors;
    const int n = in.byte() % 5;
    for (int i = 0; i < n; ++i)
        // Beat indices stay small: the grid library's own checks are fuzzed with its own target.
        anchors.emplace_back(
            in.number(), static_cast<uint32_t>(in.byte()), static_cast<int64_t>(static_cast<int8_t>(in.byte())) * 4);
    return vyx::refptr<BeatGrid>(new BeatGrid(44100.0, 44100.0 * 4, std::move(anchors), in.number() / 1e3));
}

// Ramps, the hands (seek, platter), the slicer, cues and grid changes.
void postHandsEvent(decktest::DeckDriver& deck, Input& in)
{
    switch (in.byte() % 18) {
    case 0:
        deck.post(new RampDownEvents::ChangeRampTime(in.number()));
        break;
    case 1:
        deck.post(in.byte() & 1 ? static_cast<Event*>(new ScratchEvents::RampDownStart) : new ScratchEvents::RampDownStop);
        break;
    case 2:
        deck.post(in.byte() & 1 ? static_cast<Event*>(new SeekEvents::ForwardStart) : new SeekEvents::ForwardStop);
        break;
    case 3:
        deck.post(in.byte() & 1 ? static_cast<Event*>(new SeekEvents::BackwardStart) : new SeekEvents::BackwardStop);
        break;
    case 4: {
        // Steps for the platter, kept alive by the driver until the next ones.
        static double steps[8];
        for (double& step : steps)
            step = in.number();
        deck.stack->scratchModifier()->setScratchAngleData(steps, in.byte() % 9);
        break;
    }
    case 5:
        deck.post(in.byte() & 1 ? static_cast<Event*>(new ScratchEvents::StartMovePaused)
                                : new ScratchEvents::StopMovePaused);
        break;
    case 6:
        deck.post(in.byte() & 1 ? static_cast<Event*>(new SlicerEvents::Activate) : new SlicerEvents::Deactivate);
        break;
    case 7:
        deck.post(new SlicerEvents::PlaySlice(in.byte() % 10));
        break;
    case 8:
        deck.post(new SlicerEvents::StopSlicing);
        break;
    case 9:
        deck.post(in.byte() & 1 ? static_cast<Event*>(new SlicerEvents::Halve) : new SlicerEvents::Double);
        break;
    case 10:
        deck.post(new SlicerEvents::Fixed(in.byte() & 1));
        break;
    case 11:
        deck.post(new CueEvents::TriggerCue(in.number()));
        break;
    case 12:
        deck.post(new CueEvents::PlayStutter(in.number()));
        break;
    case 13:
        deck.post(new CueEvents::TriggerQuickCue(in.number()));
        break;
    case 14:
        deck.post(new CueEvents::ReleaseQuickCue(in.number()));
        break;
    case 15:
        deck.post(in.byte() & 1 ? static_cast<Event*>(new CueEvents::RequestCue) : new CueEvents::RequestQuickCue);
        break;
    case 16: {
        auto* event = new BeatGridEvents::BeatGridUpdated;
        event->beatGrid = arbitraryGrid(in);
        event->StackEvents::DeckIndexAspect::value = in.byte() % 3;
        event->options = in.byte() & 3;
        event->speedFactor = in.number();
        deck.post(event);
        break;
    }
    default:
        deck.post(new StackEvents::SetDeckIndex(in.byte() % 3));
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static decktest::MemoryProvider provider(decktest::sine(440.0, 44100.0, 4.0), 44100.0);
    Input in { data, size };
    // The first byte picks the slip-mode variant and the roll grid (a quarter beat or one beat).
    const uint8_t setup = in.byte();
    decktest::DeckDriver deck(44100.0, setup & 1, setup & 2 ? 8.0 : 2.0);
    std::vector<float> out(2 * 64);
    while (in.size > 0) {
        switch (in.byte() % 42) {
        case 0:
            deck.load(provider, arbitraryGrid(in), in.byte() & 1)->setMuted(false);
            break;
        case 1:
            deck.unload();
            break;
        case 2:
            deck.post(new PlaybackEvents::Play(in.byte() & 1));
            break;
        case 3:
            deck.post(new PlaybackEvents::Stop);
            break;
        case 4:
            deck.post(new PlaybackEvents::StopImmediately);
            break;
        case 5:
            deck.post(new JumpEvents::Jump(in.number()));
            break;
        case 6:
            deck.post(new JumpEvents::JumpByBeats(in.number()));
            break;
        case 7:
            deck.post(new PlaybackEvents::PlaybackTempoChange(in.number()));
            break;
        case 8:
            deck.post(new NudgeEvents::Nudge(in.number()));
            break;
        case 9:
            deck.post(new PlaybackEvents::DirectionChange(in.byte() & 1 ? vyxDj::Reverse : vyxDj::Forward));
            break;
        case 10:
            deck.post(in.byte() & 1 ? static_cast<Event*>(new ScratchEvents::Start) : new ScratchEvents::Stop);
            break;
        case 11:
            deck.post(new TimeStretchingEvents::KeyLockActive(in.byte() & 1));
            break;
        case 12:
            deck.post(new TimeStretchingEvents::PitchChanged(in.number()));
            break;
        case 13: {
            vyxDj::LoopRegion loop(in.number(), in.number());
            loop.setActive(in.byte() & 1, in.number(), vyxDj::Forward);
            deck.post(new LoopEvents::LoopChanged(loop));
            break;
        }
        case 14:
            deck.post(new PlaybackEvents::PlayStateChanged(in.byte() & 1));
            break;
        case 15:
            deck.post(new PlaybackEvents::TempoCorrection(in.number()));
            break;
        case 16:
            deck.post(new BeatGridEvents::OriginalTempoChanged(in.number()));
            break;
        case 17:
            deck.idle();
            break;
        case 18:
            deck.post(new SlipModeEvents::ActiveChangeEvent(in.byte() & 1));
            break;
        case 19: {
            // Sizes come from the deck's controls; the grid flag from analysis.
            PositionModifierStack& stack = *deck.stack;
            stack.beatQuantizer().setThirtysecondToQuantizeTo(static_cast<int8_t>(in.byte()));
            stack.beatQuantizer().setAnalyzed(in.byte() & 1);
            break;
        }
        case 20: {
            auto* event = new LoopEvents::SetLoopIn;
            if (in.byte() & 1)
                event->loop.setStart(in.number());
            deck.post(event);
            break;
        }
        case 21: {
            auto* event = new LoopEvents::SetLoopOut;
            event->SmartModeAspect::value = in.byte() & 1;
            deck.post(event);
            break;
        }
        case 22: {
            auto* event = new LoopEvents::CreateAutoLoop;
            event->IndexAspect::value = static_cast<int8_t>(in.byte()) * (in.byte() & 1 ? 1 << 20 : 1);
            event->FromStartAspect::value = in.byte() & 1;
            deck.post(event);
            break;
        }
        case 23: {
            auto* event = new LoopEvents::ChangeAutoLoopLength;
            event->IndexAspect::value = static_cast<int8_t>(in.byte());
            event->FromStartAspect::value = in.byte() & 1;
            deck.post(event);
            break;
        }
        case 24: {
            auto* event = new LoopEvents::CreateLoopAt;
            event->loop = vyxDj::LoopRegion(in.number(), in.number());
            event->JumpAspect::value = in.byte() & 1;
            deck.post(event);
            break;
        }
        case 25: {
            auto* event = new LoopEvents::EnableClosest;
            const int n = in.byte() % 4;
            for (int i = 0; i < n; ++i)
                event->savedLoops.emplace_back(in.number(), in.number());
            deck.post(event);
            break;
        }
        case 26:
            switch (in.byte() % 10) {
            case 0:
                deck.post(new LoopEvents::Reloop);
                break;
            case 1:
                deck.post(new LoopEvents::HalveLoop);
                break;
            case 2:
                deck.post(new LoopEvents::DoubleLoop);
                break;
            case 3:
                deck.post(new LoopEvents::HalveAutoLoop);
                break;
            case 4:
                deck.post(new LoopEvents::DoubleAutoLoop);
                break;
            case 5:
                deck.post(new LoopEvents::ShiftLeft);
                break;
            case 6:
                deck.post(new LoopEvents::ShiftRight);
                break;
            case 7:
                deck.post(new LoopEvents::Disable);
                break;
            case 8:
                deck.post(new LoopEvents::Delete);
                break;
            default:
                deck.post(new LoopEvents::DeleteLoopOut);
                break;
            }
            break;
        case 27: {
            auto* event = new LoopRollEvents::DividerChange;
            event->divider = static_cast<int8_t>(in.byte());
            deck.post(event);
            break;
        }
        case 28: {
            auto* event = new SyncEvents::SyncAsFollower;
            event->SyncInfoAspect::value = std::make_shared<vyx::SyncInfo>();
            const double beat = in.number();
            if (std::isfinite(beat))
                event->SyncInfoAspect::value->setCurrentBeat(beat);
            event->SyncInfoAspect::value->setBeatsPerMinute(in.number());
            event->SyncModeAspect::value = static_cast<vyx::SyncDefinitions::Mode>(in.byte() % 4);
            event->NumSamplesAspect::value = in.byte() * 8u;
            deck.post(event);
            break;
        }
        case 29:
            deck.post(new SyncEvents::SyncAsLead);
            break;
        case 30: {
            auto* event = new SyncEvents::CanHaveSyncFollowers;
            event->CanHaveFollowersAspect::value = in.byte() & 1;
            deck.post(event);
            break;
        }
        case 31:
            deck.post(new SyncEvents::GlobalTempoLock(in.byte() & 1));
            break;
        case 32:
            deck.post(new SlipModeEvents::OffsetSlipModePosition(in.number()));
            break;
        case 33:
            deck.post(new PlaybackEvents::DirectionChange(in.byte() & 1 ? vyxDj::Reverse : vyxDj::Forward, true));
            break;
        case 34:
            deck.post(new CueEvents::StateChanged(in.byte() & 1));
            break;
        case 35:
            deck.post(in.byte() & 1 ? static_cast<Event*>(new SeekEvents::SeekStart) : new SeekEvents::SeekStop);
            break;
        case 36:
            deck.post(new BeatGridEvents::Analyzed);
            break;
        case 37:
        case 38:
            postHandsEvent(deck, in);
            break;
        default:
            deck.period(1 + in.byte() % 64, out.data());
            break;
        }
        const PositionModifierStack& stack = *deck.stack;
        const double beat = stack.beat();
        if (!std::isfinite(beat) || !std::isfinite(stack.slipModeBeat())) {
            std::fprintf(stderr, "beat %.17g range %.17g %.17g\n", beat, stack.firstValidBeat(), stack.lastValidBeat());
            std::abort();
        }
    }
    deck.period(1, out.data());
    deck.idle();
    return 0;
}
