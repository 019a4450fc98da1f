#pragma once

#include <QLoggingCategory>
#include <QString>

// "vyx.vfs" and "vyx.vfs.fileenging" (sic: other components and logging rules use that
// spelling); both log warnings and above unless the logging rules switch on more.
Q_DECLARE_LOGGING_CATEGORY(vyxVfsLog)
Q_DECLARE_LOGGING_CATEGORY(vyxVfsFileEngineLog)
