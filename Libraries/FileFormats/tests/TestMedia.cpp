#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testmedia {

QString path(const QString& name)
{
    const QByteArray root = qgetenv("VANTOR_SOURCE_DIR");
    if (!root.isEmpty()) {
        return QString::fromLocal8Bit(root) + QStringLiteral("/Libraries/FileFormats/tests/data/") + name;
    }
    return QDir::current().filePath(QStringLiteral("data/") + name);
}

QByteArray bytes(const QString& name)
{
    QFile file(path(name));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QString copyTo(const QString& name, const QString& folder, const QString& newName)
{
    const QString target = QDir(folder).filePath(newName.isEmpty() ? name : newName);
    QFile::remove(target);
    QFile::copy(path(name), target);
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

float rampValue(int64_t frame, int channel, int bits)
{
    const int value = int((frame * 7 + channel * 1000) % 32768) - 16384;
    if (bits == 24) {
        return float(value * 256) * (1.0f / 8388607.0f);
    }
    return float(value) * (1.0f / 32767.0f);
}

std::vector<float> readAll(vyxAudioFormatReader& reader, uint32_t block)
{
    const unsigned n = reader.numChannels();
    std::vector<float> all;
    std::vector<float> buffer(size_t(block) * n);
    int64_t frame = 0;
    for (;;) {
        const uint32_t got = reader.getSamples(buffer.data(), frame * n, block * n);
        if (got == 0) {
            break;
        }
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
        frame += got / n;
    }
    return all;
}

} // namespace testmedia
