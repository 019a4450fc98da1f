#include "StateMap/Logging.h"

Q_LOGGING_CATEGORY(log_vyx_statemap, "vyx.statemap", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_statemap_channel, "vyx.statemap.channel", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_statemap_translator, "vyx.statemap.translator", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_statemap_threadawareproperty, "vyx.statemap.threadawareproperty", QtWarningMsg)
