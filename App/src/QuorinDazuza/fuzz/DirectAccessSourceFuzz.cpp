// A deck's decoded-audio source read at any position and in either direction: nothing may crash,
// every frame read is a finite number, and a position outside the track reads as silence.
#include "Deck/DirectAccessSource.h"

#include "StreamingTestSupport.h"
#include "FuzzInput.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using Input = FuzzInput;

void check(bool ok, const char* what, double position)
{
    if (!ok) {
        std::fprintf(stderr, "DirectAccessSource: %s at %g\n", what, position);
        std::abort();
    }
}

std::shared_ptr<streamtest::ReaderLog> g_log = std::make_shared<streamtest::ReaderLog>();

std::unique_ptr<vyxAudioFormatReader> reader(int64_t frames, int64_t start)
{
    return std::unique_ptr<vyxAudioFormatReader>(new streamtest::RampReader(frames, g_log, "fuzz", start));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DirectAccessSource source(nullptr, 5, 32);
    Input in { data, size };
    int64_t length = 2 * 44100 + 100;
    int64_t start = 0;
    source.setReader(reader(length, start));
    int steps = 0;
    while (in.size > 0 && ++steps < 200) {
        const uint8_t op = in.byte();
        // Half the positions lie near a block border or the end of the short track.
        const double x = op & 0x80 ? (in.byte() % 4) * 44100.0 + static_cast<int8_t>(in.byte()) + (in.byte() % 4) * 0.25
                                   : in.number();
        const int64_t whole = std::isfinite(x) && std::fabs(x) < 9e18 ? static_cast<int64_t>(x) : -1;
        const int purpose = static_cast<int8_t>(in.byte());
        float out[2] = { 7.0f, 7.0f };
        switch (op % 9) {
        case 0:
            source.setDirection(static_cast<vyxDj::PlayDirection>(in.byte() % 3), x);
            break;
        case 1:
        case 2: {
            source.readInterpolatedSample(x, 2, out);
            check(std::isfinite(out[0]) && std::isfinite(out[1]), "not finite", x);
            const double file = source.directionTranslator().fromVirtualPosition(x) - double(start);
            if (!source.hasAudio() || !(file >= -0.0) || file > double(length) + 2.0)
                check(out[0] == 0.0f && out[1] == 0.0f, "sound outside the track", x);
            break;
        }
        case 3:
            source.readSample(whole, 2, out);
            check(std::isfinite(out[0]) && std::isfinite(out[1]), "not finite", x);
            break;
        case 4:
            source.isMarkerReadyAndRequestIfNeeded(whole, purpose);
            break;
        case 5:
            source.isPositionStreamed(whole);
            source.requestBufferAt(x);
            break;
        case 6:
            source.createSpecialBufferAt(whole, purpose);
            break;
        case 7:
            length = in.byte() % 2 ? 0 : (in.byte() % 3) * 44100 + in.byte();
            start = in.byte() % 4 * 100;
            source.setReader(length > 0 ? reader(length, start) : nullptr);
            if (length == 0)
                start = 0;
            break;
        default: {
            float* channels[2] = { out, out + 1 };
            source.readSamples(channels, 2, whole, 1);
            check(std::isfinite(out[0]) && std::isfinite(out[1]), "not finite", x);
            break;
        }
        }
    }
    return 0;
}
