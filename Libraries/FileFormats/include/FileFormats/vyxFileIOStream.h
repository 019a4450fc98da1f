#pragma once

#include <taglib/tiostream.h>

#include "FileFormats/vyxFile.h"

// Lets TagLib read and write through the in-house file layer. Used on one thread at a time; the
// file's lock is the caller's.
class vyxFileIOStream : public TagLib::IOStream
{
public:
    explicit vyxFileIOStream(vyx::refptr<vyxFile> file);
    ~vyxFileIOStream() override;

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override;
    bool isOpen() const override;
    void seek(long offset, Position position = Beginning) override;
    long tell() const override;
    long length() override;
    void truncate(long length) override;

    static constexpr unsigned long kChunkSize = 8192;

private:
    vyx::refptr<vyxFile> m_file;
};
