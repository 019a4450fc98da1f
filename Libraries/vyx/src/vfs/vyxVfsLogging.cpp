#include "vfs/vyxVfsLogging.h"

Q_LOGGING_CATEGORY(vyxVfsLog, "vyx.vfs", QtWarningMsg)
Q_LOGGING_CATEGORY(vyxVfsFileEngineLog, "vyx.vfs.fileenging", QtWarningMsg)
