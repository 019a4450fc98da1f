#pragma once

#include <string>

namespace librarian {

// A drive holding library databases, as the tables see it. The library core implements it.
class Device
{
public:
    virtual ~Device() = default;
    // Any thread: the drive's path.
    virtual std::string getPath() const = 0;
    // Any thread: whether the drive is the unit's own main drive.
    virtual bool isMain() const = 0;
};

} // namespace librarian
