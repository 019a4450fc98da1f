#pragma once

#include "vyx/GDPR.h"

#include <string>

namespace librarian {

// Log lines and error texts name a database by the file name part of its path only.
inline std::string sanitise(const std::string& path)
{
    return GDPR::sanitise(path);
}

} // namespace librarian
