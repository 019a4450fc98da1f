#include "Platform/Process.h"

#include <cerrno>
#include <sys/prctl.h>

namespace platform {

int setProcessDumpable(bool dumpable)
{
    return prctl(PR_SET_DUMPABLE, dumpable ? 1 : 0, 0, 0, 0) == 0 ? 0 : errno;
}

bool isProcessDumpable()
{
    return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) > 0;
}

} // namespace platform
