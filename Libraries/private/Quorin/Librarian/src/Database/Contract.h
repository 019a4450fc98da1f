#pragma once

#include <stdexcept>
#include <string>

namespace librarian::contract {

// Contract violations are programming errors: std::logic_error whose text is the tested
// expression, the kind, the source path with the line and, optionally, an explanation.
[[noreturn]] inline void fail(
    const char* expression, const char* kind, const char* source, int line, const char* message = nullptr)
{
    std::string text = std::string(expression) + "\n" + kind + "\n" + source + ":" + std::to_string(line);
    if (message)
        text += std::string("\n") + message;
    throw std::logic_error(text);
}

constexpr const char* kPrecondition = "Precondition failed";
constexpr const char* kPostcondition = "Postcondition failed";
constexpr const char* kInvariant = "Invariant failed";

} // namespace librarian::contract
