#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FileFormats/vyxAudioFormatReader.h"

// Reads a little from the start, jumps around and reads through every output shape: whatever the
// bytes, a reader must answer without crashing or hanging.
inline void exerciseReader(std::unique_ptr<vyxAudioFormatReader> reader)
{
    if (!reader) {
        return;
    }
    const unsigned channels = reader->numChannels();
    if (channels == 0 || channels > 64) {
        return;
    }
    std::vector<float> buffer(size_t(channels) * 2048);
    std::vector<float> left(2048), right(2048);
    const int64_t frames = reader->numFrames();
    const int64_t positions[] = { 0, 1, 1024, frames / 2, frames - 10, frames + 100, 0 };
    for (const int64_t p : positions) {
        if (p < 0) {
            continue;
        }
        reader->getSamples(buffer.data(), p * channels, uint32_t(buffer.size()));
        reader->getFramesAsMono(left.data(), p, 1024);
    }
    reader->getFramesAsStereo(left.data(), right.data(), 0, 2048);
    reader->getFramesAsStereo(left.data(), right.data(), 2048, 2048);
    // Read through to the end, bounded so a lying length never loops forever.
    int64_t at = 0;
    for (int blocks = 0; blocks < 512; ++blocks) {
        const uint32_t got = reader->getSamples(buffer.data(), at * channels, uint32_t(buffer.size()));
        if (got == 0) {
            break;
        }
        at += got / channels;
    }
    auto clone = reader->clone();
    if (clone) {
        clone->getSamples(buffer.data(), 0, uint32_t(buffer.size()));
    }
}
