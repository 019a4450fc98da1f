#pragma once

#include "Modifiers/ElastiqueUtils.h"

#include <array>
#include <atomic>
#include <cstring>

// Pre-buffer requests from any thread, one cell per purpose, carried out by the audio thread alone:
// the sample provider re-pins a purpose's slot without a lock, so only one thread may do it. A newer
// request for the same purpose replaces an older one not yet carried out.
class PreBufferRequests
{
public:
    // Any thread.
    void request(double beat, ElastiqueUtils::PreBufferPurpose purpose)
    {
        if (purpose < 0 || purpose >= ElastiqueUtils::kPreBufferSlotCount)
            return;
        Cell& cell = m_cells[static_cast<std::size_t>(purpose)];
        cell.beat.store(beat, std::memory_order_relaxed);
        cell.pending.store(true, std::memory_order_release);
    }

    // Audio thread: hands every pending request to `carryOut(beat, purpose)`.
    template<typename F> void take(F&& carryOut)
    {
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            Cell& cell = m_cells[i];
            if (!cell.pending.load(std::memory_order_relaxed)
                || !cell.pending.exchange(false, std::memory_order_acquire))
                continue;
            carryOut(cell.beat.load(std::memory_order_relaxed), static_cast<ElastiqueUtils::PreBufferPurpose>(i));
        }
    }

private:
    struct Cell
    {
        std::atomic<double> beat { 0.0 };
        std::atomic<bool> pending { false };
    };
    std::array<Cell, ElastiqueUtils::kPreBufferSlotCount> m_cells;
};
