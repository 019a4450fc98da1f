#include "QuorinDazuza/LocationControl.h"

#include "DazuzaTestMap.h"

#include "StateMap/StateSerializer.h"
#include "StateMap/StringTranslator.h"
#include "StateMap/TwoStateTranslator.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempUnitDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace {

std::string text(StateMap* map, const char* path)
{
    return StringTranslator::stringFromProperty(map, QString::fromLatin1(path)).toStdString();
}

class LocationControlTest : public testsupport::TempUnitDirTest
{
protected:
    LocationControlTest()
    {
        QCoreApplication::setOrganizationName("VYX");
        QCoreApplication::setApplicationName("VantorTest");
        QCoreApplication::instance()->setProperty("UserFileFolder", "Vantor");
    }

    // The client's order: node, child, first stage, base path.
    vyx::refptr<LocationControl> build(const QString& basePath)
    {
        auto locations = vyx::make<LocationControl>(client.get(), map);
        client->addChildNode(locations.get());
        locations->initFirstStage();
        locations->setBasePath(basePath);
        return locations;
    }

    QString userFolder() const { return unit.unitPath("/media/qx77-internal/AppDataUser/VYX/VantorTest"); }

    vyx::refptr<QuorinStateMap> map = makeDazuzaTestMap();
    vyx::refptr<RefcountedStateNode> client = vyx::make<RefcountedStateNode>(nullptr, "Client", map);
};

TEST_F(LocationControlTest, ItemsBesideTheProgramAndUserFolders)
{
    const QString program = unit.filePath("opt/vantor/bin");
    QDir().mkpath(program + "/Firmware");
    QDir().mkpath(program + "/AssignmentFiles");
    testsupport::LogCapture log;
    auto locations = build(program);

    EXPECT_EQ(text(map.get(), "/Client/Locations/StatePath"), QString(userFolder() + "/State").toStdString());
    EXPECT_TRUE(QDir(userFolder() + "/State").exists());
    EXPECT_EQ(text(map.get(), "/Client/Locations/FirmwarePath"), QString(program + "/Firmware").toStdString());
    EXPECT_EQ(text(map.get(), "/Client/Locations/AssignmentPath"), QString(program + "/AssignmentFiles").toStdString());
    EXPECT_EQ(text(map.get(), "/Client/Locations/UserProfilesLocation"),
        QString(userFolder() + "/UserProfiles").toStdString());
    EXPECT_TRUE(QDir(userFolder() + "/UserProfiles").exists());
    EXPECT_FALSE(log.contains("Remapped:"));
    EXPECT_EQ(locations->findPath(LocationBase::User, QDir(), QString()).toStdString(), userFolder().toStdString());
    EXPECT_EQ(locations->findPath(LocationBase::Global, QDir(), QString()).toStdString(), userFolder().toStdString());
}

TEST_F(LocationControlTest, MissingItemsFallBackToTheRemapFolderFourLevelsUp)
{
    const QString program = unit.filePath("x/a/b/c/d");
    QDir().mkpath(program);
    const QString remap = unit.filePath("x/Apps/Quorin/AdditionalFiles/Vantor");
    QDir().mkpath(remap + "/Firmware");
    QLoggingCategory::setFilterRules(QStringLiteral("vyx.quorin.location.info=true"));
    testsupport::LogCapture log;
    auto locations = build(program);
    QLoggingCategory::setFilterRules(QString());

    EXPECT_EQ(text(map.get(), "/Client/Locations/FirmwarePath"), QString(remap + "/Firmware").toStdString());
    EXPECT_TRUE(log.contains("Remapped:"));
    // Found nowhere: still named beside the program.
    EXPECT_EQ(text(map.get(), "/Client/Locations/AssignmentPath"), QString(program + "/AssignmentFiles").toStdString());
}

TEST_F(LocationControlTest, StoredProfilesLocationSurvivesAndIsNotReplaced)
{
    const QString program = unit.filePath("bin");
    QDir().mkpath(program);
    auto first = build(program);
    auto profiles = map->getProperty("/Client/Locations/UserProfilesLocation")->translatorAs<StringTranslator>();
    profiles->setString(QStringLiteral("/elsewhere/Profiles"));
    const QString stateFile = unit.filePath("state.json");
    ASSERT_TRUE(StateSerializer(map, nullptr).saveToFile(stateFile, { "/Client/" }));

    map = makeDazuzaTestMap();
    client = vyx::make<RefcountedStateNode>(nullptr, "Client", map);
    map->setStateDeSerializer(stateFile);
    auto second = build(program);
    EXPECT_EQ(text(map.get(), "/Client/Locations/UserProfilesLocation"), QString("/elsewhere/Profiles").toStdString());
}

TEST_F(LocationControlTest, MusicFolderFoundFollowsMusicPath)
{
    auto locations = build(unit.filePath("bin"));
    auto music = map->getProperty("/Client/Locations/MusicPath")->translatorAs<StringTranslator>();
    auto found = map->getProperty("/Client/Locations/MusicFolderFound")->translatorAs<TwoStateTranslator>();
    ASSERT_TRUE(music && found);

    music->setString(unit.root());
    EXPECT_TRUE(found->state());
    EXPECT_EQ(found->string().toStdString(), "Yes");
    const int switches = found->stateTrueCount();
    music->setString(unit.root() + "/.");
    EXPECT_EQ(found->stateTrueCount(), switches) << "an unchanged answer is not written again";
    music->setString(unit.filePath("missing"));
    EXPECT_FALSE(found->state());
}

} // namespace
