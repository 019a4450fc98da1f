#pragma once

#include <QLoggingCategory>

// Both enabled from warnings upward unless the logging rules say otherwise.
Q_DECLARE_LOGGING_CATEGORY(lcThread)
Q_DECLARE_LOGGING_CATEGORY(lcFreeze)
