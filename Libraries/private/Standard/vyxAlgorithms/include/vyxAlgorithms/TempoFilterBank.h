#pragma once

#include <cstdint>

// A bank of Goertzel resonators, one per candidate tempo. The owner sets the coefficients
// (2 cos(w) per resonator) and clears the states; the kernel only advances the states.
struct TempoFilterBank
{
    static constexpr std::uint32_t kSize = 501;
    // Resonators the kernel advances; the rest of each array is never read or written.
    static constexpr std::uint32_t kActive = 461;
    // Resonators advanced in groups of eight; the remaining ones one by one.
    static constexpr std::uint32_t kGrouped = 456;

    float coefficients[kSize];
    float s1[kSize];
    float s2[kSize];
};

// Advances every resonator over the window of the signal chosen by count, start and available
// (the number of samples the signal holds). One bank must not be advanced by two threads at once.
void tempoFilterBankRun(
    TempoFilterBank* bank, const float* signal, std::uint32_t count, std::uint32_t start, std::uint32_t available);

namespace vyxAlgorithms::detail {

// The window actually processed: samples first to end - 1.
struct TempoFilterBankWindow
{
    std::uint32_t first;
    std::uint32_t end;
};
TempoFilterBankWindow tempoFilterBankWindow(std::uint32_t count, std::uint32_t start, std::uint32_t available);

// The kernel without the vector path, one resonator at a time; also the reference the vector
// path must match bit for bit.
void tempoFilterBankRunScalar(
    TempoFilterBank* bank, const float* signal, std::uint32_t count, std::uint32_t start, std::uint32_t available);
// Whether tempoFilterBankRun takes the vector path on this processor.
bool tempoFilterBankHasVectorPath();

} // namespace vyxAlgorithms::detail
