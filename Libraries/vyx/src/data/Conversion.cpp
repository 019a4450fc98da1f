#include "vyx/Conversion.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace vyxUtils {

namespace conversion {

float linToDb(float amplitudeRatio)
{
    return 20.0f * std::log10(amplitudeRatio);
}

float powerToDb(float powerRatio)
{
    return 10.0f * std::log10(powerRatio);
}

float dbToLin(float decibels)
{
    return std::pow(10.0f, decibels * 0.05f);
}

float dbToPower(float decibels)
{
    return std::pow(10.0f, decibels * 0.1f);
}

float hzToRadPerSample(float hertz, float sampleRate)
{
    return float((double(hertz) * 2.0 * M_PI) / double(sampleRate));
}

float radPerSampleToHz(float radiansPerSample, float sampleRate)
{
    return float((double(sampleRate) * double(radiansPerSample)) / (2.0 * M_PI));
}

std::vector<std::byte> qByteArrayToStdByteArray(const QByteArray& bytes)
{
    std::vector<std::byte> result(size_t(bytes.size()));
    if (!result.empty())
        std::memcpy(result.data(), bytes.constData(), result.size());
    return result;
}

QByteArray stdByteArrayToQByteArray(const std::vector<std::byte>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

} // namespace conversion

namespace data {

void byteSwap(unsigned char* buffer, unsigned length)
{
    if (length < 2)
        return;
    for (unsigned front = 0, back = length - 1; front < back; ++front, --back)
        std::swap(buffer[front], buffer[back]);
}

unsigned char floatToUChar(float value)
{
    if (value < 0.0f)
        return 0;
    if (value > 1.0f)
        return 255;
    return static_cast<unsigned char>(value * 255.0f);
}

float uCharToFloat(unsigned char value)
{
    return float(value) / 255.0f;
}

int floatToInt(float value)
{
    constexpr int kMaximum = 2147483647;
    if (value < -1.0f)
        return -kMaximum;
    if (value > 1.0f)
        return kMaximum;
    // A NaN would make the conversion undefined.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(double(value) * 2147483647.0);
}

float intToFloat(int value)
{
    return float(double(value) / 2147483647.0);
}

} // namespace data

} // namespace vyxUtils
