#include "QuorinDazuza/ProfileManager.h"

#include "DazuzaTestMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ProfileManagerTest : public ::testing::Test
{
protected:
    ProfileManagerTest()
    {
        folder = dir.filePath("Profiles");
        map->registerProperty("/Client/Locations/UserProfilesLocation",
            StringTranslator::createInitialState(folder.toUtf8().constData(), false), true);
    }

    void touch(const QString& name, const QByteArray& content = "x")
    {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray read(const QString& name)
    {
        QFile file(folder + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString folder;
    vyx::refptr<QuorinStateMap> map = makeDazuzaTestMap();
    ProfileManager manager { map };
};

TEST_F(ProfileManagerTest, FolderIsCreatedAndProfilesListedByName)
{
    EXPECT_EQ(manager.userProfilesLocation(), folder);
    EXPECT_TRUE(QDir(folder).exists());
    touch("b.profile");
    touch("A.profile");
    touch("x.profile.profile");
    touch("notes.txt");
    QDir(folder).mkdir("old.profile");
    EXPECT_EQ(manager.availableProfiles(), QStringList({ "A", "b", "old", "x" }));
    EXPECT_EQ(manager.getLocalProfilePathByName("A"), folder + "/A.profile");
    EXPECT_EQ(manager.getDeviceProfilePathByName("/media/usb"), "/media/usb");
}

TEST_F(ProfileManagerTest, EmptyLocationIsRetriedLater)
{
    auto emptyMap = makeDazuzaTestMap();
    ProfileManager unset(emptyMap);
    EXPECT_TRUE(unset.userProfilesLocation().isEmpty());
    EXPECT_TRUE(unset.availableProfiles().isEmpty());
    emptyMap->registerProperty("/Client/Locations/UserProfilesLocation",
        StringTranslator::createInitialState(folder.toUtf8().constData(), false), true);
    EXPECT_EQ(unset.userProfilesLocation(), folder);
}

TEST_F(ProfileManagerTest, UniqueNames)
{
    struct Case
    {
        QStringList existing;
        QString requested;
        QString expected;
    };
    const Case cases[] = {
        { {}, "My Profile", "My Profile" },
        { { "My Profile" }, "My Profile", "My Profile 1" },
        { { "My Profile", "My Profile 1" }, "My Profile", "My Profile 2" },
        { { "Club Set 3" }, "Club Set 3", "Club Set 1" },
        { { "Set 12 b", "Set 1" }, "Set 12 b", "Set 2" },
        { { "USB1 1" }, "USB1 1", "USB1 2" },
    };
    for (const Case& c : cases) {
        QDir(folder).removeRecursively();
        manager.userProfilesLocation();
        QDir().mkpath(folder);
        for (const QString& name : c.existing) {
            touch(name + ".profile");
        }
        EXPECT_EQ(manager.getUniqueNameForNewProfile(c.requested), c.expected) << c.requested.toStdString();
    }
}

TEST_F(ProfileManagerTest, RenameReplacesAndRemoveDeletes)
{
    manager.userProfilesLocation();
    touch("A.profile", "from A");
    touch("B.profile", "from B");
    manager.renameProfile("A", "B");
    EXPECT_FALSE(QFile::exists(folder + "/A.profile"));
    EXPECT_EQ(read("B.profile"), "from A");

    manager.renameProfile("Missing", "Missing");
    manager.renameProfile("Missing", "C");
    EXPECT_FALSE(QFile::exists(folder + "/C.profile"));

    manager.removeProfile("B");
    EXPECT_FALSE(QFile::exists(folder + "/B.profile"));
}

// A name is one path component: nothing outside the folder, nor the folder itself, is touched.
TEST_F(ProfileManagerTest, NamesThatAreNotOneComponentHaveNoPath)
{
    manager.userProfilesLocation();
    QFile outside(dir.filePath("victim.profile"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    touch("A.profile");
    for (const QString& bad :
        { QString("../victim"), QString("."), QString(".."), QString("a/b"), QString("victim") + QChar(0) + "/x" }) {
        EXPECT_TRUE(manager.getLocalProfilePathByName(bad).isEmpty()) << bad.toStdString();
        manager.removeProfile(bad);
        manager.renameProfile("A", bad);
        manager.renameProfile(bad, "A");
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("victim.profile")));
    EXPECT_TRUE(QFile::exists(folder + "/A.profile"));
}

} // namespace
