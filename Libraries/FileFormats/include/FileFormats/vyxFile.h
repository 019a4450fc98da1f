#pragma once

#include <cstdint>
#include <ios>
#include <string>

#include "FileFormats/vyxFileLock.h"
#include "vyx/refcounted.h"

// The in-house file object: every audio reader, tag reader and writer and the library's database
// layer reach files through it, so cached, archived and network files look like local ones.
// Failures are reported in results, never by exceptions (cached files refuse writing by throwing).
class vyxFile : public vyx::refcounted
{
public:
    enum Access
    {
        EXISTS = 0,
        READ = 1,
        READWRITE = 2
    };

    ~vyxFile() override = default;

    // The path the object was made for (a cached file answers its source's path).
    virtual const char* fileName() = 0;
    // Standard stream flags: in, out, app, trunc, binary ("at end" is ignored).
    virtual bool open(std::ios_base::openmode mode) = 0;
    virtual void close() = 0;
    // A new, unopened object for the same file with its own position.
    virtual vyx::refptr<vyxFile> clone() = 0;
    // Bytes read, 0 at the end, -1 on error.
    virtual int64_t read(void* buffer, int64_t size) = 0;
    virtual int64_t write(const void* buffer, int64_t size) = 0;
    virtual bool seek(int64_t offset) = 0;
    virtual int sync() = 0;
    virtual int flush() = 0;
    virtual int64_t position() = 0;
    virtual int64_t length() = 0;
    virtual bool canRead() = 0;
    virtual bool canWrite() = 0;
    virtual bool truncate(int64_t size) = 0;
    virtual int remove() = 0;
    virtual vyxFileLock::LockResult lock(vyxFileLock::Level level) = 0;
    virtual vyxFileLock::Level getLockLevel() = 0;
    virtual bool eof() { return position() >= length(); }
    virtual int sectorSize() = 0;
};

// Path pieces of a file object, without keeping it alive. Empty answers once it is gone.
class vyxFileInfo
{
public:
    explicit vyxFileInfo(const vyx::refptr<vyxFile>& file);

    std::string fileName() const;
    std::string fileExtension(bool fromFirstDot) const;
    std::string filePath() const;

private:
    vyx::weakptr<vyxFile> m_file;
};

// The last element of a path, for log lines: logs never carry the user's folder names.
QString logFileName(const QString& path);
QString logFileName(const char* path);
