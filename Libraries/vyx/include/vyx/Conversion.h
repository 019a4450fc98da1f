#pragma once

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace vyxUtils {

namespace conversion {

float linToDb(float amplitudeRatio);
float powerToDb(float powerRatio);
float dbToLin(float decibels);
float dbToPower(float decibels);
float hzToRadPerSample(float hertz, float sampleRate);
float radPerSampleToHz(float radiansPerSample, float sampleRate);

std::vector<std::byte> qByteArrayToStdByteArray(const QByteArray& bytes);
QByteArray stdByteArrayToQByteArray(const std::vector<std::byte>& bytes);

} // namespace conversion

namespace data {

// Reverses the order of the bytes in place.
void byteSwap(unsigned char* buffer, unsigned length);
// Clamped to 0..1 and scaled to 0..255, truncated.
unsigned char floatToUChar(float value);
float uCharToFloat(unsigned char value);
// Clamped to -1..1 and scaled to +-2147483647, truncated.
int floatToInt(float value);
float intToFloat(int value);

} // namespace data

} // namespace vyxUtils
