#pragma once

// A small writer of content archives for tests. The system only reads archives (they are made by
// a tool outside it), so the tests build their fixtures with this, following the byte layout:
//   "vfsb"|"vfsx", 8 + 8 header bytes (zero), "vfsi", int32 N, N directory records, then the
//   tables and contents they point at; all integers int32 little-endian, offsets absolute.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <vector>

namespace vfstest {

// The scrambling key shared with the archive tool.
inline const QByteArray kScrambleKey("vyx:content archive/scramble key.2019!");

struct File
{
    QByteArray name;
    QByteArray contents;
};

struct Dir
{
    QByteArray name;
    std::vector<Dir> dirs;
    std::vector<File> files;
};

inline QByteArray scramble(const QByteArray& plain)
{
    QByteArray out = plain;
    for (int i = 0; i < out.size(); ++i) {
        out[i] = char(out[i] ^ kScrambleKey[i % kScrambleKey.size()]);
    }
    return out;
}

class ArchiveWriter
{
public:
    bool scrambled = false;
    // Stores every name with a terminating zero byte counted in its length.
    bool zeroTerminatedNames = false;

    QByteArray write(const std::vector<Dir>& topLevel)
    {
        m_out = scrambled ? QByteArray("vfsx") : QByteArray("vfsb");
        m_out.append(QByteArray(16, '\0'));
        m_out.append("vfsi");
        int32(qint32(topLevel.size()));
        dirTable(topLevel);
        return m_out;
    }

    // Offsets of the four table fields of each directory record written, in writing order.
    std::vector<int> dirRecordFields;

private:
    void int32(qint32 value)
    {
        char bytes[4];
        qToLittleEndian(value, bytes);
        m_out.append(bytes, 4);
    }
    void patch(int at, qint32 value) { qToLittleEndian(value, m_out.data() + at); }
    void name(const QByteArray& text)
    {
        const QByteArray stored = zeroTerminatedNames ? text + '\0' : text;
        int32(qint32(stored.size()));
        m_out.append(stored);
    }

    void dirTable(const std::vector<Dir>& dirs)
    {
        std::vector<int> fields;
        for (const Dir& dir : dirs) {
            name(dir.name);
            fields.push_back(m_out.size());
            dirRecordFields.push_back(m_out.size());
            int32(-1);
            int32(qint32(dir.dirs.size()));
            int32(-1);
            int32(qint32(dir.files.size()));
        }
        for (size_t i = 0; i < dirs.size(); ++i) {
            if (!dirs[i].dirs.empty()) {
                patch(fields[i], m_out.size());
                dirTable(dirs[i].dirs);
            }
            if (!dirs[i].files.empty()) {
                patch(fields[i] + 8, m_out.size());
                fileTable(dirs[i].files);
            }
        }
    }

    void fileTable(const std::vector<File>& files)
    {
        std::vector<int> fields;
        for (const File& file : files) {
            name(file.name);
            fields.push_back(m_out.size());
            int32(0);
            int32(qint32(file.contents.size()));
        }
        for (size_t i = 0; i < files.size(); ++i) {
            patch(fields[i], m_out.size());
            m_out.append(scrambled ? scramble(files[i].contents) : files[i].contents);
        }
    }

    QByteArray m_out;
};

inline void putInt32(QByteArray& bytes, int at, qint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Contents long enough to cross the 38-byte key several times, with every byte value.
inline QByteArray patternBytes(int size, int seed = 0)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((i * 7 + seed) & 0xff);
    }
    return bytes;
}

} // namespace vfstest
