#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FileFormats/vyxFile.h"

// A read-only file object over bytes in memory, so fuzz targets reach the readers through the
// same interface as real files.
class MemoryFile : public vyxFile
{
public:
    MemoryFile(std::string name, const uint8_t* data, size_t size)
        : m_name(std::move(name))
        , m_data(data, data + size)
    { }

    const char* fileName() override { return m_name.c_str(); }
    bool open(std::ios_base::openmode mode) override
    {
        if (mode & std::ios_base::out) {
            return false;
        }
        m_open = true;
        m_position = 0;
        return true;
    }
    void close() override { m_open = false; }
    vyx::refptr<vyxFile> clone() override { return vyx::make<MemoryFile>(m_name, m_data.data(), m_data.size()); }
    int64_t read(void* buffer, int64_t size) override
    {
        if (!m_open || size < 0) {
            return -1;
        }
        const int64_t n = std::min<int64_t>(size, int64_t(m_data.size()) - m_position);
        if (n <= 0) {
            return 0;
        }
        std::memcpy(buffer, m_data.data() + m_position, size_t(n));
        m_position += n;
        return n;
    }
    int64_t write(const void*, int64_t) override { return -1; }
    bool seek(int64_t offset) override
    {
        if (!m_open || offset < 0) {
            return false;
        }
        m_position = offset;
        return true;
    }
    int sync() override { return 0; }
    int flush() override { return 0; }
    int64_t position() override { return m_position; }
    int64_t length() override { return int64_t(m_data.size()); }
    bool canRead() override { return m_open; }
    bool canWrite() override { return false; }
    bool truncate(int64_t) override { return false; }
    int remove() override { return -1; }
    vyxFileLock::LockResult lock(vyxFileLock::Level level) override
    {
        m_level = level;
        return vyxFileLock::SUCCESS;
    }
    vyxFileLock::Level getLockLevel() override { return m_level; }
    int sectorSize() override { return 512; }

private:
    std::string m_name;
    std::vector<uint8_t> m_data;
    int64_t m_position = 0;
    bool m_open = false;
    vyxFileLock::Level m_level = vyxFileLock::NONE;
};
