#pragma once

#include <functional>
#include <string>

namespace testsupport {

struct ChildResult
{
    bool exited = false; // ended through exit or a return from main
    int exitCode = -1; // valid when exited
    int signal = 0; // the signal that ended it otherwise (SIGABRT for qFatal)
    std::string output; // everything it wrote to standard output and standard error
};

// Runs `body` in a forked child and waits for it. The child ends with exit code 0 when `body`
// returns; fatal paths (qFatal, abort, exit) end it their own way. Output is captured, so the
// test can assert on the system's messages. Use from the test's main thread.
ChildResult runInChild(const std::function<void()>& body);

} // namespace testsupport
