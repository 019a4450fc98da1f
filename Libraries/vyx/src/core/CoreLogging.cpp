#include "CoreLogging.h"

Q_LOGGING_CATEGORY(lcThread, "vyx.thread", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFreeze, "vyx.freeze", QtWarningMsg)
