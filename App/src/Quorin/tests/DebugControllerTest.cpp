#include "Quorin/DebugController.h"

#include "Quorin/LoggingCategories.h"
#include "QuorinTestMap.h"

#include "Platform/UnitPaths.h"
#include "StateMap/StringTranslator.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempUnitDir.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

class DebugControllerTest : public testsupport::TempUnitDirTest
{
protected:
    void SetUp() override { platform::setSimulationRoot(unit.root()); }
    void TearDown() override { platform::setSimulationRoot(QString()); }

    vyx::refptr<StringTranslator> debugSwitch(const char* category)
    {
        const vyx::refptr<Property> property = map->findProperty(std::string("/Debug/") + category);
        return property ? property->translatorAs<StringTranslator>() : nullptr;
    }

    vyx::refptr<QuorinStateMap> map = makeQuorinStateMap();
};

} // namespace

TEST_F(DebugControllerTest, SwitchesFollowAndSetTheCategoryLevels)
{
    vyx::refptr<DebugController> controller = vyx::make<DebugController>(nullptr, *map);
    const vyx::refptr<StringTranslator> gui = debugSwitch("vyx.quorin.gui");
    ASSERT_TRUE(gui);
    EXPECT_EQ(gui->string(), "0011");
    ASSERT_TRUE(debugSwitch("vyx.quorin.controller.timedate"));
    EXPECT_EQ(debugSwitch("vyx.quorin.controller.timedate")->string(), "1011");

    {
        testsupport::LogCapture capture;
        gui->setString("0000");
        qCWarning(log_quorin_gui) << "silenced";
        qCCritical(log_quorin_gui) << "silenced too";
        gui->setString("000");
        qCWarning(log_quorin_gui) << "still silenced";
        gui->setString("1101");
        qCInfo(log_quorin_gui) << "info";
        qCDebug(log_quorin_gui) << "debug";
        qCWarning(log_quorin_gui) << "no warning";
        EXPECT_EQ(capture.texts(), (QStringList { "info", "debug" }));
    }
    gui->setString("0011");

    // Destroyed: the switches are saved, and categories fall back to Qt's levels.
    gui->setString("0001");
    controller = nullptr;
    EXPECT_TRUE(QFile::exists(unit.unitPath("/media/qx77-internal/QuorinDebugState.json")));
    EXPECT_TRUE(log_quorin_gui().isWarningEnabled());
}

TEST_F(DebugControllerTest, SavedSwitchesComeBackInTheNextRun)
{
    {
        vyx::refptr<DebugController> controller = vyx::make<DebugController>(nullptr, *map);
        ASSERT_TRUE(debugSwitch("vyx.quorin.broadcast"));
        debugSwitch("vyx.quorin.broadcast")->setString("0101");
        EXPECT_TRUE(log_quorin_broadcast().isDebugEnabled());
    }
    EXPECT_FALSE(log_quorin_broadcast().isDebugEnabled());

    vyx::refptr<QuorinStateMap> second = makeQuorinStateMap();
    map = second;
    vyx::refptr<DebugController> controller = vyx::make<DebugController>(nullptr, *map);
    ASSERT_TRUE(debugSwitch("vyx.quorin.broadcast"));
    EXPECT_EQ(debugSwitch("vyx.quorin.broadcast")->string(), "0101");
    EXPECT_TRUE(log_quorin_broadcast().isDebugEnabled());
    EXPECT_FALSE(log_quorin_broadcast().isWarningEnabled());
    debugSwitch("vyx.quorin.broadcast")->setString("0011");
}

TEST_F(DebugControllerTest, CategoryOfAWorkerThreadWaitsForTheMainThread)
{
    vyx::refptr<DebugController> controller = vyx::make<DebugController>(nullptr, *map);
    std::unique_ptr<QLoggingCategory> category;
    std::thread worker([&] { category = std::make_unique<QLoggingCategory>("vyx.test.worker", QtWarningMsg); });
    worker.join();
    EXPECT_FALSE(debugSwitch("vyx.test.worker"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(debugSwitch("vyx.test.worker"));
    EXPECT_EQ(debugSwitch("vyx.test.worker")->string(), "0011");
    controller = nullptr;
    category.reset();
}
