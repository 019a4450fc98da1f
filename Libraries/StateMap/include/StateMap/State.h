#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

// The value of one property as it is stored, compared, sent and persisted: a type code, a byte
// size and a block of bytes shared by every copy. The bytes of a State that has been handed on
// are never written again; every change builds a new State. Payloads are little-endian and go
// byte for byte into state files, channel records and mirroring messages.
//
// The count and the bytes live in one block. Blocks of the small sizes that the controller values
// and their modifies use come from lock-free pools and go back to them with the last copy, so a
// change made on the audio thread neither allocates nor frees once the pools have warmed up.
class State
{
public:
    // Default: the empty state (type -1, size 0, no bytes).
    State() = default;
    State(const State& other) noexcept;
    State(State&& other) noexcept;
    State& operator=(const State& other) noexcept;
    State& operator=(State&& other) noexcept;
    ~State();

    // Allocates `size` bytes as a new shared block and hands their address to the caller through
    // `data` so that it can fill them before the State is published. The block starts zeroed:
    // bytes a layout leaves unset must never carry stale heap contents into files or records.
    State(int32_t type, int32_t size, char** data = nullptr);

    // A deep copy of `source`: same type and size, a new block holding a copy of its bytes.
    static State clone(const State& source, char** data = nullptr);

    int32_t type() const { return m_type; }
    int32_t size() const { return m_size; }
    // The payload, or null for a state without bytes.
    const char* data() const { return m_block ? m_block->bytes() : nullptr; }
    bool isEmpty() const { return m_type == -1; }
    // Whether this copy shares its bytes with `other` (not a comparison of contents).
    bool sharesBytesWith(const State& other) const { return m_block == other.m_block; }
    // Same type, same size, same bytes.
    bool equals(const State& other) const;

    // Little-endian field readers for payload decoders. They return 0 when the field lies outside
    // the payload, so a short or hostile payload can never make a reader run past its end.
    int32_t readInt32(int offset) const;
    uint32_t readUInt32(int offset) const;
    float readFloat(int offset) const;
    double readDouble(int offset) const;
    uint8_t readByte(int offset) const;
    bool hasBytes(int offset, int count) const
    {
        return offset >= 0 && count >= 0 && static_cast<int64_t>(offset) + count <= m_size && (count == 0 || m_block);
    }

    // The largest payload a pool serves; larger ones are allocated on their own.
    static int largestPooledSize();

    // The block header; the bytes follow it. The pool's link and the block's own place in its
    // pool are only used while the block is free.
    struct Block
    {
        std::atomic<int32_t> references;
        std::atomic<uint32_t> next;
        uint32_t index;
        uint32_t pool;
        char* bytes() { return reinterpret_cast<char*>(this + 1); }
    };

private:
    void release() noexcept;

    int32_t m_type = -1;
    int32_t m_size = 0;
    Block* m_block = nullptr;
};

// Writers of fixed layouts. Values are stored little-endian whatever the host.
namespace statebytes {
void putInt32(char* data, int offset, int32_t value);
void putUInt32(char* data, int offset, uint32_t value);
void putFloat(char* data, int offset, float value);
void putDouble(char* data, int offset, double value);
void putInt16(char* data, int offset, int16_t value);
int32_t getInt32(const char* data, int offset);
// Copies `text` into a fixed field of `width` bytes, cut so that a terminating zero always fits.
void putFixedText(char* data, int offset, int width, const char* text);
} // namespace statebytes
