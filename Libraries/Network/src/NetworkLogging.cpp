#include "NetworkLogging.h"

Q_LOGGING_CATEGORY(log_vyx_discoverer, "vyx.discoverer", QtWarningMsg)
