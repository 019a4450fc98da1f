#pragma once

#include <QFile>

#include <memory>
#include <mutex>
#include <string>

#include "FileFormats/vyxFile.h"

// The work of a local file; vyxStdFile serialises access to it.
class vyxStdFilePrivate
{
public:
    vyxStdFilePrivate(const char* path, std::shared_ptr<vyxFileLock> lock);
    virtual ~vyxStdFilePrivate();

    virtual bool open(std::ios_base::openmode mode);
    virtual void close();
    virtual const char* fileName() const { return m_path.c_str(); }
    virtual int64_t read(void* buffer, int64_t size);
    virtual int64_t write(const void* buffer, int64_t size);
    virtual bool seek(int64_t offset);
    virtual int sync();
    virtual int64_t position() const;
    virtual int64_t length() const;
    virtual bool eof();
    virtual bool canRead() const;
    virtual bool canWrite() const;
    virtual bool truncate(int64_t size);
    virtual int remove();
    virtual vyxFileLock::LockResult lock(vyxFileLock::Level level);
    virtual vyxFileLock::Level getLockLevel() const;
    virtual int flush();

    std::shared_ptr<vyxFileLock> fileAccessLock() const { return m_lock; }

private:
    QFile m_device;
    std::string m_path;
    std::shared_ptr<vyxFileLock> m_lock;
    // The size as last asked of the system, or as this object's own writes made it. Decoders ask
    // for the end before every read; the system is asked again only when the position reaches
    // this size, so a file that another object makes longer is still read to its new end.
    int64_t m_knownSize = 0;
};

// A file on a local (or archive, or share) path through the platform's file device. One object
// may be used from several threads: every operation takes the object's own mutex.
class vyxStdFile : public vyxFile
{
public:
    vyxStdFile(const char* path, std::shared_ptr<vyxFileLock> lock);
    ~vyxStdFile() override;

    const char* fileName() override;
    bool open(std::ios_base::openmode mode) override;
    void close() override;
    vyx::refptr<vyxFile> clone() override;
    int64_t read(void* buffer, int64_t size) override;
    int64_t write(const void* buffer, int64_t size) override;
    bool seek(int64_t offset) override;
    int sync() override;
    int flush() override;
    int64_t position() override;
    int64_t length() override;
    bool eof() override;
    bool canRead() override;
    bool canWrite() override;
    bool truncate(int64_t size) override;
    int remove() override;
    vyxFileLock::LockResult lock(vyxFileLock::Level level) override;
    vyxFileLock::Level getLockLevel() override;
    int sectorSize() override { return 512; }

private:
    std::mutex m_mutex;
    vyxStdFilePrivate m_d;
};
