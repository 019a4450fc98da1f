// A deck's stack under arbitrary event sequences, grids and positions: nothing may crash, throw or
// leave the play position at a value that is not a finite number.
#include "Modifiers/PositionModifierStack.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static decktest::MemoryProvider provider(decktest::sine(440.0, 44100.0, 4.0), 44100.0);
    Input in { data, size };
    decktest::DeckDriver deck;
    std::vector<float> out(2 * 64);
    while (in.size > 0) {
        switch (in.byte() % 20) {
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
        default:
            deck.period(1 + in.byte() % 64, out.data());
            break;
        }
        const PositionModifierStack& stack = *deck.stack;
        const double beat = stack.beat();
        if (!std::isfinite(beat)) {
            std::fprintf(stderr, "beat %.17g range %.17g %.17g\n", beat, stack.firstValidBeat(), stack.lastValidBeat());
            std::abort();
        }
    }
    deck.period(1, out.data());
    deck.idle();
    return 0;
}
