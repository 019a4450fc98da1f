#pragma once

// A deck with a long constant track on a 120 BPM grid for the loop, slip, roll and sync tests, and
// a recorder of the announcements the modifiers make on the audio side.

#include "DeckTestSupport.h"

#include "Modifiers/PositionModifierStack.h"

#include <vector>

namespace decktest {

// 30 s at 44.1 kHz on a 120 BPM grid: beats 0 to 60.
struct LongTrackDeck
{
    explicit LongTrackDeck(bool advancedSlip = false, double rollQuantize = 2.0)
        : deck(44100.0, advancedSlip, rollQuantize)
    { }
    MemoryProvider provider { std::vector<float>(44100 * 30 * 2, 0.5f), 44100.0 };
    DeckDriver deck;
    std::shared_ptr<BeatAudioReader> reader;

    void loadTrack()
    {
        reader = deck.load(provider, constantGrid(120, 44100, 44100.0 * 30));
        reader->setMuted(false);
        deck.period(0);
        deck.idle();
    }
    PositionModifierStack& stack() { return *deck.stack; }
    void idle() { deck.idle(); }
    // Executes an event now, as the period's dispatch would.
    template<typename E> E& run(E& event)
    {
        stack().eventManager().executeEventInAudio(&event);
        return event;
    }
    template<typename E> void send(E event) { stack().eventManager().executeEventInAudio(&event); }
    // Puts the play head on `beat` (a jump by the jump modifier); the next frame does not advance.
    void placeAt(double beat) { send(JumpEvents::Jump(beat)); }
    // Frames of playing at 120 BPM: 22050 frames a beat.
    void playFrames(std::size_t frames) { deck.period(frames); }
    void quantize(int thirtyseconds, bool analysed = true)
    {
        stack().beatQuantizer().setThirtysecondToQuantizeTo(thirtyseconds);
        stack().beatQuantizer().setAnalyzed(analysed);
    }
};

constexpr double kFramesPerBeat = 22050.0;

} // namespace decktest
