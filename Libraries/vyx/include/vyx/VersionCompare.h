#pragma once

#include <QString>

#include <vector>

// Dotted version numbers. Any thread.
namespace vyxUtils::compare {

// "2.1.10" gives {2, 1, 10}; a part that is not a number counts as 0.
std::vector<int> versionVectorFromString(const QString& version);
// 0 when equal, 1 when `b` is newer, -1 when `a` is newer ("2.1" and "2.1.0" are equal).
int compareVersions(const QString& a, const QString& b);
// True when `a` is newer than `b`.
bool versionGreaterThanOtherVersion(const QString& a, const QString& b);

} // namespace vyxUtils::compare
