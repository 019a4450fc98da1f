#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

#include "FileFormats/vyxAudioFormatReader.h"
#include "FileFormats/vyxFileFactory.h"

namespace testmedia {

// A file of tests/data (made by tests/data/make_media.sh).
QString path(const QString& name);
QByteArray bytes(const QString& name);
// Copies a test file into `folder` under `newName` (default: its own name); returns the copy.
QString copyTo(const QString& name, const QString& folder, const QString& newName = QString());

// The value a ramp file holds at frame i, channel c (see make_media.sh), as a decoder delivers it.
float rampValue(int64_t frame, int channel, int bits = 16);

// Every frame of a reader through getSamples in blocks of `block` frames.
std::vector<float> readAll(vyxAudioFormatReader& reader, uint32_t block = 4096);

} // namespace testmedia
