#include "vyx/VersionCompare.h"

#include <QStringList>

#include <algorithm>

namespace vyxUtils::compare {

std::vector<int> versionVectorFromString(const QString& version)
{
    std::vector<int> numbers;
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    numbers.reserve(static_cast<size_t>(parts.size()));
    for (const QString& part : parts) {
        numbers.push_back(part.toInt());
    }
    return numbers;
}

int compareVersions(const QString& a, const QString& b)
{
    if (a == b) {
        return 0;
    }
    std::vector<int> first = versionVectorFromString(a);
    std::vector<int> second = versionVectorFromString(b);
    const size_t length = std::max(first.size(), second.size());
    first.resize(length, 0);
    second.resize(length, 0);
    for (size_t i = 0; i < length; ++i) {
        if (first[i] < second[i]) {
            return 1;
        }
        if (first[i] > second[i]) {
            return -1;
        }
    }
    return 0;
}

bool versionGreaterThanOtherVersion(const QString& a, const QString& b)
{
    return compareVersions(a, b) < 0;
}

} // namespace vyxUtils::compare
