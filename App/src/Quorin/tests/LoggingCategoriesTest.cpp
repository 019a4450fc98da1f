#include "Quorin/LoggingCategories.h"

#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <future>

TEST(LoggingCategoriesTest, DefaultLevels)
{
    struct Case
    {
        const QLoggingCategory& category;
        const char* name;
        bool info;
        bool warning;
    } cases[] = {
        { log_quorin(), "vyx.quorin", false, true },
        { log_quorin_gui(), "vyx.quorin.gui", false, true },
        { log_quorin_controller_timedate(), "vyx.quorin.controller.timedate", true, true },
        { log_quorin_chrono_ui_frametoframetimes(), "vyx.quorin.chrono.ui.frametoframetimes", true, true },
        { log_quorin_network_wifi(), "vyx.quorin.network.wifi", false, false },
        { log_quorin_controller_rekordbox_import_job(), "vyx.quorin.jobcontroller.rekordboximport", false, true },
        { log_quorin_controller_index_restorer(), "vyx.quorin.controller.indexrestorer", false, true },
        { log_quorin_dazuza_playcuecontrol(), "vyx.quorin.dazuza.playcue", false, true },
        { log_quorin_crash_report(), "vyx.quorin.crashreport", false, true },
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.category.categoryName(), c.name);
        EXPECT_FALSE(c.category.isDebugEnabled()) << c.name;
        EXPECT_EQ(c.category.isInfoEnabled(), c.info) << c.name;
        EXPECT_EQ(c.category.isWarningEnabled(), c.warning) << c.name;
        EXPECT_TRUE(c.category.isCriticalEnabled()) << c.name;
    }
    EXPECT_EQ(Quorin::applicationLoggingCategories().size(), 37u);
}

TEST(LoggingCategoriesTest, DeliveryFollowsTheLevels)
{
    testsupport::LogCapture capture;
    qCDebug(log_quorin_gui) << "gui debug";
    qCWarning(log_quorin_gui) << "gui warning";
    qCInfo(log_quorin_controller_timedate) << "timedate info";
    qCInfo(log_quorin_network_wifi) << "wifi info";
    qCWarning(log_quorin_network_wifi) << "wifi warning";
    EXPECT_EQ(capture.texts(), (QStringList { "gui warning", "timedate info" }));
}

TEST(LoggingCategoriesTest, TraceWritesInitForDebugEnabledCategories)
{
    testsupport::LogCapture capture;
    const_cast<QLoggingCategory&>(log_quorin_librarian()).setEnabled(QtDebugMsg, true);
    Quorin::traceLoggingCategories(Quorin::applicationLoggingCategories());
    const_cast<QLoggingCategory&>(log_quorin_librarian()).setEnabled(QtDebugMsg, false);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].category, "vyx.quorin.librarian");
    EXPECT_EQ(capture.messages()[0].text, "init vyx.quorin.librarian");
}

TEST(LoggingCategoriesTest, AccessorGivesOneObjectAcrossThreads)
{
    auto other = std::async(std::launch::async, [] { return &log_quorin_broadcast(); });
    EXPECT_EQ(other.get(), &log_quorin_broadcast());
}
