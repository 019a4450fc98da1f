#include "StateMap/State.h"

#include <algorithm>

namespace {

std::shared_ptr<char> allocateZeroed(int32_t size)
{
    if (size <= 0) {
        return {};
    }
    return std::shared_ptr<char>(new char[static_cast<size_t>(size)](), std::default_delete<char[]>());
}

} // namespace

State::State(int32_t type, int32_t size, char** data)
    : m_type(type)
    , m_size(size > 0 ? size : 0)
    , m_data(allocateZeroed(size))
{
    if (data) {
        *data = m_data.get();
    }
}

State State::clone(const State& source, char** data)
{
    char* bytes = nullptr;
    State copy(source.m_type, source.m_size, &bytes);
    if (bytes && source.m_data) {
        std::memcpy(bytes, source.m_data.get(), static_cast<size_t>(source.m_size));
    }
    if (data) {
        *data = bytes;
    }
    return copy;
}

bool State::equals(const State& other) const
{
    if (m_type != other.m_type || m_size != other.m_size) {
        return false;
    }
    if (m_size == 0 || m_data == other.m_data) {
        return true;
    }
    if (!m_data || !other.m_data) {
        return false;
    }
    return std::memcmp(m_data.get(), other.m_data.get(), static_cast<size_t>(m_size)) == 0;
}

int32_t State::readInt32(int offset) const
{
    return static_cast<int32_t>(readUInt32(offset));
}

uint32_t State::readUInt32(int offset) const
{
    if (!hasBytes(offset, 4)) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(m_data.get()) + offset;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}

float State::readFloat(int offset) const
{
    const uint32_t bits = readUInt32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double State::readDouble(int offset) const
{
    if (!hasBytes(offset, 8)) {
        return 0.0;
    }
    const uint64_t bits
        = static_cast<uint64_t>(readUInt32(offset)) | (static_cast<uint64_t>(readUInt32(offset + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint8_t State::readByte(int offset) const
{
    if (!hasBytes(offset, 1)) {
        return 0;
    }
    return static_cast<uint8_t>(m_data.get()[offset]);
}

namespace statebytes {

void putUInt32(char* data, int offset, uint32_t value)
{
    auto* p = reinterpret_cast<unsigned char*>(data) + offset;
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

void putInt32(char* data, int offset, int32_t value)
{
    putUInt32(data, offset, static_cast<uint32_t>(value));
}

void putInt16(char* data, int offset, int16_t value)
{
    auto* p = reinterpret_cast<unsigned char*>(data) + offset;
    const auto bits = static_cast<uint16_t>(value);
    p[0] = static_cast<unsigned char>(bits);
    p[1] = static_cast<unsigned char>(bits >> 8);
}

void putFloat(char* data, int offset, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putUInt32(data, offset, bits);
}

void putDouble(char* data, int offset, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putUInt32(data, offset, static_cast<uint32_t>(bits));
    putUInt32(data, offset + 4, static_cast<uint32_t>(bits >> 32));
}

int32_t getInt32(const char* data, int offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data) + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
        | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void putFixedText(char* data, int offset, int width, const char* text)
{
    std::memset(data + offset, 0, static_cast<size_t>(width));
    if (!text) {
        return;
    }
    size_t length = std::strlen(text);
    const auto limit = static_cast<size_t>(width - 1);
    if (length > limit) {
        // Cut on a character boundary so the field never ends in half a UTF-8 sequence.
        length = limit;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(data + offset, text, length);
}

} // namespace statebytes
