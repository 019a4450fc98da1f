#pragma once

// Process-wide switches of the operating system.
namespace platform {

// prctl(PR_SET_DUMPABLE): whether the process may leave a core file. Returns 0 or the errno of
// the failed call.
int setProcessDumpable(bool dumpable);
// prctl(PR_GET_DUMPABLE) != 0.
bool isProcessDumpable();

} // namespace platform
