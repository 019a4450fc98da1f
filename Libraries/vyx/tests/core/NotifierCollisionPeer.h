#pragma once

#include "vyx/Notifier.h"

#include <cstddef>
#include <functional>
#include <typeinfo>

namespace vyxtest::collision {

// Each side is a file with its own `Same` structure in an anonymous namespace: two distinct
// types whose run-time type names, and so their type-information hashes, are equal.
size_t sameHashThere();
const std::type_info& sameTypeThere();
// Registers an observer for the structure of that file and returns what it received.
std::function<int()> observeThere(vyx::Notifier& notifier);
void notifyThere(vyx::Notifier& notifier, int value);

} // namespace vyxtest::collision
