#include "Platform/UnitPaths.h"
#include "TestSupport/TempUnitDir.h"

#include <QDir>

using testsupport::TempUnitDir;

TEST(UnitPathsTest, UnitTreesMapBelowTheRootAndOthersStay)
{
    TempUnitDir unit;
    const QString root = unit.root();
    struct Case
    {
        const char* path;
        QString expected;
    } cases[] = {
        { "/media/qx77-internal", root + "/media/qx77-internal" },
        { "/media/qx77-internal/", root + "/media/qx77-internal/" },
        { "/media/qx77-internal/AppDataUser/x/../y", root + "/media/qx77-internal/AppDataUser/y" },
        { "/media/usb-1/Vantor Library", root + "/media/usb-1/Vantor Library" },
        { "/sys/firmware/devicetree/base/belcora,product-code",
            root + "/sys/firmware/devicetree/base/belcora,product-code" },
        { "/mediaplayer/x", "/mediaplayer/x" },
        { "/tmp/vantor-quit-reason", "/tmp/vantor-quit-reason" },
        { "/sys/class/sound", "/sys/class/sound" },
        { "relative/media", "relative/media" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::unitPath(c.path), c.expected) << c.path;
    }
}

TEST(UnitPathsTest, RootFollowsTheEnvironmentUnlessOverridden)
{
    platform::setSimulationRoot(QString());
    qputenv(platform::kSimulationRootVariable, "/srv/sim//root/");
    EXPECT_EQ(platform::simulationRoot(), "/srv/sim/root");
    EXPECT_EQ(platform::unitPath("/media/a"), "/srv/sim/root/media/a");

    platform::setSimulationRoot("/other");
    EXPECT_EQ(platform::simulationRoot(), "/other");
    platform::setSimulationRoot(QString());

    qunsetenv(platform::kSimulationRootVariable);
    qputenv("XDG_DATA_HOME", "/home/dj/.data");
    EXPECT_EQ(platform::simulationRoot(), "/home/dj/.data/vantor-sim");
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", "/home/dj");
    EXPECT_EQ(platform::simulationRoot(), "/home/dj/.local/share/vantor-sim");
}

TEST(ProductCodeTest, ReadsTrimsLowersAndStopsAtZero)
{
    TempUnitDir unit;
    EXPECT_FALSE(platform::readProductCode().has_value());

    struct Case
    {
        QByteArray bytes;
        QString lower;
        QString kept;
    } cases[] = {
        { "KA41", "ka41", "KA41" },
        { "  ABC12\n", "abc12", "ABC12" },
        { QByteArray("KA41\0garbage", 12), "ka41", "KA41" },
        { "", "", "" },
    };
    for (const Case& c : cases) {
        unit.writeFile(platform::kProductCodeFile, c.bytes);
        const auto lower = platform::readProductCode();
        const auto kept = platform::readProductCode(platform::ProductCodeCase::Kept);
        ASSERT_TRUE(lower.has_value() && kept.has_value());
        EXPECT_EQ(*lower, c.lower);
        EXPECT_EQ(*kept, c.kept);
    }
}
