#pragma once

#include <QString>

#include <cstdint>

namespace Utils {

// The named folder beside the program, or where a development tree keeps it.
QString getDir(const QString& name);

// One shortening step of `text` per call; `level` remembers where the previous call stopped
// (start below 1): simplify white space, join words in camel case, drop vowels from the end,
// then drop the middle character once.
QString abbreviateMore(const QString& text, int& level);

// The physical memory rounded to the nearest GiB.
std::uint64_t getTotalPhysicalMemoryGb();

} // namespace Utils

#include <string>

class StateMap;

namespace Utils {

// Copies the state of the property at `source` (bytes included) to the one at `target`,
// creating the target when missing. False, creating nothing, when there is no source.
bool cloneState(StateMap* map, const std::string& source, const std::string& target);

} // namespace Utils
