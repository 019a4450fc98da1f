#include "QuorinDazuza/ProfilesControl.h"

#include "QuorinDazuza/PreferencesControl.h"

#include "PreferencesTestSupport.h"

#include <QDir>
#include <QFile>

namespace {

const std::string kProfile = "/Client/Preferences/Profile/";
const std::string kApp = kProfile + "Application/";
const std::string kUser = kProfile + "User/";
const std::string kDevice = "/Client/Librarian/DevicesController/CurrentDevice";
const std::string kDeviceName = "/Client/Librarian/DevicesController/CurrentDeviceName";

class ProfilesControlTest : public PreferencesFixture
{
protected:
    // Drive `name` current, with user profiles `existing` already on the unit.
    void start(const QString& driveName, const QStringList& existing = {})
    {
        QDir().mkpath(profilesFolder());
        for (const QString& name : existing) {
            writeProfile(name);
        }
        insertDrive(driveName);
        preferences = vyx::make<PreferencesControl>(client.get(), map, timer);
        client->addChildNode(preferences.get());
        profiles = preferences->profilesControl();
    }

    void insertDrive(const QString& name)
    {
        QDir().mkpath(drive(name) + "/Vantor Library");
        setText(kDevice, drive(name));
        setText(kDeviceName, name);
    }

    // A user profile file whose SyncMode names it apart.
    void writeProfile(const QString& name, const char* syncMode = "Bar")
    {
        auto scratch = makeDazuzaTestMap();
        auto scratchTimer = vyx::make<QuorinTimer>(scratch, &PreferencesFixture::clock);
        auto root = vyx::make<RefcountedStateNode>(nullptr, "Client", scratch);
        auto prefs = vyx::make<RefcountedStateNode>(root.get(), "Preferences", scratch);
        auto node = vyx::make<RefcountedStateNode>(prefs.get(), "Profile", scratch);
        auto userNode = vyx::make<ProfilePreferencesControl>("User", node.get(), scratch, scratchTimer.get());
        userNode->setName(name);
        auto mode
            = scratch->getProperty("/Client/Preferences/Profile/User/SyncMode")->translatorAs<StringListTranslator>();
        mode->setCurrentIdx(mode->getQStringList().indexOf(syncMode));
        userNode->saveProfilePreferences(profilesFolder() + "/" + name + ".profile");
    }

    QStringList list() { return at<StringListTranslator>(kProfile + "ProfileList")->getQStringList(); }
    int index() { return at<StringListTranslator>(kProfile + "ProfileList")->currentIdx(); }
    void select(int i) { at<StringListTranslator>(kProfile + "ProfileList")->setCurrentIdx(i); }
    void trigger(const char* name) { setOn(kProfile + name, true); }
    bool profileExists(const QString& name) { return QFile::exists(profilesFolder() + "/" + name + ".profile"); }
    QString deviceProfile(const QString& driveName) { return drive(driveName) + "/Vantor Library/user.profile"; }
    QStringList profileFiles() { return QDir(profilesFolder()).entryList({ "*.profile" }); }

    vyx::refptr<PreferencesControl> preferences;
    ProfilesControl* profiles = nullptr;
};

TEST_F(ProfilesControlTest, SelectingAProfileSavesThePreviousAndLoadsIt)
{
    writeProfile("B", "Tempo");
    start("USB1", { "A" });
    writeProfile("B", "Tempo");
    profiles->fillProfilesList(0);
    EXPECT_EQ(list(), QStringList({ "USB1", "A", "B" }));
    EXPECT_TRUE(profiles->currentProfileName().isEmpty() || profiles->currentProfileName() == "USB1");

    select(1);
    EXPECT_EQ(profiles->currentProfileName(), "A");
    EXPECT_EQ(list().at(1), "A (USB1)");
    EXPECT_EQ(qs(listText(kUser + "SyncMode")), "Bar");
    selectText(kUser + "SyncMode", "Beat"); // edited while A is current

    select(2);
    EXPECT_EQ(profiles->currentProfileName(), "B");
    EXPECT_EQ(list(), QStringList({ "USB1", "A", "B (USB1)" }));
    EXPECT_EQ(qs(listText(kUser + "SyncMode")), "Tempo");
    EXPECT_EQ(qs(text(kUser + "Name")), "B");
    EXPECT_EQ(qs(text(kApp + "Name")), "B");

    select(1);
    EXPECT_EQ(qs(listText(kUser + "SyncMode")), "Beat") << "A was saved when B was selected";
}

TEST_F(ProfilesControlTest, DriveEntryWithoutAProfileResetsTheStagingNode)
{
    start("USB1", { "A" });
    select(1);
    selectText(kUser + "SyncMode", "Tempo");
    select(0);
    EXPECT_EQ(profiles->currentProfileName(), "USB1");
    EXPECT_EQ(qs(listText(kUser + "SyncMode")), "Beat");
    EXPECT_FALSE(at<TwoStateTranslator>(kProfile + "Delete")->editable());
}

TEST_F(ProfilesControlTest, NewCopyDeleteAndRename)
{
    start("USB1");
    trigger("New");
    EXPECT_EQ(profiles->currentProfileName(), "My Profile");
    EXPECT_TRUE(isOn(kProfile + "Rename"));
    EXPECT_FALSE(isOn(kProfile + "New"));
    setOn(kProfile + "Rename", false);
    trigger("New");
    EXPECT_EQ(profiles->currentProfileName(), "My Profile 1");
    EXPECT_EQ(list().at(index()), "My Profile 1 (USB1)");
    EXPECT_TRUE(isOn(kProfile + "Rename"));

    select(0);
    trigger("Copy");
    EXPECT_EQ(profiles->currentProfileName(), "USB1 1");
    EXPECT_TRUE(profileExists("USB1 1"));

    // Listed by file name, ignoring case: "My Profile 1", "My Profile", "USB1 1". Delete the last.
    profiles->fillProfilesList(3);
    ASSERT_EQ(profiles->currentProfileName(), "USB1 1");
    trigger("Delete");
    EXPECT_FALSE(profileExists("USB1 1"));
    EXPECT_EQ(index(), 2);
    EXPECT_EQ(profiles->currentProfileName(), "My Profile");

    // Renaming to the drive's own name gives a unique name built from it.
    setText(kProfile + "EditProfileName", "USB1 (USB1)");
    EXPECT_EQ(profiles->currentProfileName(), "USB1 1");
    EXPECT_TRUE(profileExists("USB1 1"));
    EXPECT_FALSE(profileExists("My Profile"));
    EXPECT_EQ(qs(text(kProfile + "EditProfileName")), "USB1 1");

    trigger("Delete");
    trigger("Delete");
    EXPECT_EQ(index(), 0) << "no user profile left: the drive entry";
    EXPECT_TRUE(profileFiles().isEmpty());
}

TEST_F(ProfilesControlTest, RenamingOntoAnotherProfileKeepsThatProfile)
{
    start("USB1", { "A" });
    writeProfile("B", "Tempo");
    profiles->fillProfilesList(0);
    select(1);
    ASSERT_EQ(profiles->currentProfileName(), "A");
    setText(kProfile + "EditProfileName", "B");
    EXPECT_EQ(profiles->currentProfileName(), "B 1");
    EXPECT_EQ(profileFiles(), QStringList({ "B 1.profile", "B.profile" }));
    select(list().indexOf("B"));
    EXPECT_EQ(qs(listText(kUser + "SyncMode")), "Tempo") << "B still holds its own values";
}

TEST_F(ProfilesControlTest, SavingWritesTheProfileAndTheDrive)
{
    start("USB1", { "A" });
    select(1);
    selectText(kUser + "SyncMode", "Tempo");
    trigger("SaveCurrentProfile");
    EXPECT_FALSE(isOn(kProfile + "SaveCurrentProfile"));
    ASSERT_TRUE(QFile::exists(deviceProfile("USB1")));

    // The live preferences go to the drive, through the staging node.
    selectText(kApp + "SyncMode", "Bar");
    setOn(kApp + "ColorizeKey", false);
    trigger("SaveApplicationProfile");
    EXPECT_EQ(qs(listText(kUser + "SyncMode")), "Bar");
    EXPECT_TRUE(isOn(kUser + "ColorizeKey"));

    selectText(kApp + "SyncMode", "Beat");
    trigger("LoadApplicationProfile");
    EXPECT_EQ(qs(listText(kApp + "SyncMode")), "Bar");
    EXPECT_FALSE(isOn(kApp + "ColorizeKey")) << "the unit's own setting stays";
}

TEST_F(ProfilesControlTest, DriveProfileIsOfferedWhenTheDriveHasOne)
{
    start("USB1");
    trigger("SaveApplicationProfile");
    setOn("/GUI/AskToLoadProfile", true);
    EXPECT_TRUE(isOn(kProfile + "ShowLoadDialog"));
    EXPECT_FALSE(isOn("/GUI/AskToLoadProfile"));

    insertDrive("USB2");
    setOn("/GUI/AskToLoadProfile", true);
    EXPECT_TRUE(isOn("/GUI/FinshedLoadingProfile"));
}

// A drive change with the drive's profile current must not leave a user profile named after
// the drive that went away.
TEST_F(ProfilesControlTest, DriveChangeNeverSavesTheOldDriveAsAUserProfile)
{
    start("USB1", { "A" });
    select(1);
    select(0);
    ASSERT_EQ(profiles->currentProfileName(), "USB1");
    selectText(kUser + "SyncMode", "Tempo");
    insertDrive("USB2");
    EXPECT_FALSE(profileExists("USB1"));
    EXPECT_EQ(list().first(), "USB2");
    EXPECT_EQ(profiles->currentProfileName(), "USB2");
    EXPECT_FALSE(QFile::exists(deviceProfile("USB2"))) << "nothing was saved onto the new drive either";
}

TEST_F(ProfilesControlTest, DriveNamesAreMatchedLiterally)
{
    start("USB (1)+", { "A" });
    select(1);
    EXPECT_EQ(list().at(1), "A (USB (1)+)");
    EXPECT_EQ(profiles->stripDeviceNameIfPresent("A (USB (1)+)"), "A");
    EXPECT_EQ(profiles->stripDeviceNameIfPresent("A (USB 1+)"), "A (USB 1+)");
    setText(kDeviceName, "a.*(b");
    EXPECT_EQ(profiles->stripDeviceNameIfPresent("x (a.*(b)"), "x");
    EXPECT_EQ(profiles->stripDeviceNameIfPresent("x (aXYZ(b)"), "x (aXYZ(b)");
}

TEST_F(ProfilesControlTest, QuittingSavesOnlyWhatIsCurrent)
{
    start("USB1", { "A" });
    profiles->appIsAboutToQuit();
    EXPECT_FALSE(QFile::exists(deviceProfile("USB1"))) << "nothing selected yet";

    select(1);
    select(0);
    profiles->appIsAboutToQuit();
    EXPECT_TRUE(QFile::exists(deviceProfile("USB1")));
    EXPECT_EQ(profileFiles(), QStringList({ "A.profile" }));
}

} // namespace
