#pragma once

#include <stdexcept>
#include <string>

namespace librarian {

// The library's one exception type: the message as what(), and an EErrorCode value.
class exception : public std::runtime_error
{
public:
    exception(int code, const char* message);
    exception(int code, const std::string& message);

    int code;
};

} // namespace librarian
