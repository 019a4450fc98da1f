#include "Quorin/LoggingCategories.h"

Q_LOGGING_CATEGORY(log_quorin, "vyx.quorin", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_location, "vyx.quorin.location", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_gui, "vyx.quorin.gui", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_onlineupdater, "vyx.quorin.onlineupdater", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_analysis, "vyx.quorin.analysis", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_database, "vyx.quorin.database", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_serato, "vyx.quorin.serato", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_traktor, "vyx.quorin.traktor", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_rekordbox, "vyx.quorin.rekordbox", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_streaming, "vyx.quorin.streaming", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_database_model, "vyx.quorin.database.model", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_database_packing, "vyx.quorin.database.packing", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_database_packing_chronometry, "vyx.quorin.database.packing.chronometry", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_database_collector, "vyx.quorin.database.collector", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_controller_list, "vyx.quorin.controller.list", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_controller_filetransfer, "vyx.quorin.controller.filetransfer", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_controller_rekordbox_import_job, "vyx.quorin.jobcontroller.rekordboximport", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_controller_index_restorer, "vyx.quorin.controller.indexrestorer", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_controller_index, "vyx.quorin.controller.index", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_controller_timedate, "vyx.quorin.controller.timedate", QtInfoMsg)
Q_LOGGING_CATEGORY(log_quorin_network, "vyx.quorin.network", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_network_dhcpserver, "vyx.quorin.network.dhcpserver", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_network_wifi, "vyx.quorin.network.wifi", QtCriticalMsg)
Q_LOGGING_CATEGORY(log_quorin_firmware_upgrade, "vyx.quorin.firmware.upgrade", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_missingfiles, "vyx.quorin.missingfiles", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_jobcontroller, "vyx.quorin.jobcontroller", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_jobcontroller_idempotent, "vyx.quorin.jobcontroller.idempotent", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_librarian, "vyx.quorin.librarian", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_autoplaycontrol, "vyx.quorin.autoplaycontrol", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_broadcast, "vyx.quorin.broadcast", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_controller_itunes, "vyx.quorin.controller.itunes", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_dazuza, "vyx.quorin.dazuza", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_crash_report, "vyx.quorin.crashreport", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_dazuza_trackdeck, "vyx.quorin.dazuza.trackdeck", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_dazuza_playcuecontrol, "vyx.quorin.dazuza.playcue", QtWarningMsg)
Q_LOGGING_CATEGORY(log_quorin_chrono_ui_frametoframetimes, "vyx.quorin.chrono.ui.frametoframetimes", QtInfoMsg)
Q_LOGGING_CATEGORY(log_quorin_chrono_ui_framerendertimes, "vyx.quorin.chrono.ui.framerendertimes", QtWarningMsg)

namespace Quorin {

const std::vector<LoggingCategoryAccessor>& applicationLoggingCategories()
{
    static const std::vector<LoggingCategoryAccessor> categories {
        &log_quorin,
        &log_quorin_location,
        &log_quorin_gui,
        &log_quorin_onlineupdater,
        &log_quorin_analysis,
        &log_quorin_database,
        &log_quorin_serato,
        &log_quorin_traktor,
        &log_quorin_rekordbox,
        &log_quorin_streaming,
        &log_quorin_database_model,
        &log_quorin_database_packing,
        &log_quorin_database_packing_chronometry,
        &log_quorin_database_collector,
        &log_quorin_controller_list,
        &log_quorin_controller_filetransfer,
        &log_quorin_controller_rekordbox_import_job,
        &log_quorin_controller_index_restorer,
        &log_quorin_controller_index,
        &log_quorin_controller_timedate,
        &log_quorin_network,
        &log_quorin_network_dhcpserver,
        &log_quorin_network_wifi,
        &log_quorin_firmware_upgrade,
        &log_quorin_missingfiles,
        &log_quorin_jobcontroller,
        &log_quorin_jobcontroller_idempotent,
        &log_quorin_librarian,
        &log_quorin_autoplaycontrol,
        &log_quorin_broadcast,
        &log_quorin_controller_itunes,
        &log_quorin_dazuza,
        &log_quorin_crash_report,
        &log_quorin_dazuza_trackdeck,
        &log_quorin_dazuza_playcuecontrol,
        &log_quorin_chrono_ui_frametoframetimes,
        &log_quorin_chrono_ui_framerendertimes,
    };
    return categories;
}

void traceLoggingCategories(const std::vector<LoggingCategoryAccessor>& categories)
{
    for (LoggingCategoryAccessor accessor : categories) {
        const QLoggingCategory& category = accessor();
        if (category.isDebugEnabled()) {
            QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug() << "init" << category.categoryName();
        }
    }
}

namespace {

// Runs when the program is loaded, before the logging chain exists: a logging rule in the
// environment that enables debug output for a category shows its line through Qt's default handler.
const bool g_startupTrace = [] {
    traceLoggingCategories(applicationLoggingCategories());
    return true;
}();

} // namespace

} // namespace Quorin
