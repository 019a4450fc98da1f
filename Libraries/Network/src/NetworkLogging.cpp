#include "NetworkLogging.h"

Q_LOGGING_CATEGORY(log_vyx_discoverer, "vyx.discoverer", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_network, "vyx.network", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_network_directory, "vyx.network.directory", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_network_packetstream, "vyx.network.service.packetstream", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_network_host, "vyx.network.host", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_network_service, "vyx.network.service", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_network_service_timecontroller, "vyx.network.service.timecontroller", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_network_server, "vyx.network.server", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_network_connection, "vyx.network.connection", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_network_threadindicator, "vyx.network.threadindicator", QtWarningMsg)
