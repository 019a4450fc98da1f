#include "QuorinDazuza/ProfilePreferencesControl.h"

#include "PreferencesTestSupport.h"

#include "StateMap/ChildListTranslator.h"
#include "StateMap/StateSerializer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const std::string kApp = "/Client/Preferences/Profile/Application/";
const std::string kUser = "/Client/Preferences/Profile/User/";

class CountingObserver : public Property::Observer, public vyx::refcounted
{
public:
    void stateChanged(Property*) override { ++changes; }
    int changes = 0;
};

class ProfilePreferencesControlTest : public PreferencesFixture
{
protected:
    void build()
    {
        preferences = vyx::make<RefcountedStateNode>(client.get(), "Preferences", map);
        profile = vyx::make<RefcountedStateNode>(preferences.get(), "Profile", map);
        application = vyx::make<ProfilePreferencesControl>(
            ProfilePreferencesControl::kApplicationProfileNodeName, profile.get(), map, timer.get());
        user = vyx::make<ProfilePreferencesControl>(
            ProfilePreferencesControl::kUserProfileNodeName, profile.get(), map, timer.get());
        profile->addChildNode(application.get());
    }

    QJsonObject readFile(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qs(path);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    vyx::refptr<RefcountedStateNode> preferences;
    vyx::refptr<RefcountedStateNode> profile;
    vyx::refptr<ProfilePreferencesControl> application;
    vyx::refptr<ProfilePreferencesControl> user;
};

TEST_F(ProfilePreferencesControlTest, DefaultsAndListsFollowTheModel)
{
    setConfiguration(map.get(), "QuantizeIncludesOffState", "true");
    setConfiguration(map.get(), "DeckProtectEnabled", "true");
    setConfiguration(map.get(), "Player", "true");
    setConfiguration(map.get(), "NumberOfDecks", "2");
    build();

    EXPECT_EQ(qs(listText(kApp + "BpmTolerance")), "\u00b13");
    EXPECT_EQ(qs(listText(kApp + "DefaultSpeedRange")), "\u00b18");
    EXPECT_EQ(qs(listText(kApp + "DefaultLoopSize")), "4");
    EXPECT_EQ(
        at<StringListTranslator>(kApp + "BPMRange")->getQStringList(), ProfilePreferencesControl::kBPMRangeValues);
    EXPECT_EQ(qs(listText(kApp + "BPMRange")), "78-155");
    EXPECT_EQ(qs(listText(kApp + "KeyCompatibility")), "Compatible");
    EXPECT_EQ(qs(listText(kApp + "KeyDisplayMode")), "Camelot");
    EXPECT_EQ(qs(listText(kApp + "LockPlayingDeck")), "On");
    EXPECT_EQ(qs(listText(kApp + "Product")), "DV310/M | DV420/M");
    EXPECT_FLOAT_EQ(at<NormalizedFloatTranslator>(kApp + "TrackEndWarningTime")->unnormalized(), 30.0f);
    EXPECT_TRUE(isOn(kApp + "TimeDisplayMode"));
    EXPECT_TRUE(isOn(kApp + "ColorizeKey"));

    // Only the live list offers "Off"; "1" is the default wherever it stands.
    EXPECT_EQ(at<StringListTranslator>(kApp + "QuantizeToGrid")->getQStringList().first(), "Off");
    EXPECT_EQ(qs(listText(kApp + "QuantizeToGrid")), "1");
    EXPECT_EQ(at<StringListTranslator>(kUser + "QuantizeToGrid")->numStrings(), 5);
    EXPECT_EQ(qs(listText(kUser + "QuantizeToGrid")), "1");

    // Eight A/B colours always; one deck colour per deck of an embedded unit.
    EXPECT_EQ(qs(at<ColorTranslator>(kApp + "PlayerColor4A")->color().name()), "#2b84ef");
    EXPECT_EQ(qs(at<ColorTranslator>(kApp + "PlayerColor4B")->color().name()), "#02c63e");
    EXPECT_EQ(qs(at<ColorTranslator>(kApp + "PlayerColor2")->color().name()), "#00ff00");
    EXPECT_FALSE(map->findProperty(kApp + "PlayerColor3"));
    EXPECT_EQ(application->deckColorCount(), 2u);
}

TEST_F(ProfilePreferencesControlTest, HeldStepperRunsToTheLimitOnTheDazuzaClock)
{
    build();
    auto time = at<NormalizedFloatTranslator>(kApp + "TrackEndWarningTime");
    time->setUnnormalized(88.0f);
    setOn(kApp + "IncrementTrackEndWarningTime", true);
    EXPECT_FLOAT_EQ(time->unnormalized(), 89.0f) << "one step at the press";
    advance(0.5);
    EXPECT_FLOAT_EQ(time->unnormalized(), 89.0f);
    advance(0.5);
    EXPECT_FLOAT_EQ(time->unnormalized(), 90.0f) << "the next after 1.0 s";
    advance(0.05);
    advance(0.05);
    EXPECT_FLOAT_EQ(time->unnormalized(), 90.0f) << "clamped at the top";
    setOn(kApp + "IncrementTrackEndWarningTime", false);

    time->setUnnormalized(1.0f);
    setOn(kApp + "DecrementTrackEndWarningTime", true);
    advance(1.0);
    advance(0.05);
    EXPECT_FLOAT_EQ(time->unnormalized(), 0.0f);
    setOn(kApp + "DecrementTrackEndWarningTime", false);
    time->setUnnormalized(10.0f);
    advance(1.0);
    EXPECT_FLOAT_EQ(time->unnormalized(), 10.0f) << "released: no more steps";
}

// Saving from the live node copies it into the staging node first, except the three settings a
// profile does not carry; "QuantizeToGrid" travels by its text.
TEST_F(ProfilePreferencesControlTest, SaveCopiesIntoTheStagingNodeAndWritesIt)
{
    setConfiguration(map.get(), "QuantizeIncludesOffState", "true");
    build();
    selectText(kApp + "SyncMode", "Tempo");
    selectText(kApp + "QuantizeToGrid", "4");
    setOn(kApp + "ColorizeKey", false);
    setOn(kApp + "PadLock", true);
    application->setName("Club");
    const QString file = dir.filePath("out/Club.profile");
    application->saveProfilePreferences(file);

    EXPECT_EQ(qs(listText(kUser + "SyncMode")), "Tempo");
    EXPECT_EQ(qs(listText(kUser + "QuantizeToGrid")), "4");
    EXPECT_TRUE(isOn(kUser + "PadLock"));
    EXPECT_TRUE(isOn(kUser + "ColorizeKey")) << "not carried by profiles";
    EXPECT_EQ(qs(text(kUser + "Name")), "Club");

    const QJsonObject entries = readFile(file)["data"].toObject()["User"].toObject()["children"].toObject();
    EXPECT_EQ(qs(entries["SyncMode"].toObject()["string"].toString()), "Tempo");
    EXPECT_EQ(qs(entries["QuantizeToGrid"].toObject()["string"].toString()), "4");
    EXPECT_FALSE(entries.contains("AutoPlay"));
    EXPECT_FALSE(entries.contains("IncrementTrackEndWarningTime"));

    // A live choice the staging list lacks falls back to the staging default.
    selectText(kApp + "QuantizeToGrid", "Off");
    application->copyPreferencesToUserProfileNode();
    EXPECT_EQ(qs(listText(kUser + "QuantizeToGrid")), "1");
}

TEST_F(ProfilePreferencesControlTest, LoadAppliesTheFileAndNotifiesEveryStoredProperty)
{
    setConfiguration(map.get(), "QuantizeIncludesOffState", "true");
    build();
    selectText(kUser + "SyncMode", "Bar");
    selectText(kUser + "QuantizeToGrid", "1/2");
    setOn(kUser + "ColorizeKey", false);
    setOn(kUser + "RemoteStartStop", false);
    selectText(kUser + "Product", "KORVANE 4");
    at<ColorTranslator>(kUser + "PlayerColor1A")->setColor(QColor("#123456"));
    const QString file = dir.filePath("p.profile");
    user->saveProfilePreferences(file);

    auto observer = vyx::make<CountingObserver>();
    map->getProperty(kApp + "PadLock")->addObserver(observer.get());
    const int before = observer->changes;
    ASSERT_TRUE(application->loadProfilePreferences(file));
    EXPECT_EQ(qs(listText(kApp + "SyncMode")), "Bar");
    EXPECT_EQ(qs(listText(kApp + "QuantizeToGrid")), "1/2") << "by text across lists of different length";
    EXPECT_EQ(qs(at<ColorTranslator>(kApp + "PlayerColor1A")->color().name()), "#123456");
    EXPECT_TRUE(isOn(kApp + "ColorizeKey"));
    EXPECT_TRUE(isOn(kApp + "RemoteStartStop"));
    EXPECT_EQ(qs(listText(kApp + "Product")), "DV310/M | DV420/M");
    EXPECT_GT(observer->changes, before) << "an unchanged stored property is announced too";
}

TEST_F(ProfilePreferencesControlTest, MissingEntriesKeepTheirValuesAndStayListed)
{
    build();
    const QString file = dir.filePath("p.profile");
    user->saveProfilePreferences(file);
    QJsonObject root = readFile(file);
    QJsonObject data = root["data"].toObject();
    QJsonObject userNode = data["User"].toObject();
    QJsonObject children = userNode["children"].toObject();
    children.remove("PadLock");
    userNode["children"] = children;
    data["User"] = userNode;
    root["data"] = data;
    writeFile(file, QJsonDocument(root).toJson());

    setOn(kApp + "PadLock", true);
    ASSERT_TRUE(application->loadProfilePreferences(file));
    EXPECT_TRUE(isOn(kApp + "PadLock"));
    auto children2 = map->getProperty(kApp + "children")->translatorAs<ChildListTranslator>();
    ASSERT_TRUE(children2);
    EXPECT_TRUE(children2->children().contains("PadLock"));
}

// A profile from a drive is outside input: one unusable entry and nothing at all changes.
TEST_F(ProfilePreferencesControlTest, BadFileChangesNothing)
{
    build();
    selectText(kUser + "SyncMode", "Tempo");
    const QString good = dir.filePath("good.profile");
    user->saveProfilePreferences(good);
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(goodFile.readAll()).object();

    auto withEntry = [&](const char* name, const QJsonValue& entry) {
        QJsonObject copy = root;
        QJsonObject data = copy["data"].toObject();
        QJsonObject userNode = data["User"].toObject();
        QJsonObject children = userNode["children"].toObject();
        children[name] = entry;
        userNode["children"] = children;
        data["User"] = userNode;
        copy["data"] = data;
        return QJsonDocument(copy).toJson();
    };
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "not JSON", "{ \"data\": " },
        { "no data", "{}" },
        { "no User", "{\"data\": {\"Other\": {}}}" },
        { "wrong type", withEntry("SyncMode", QJsonObject { { "type", 1 }, { "state", true } }) },
        { "unknown choice", withEntry("BpmTolerance", QJsonObject { { "type", 4 }, { "string", "\u00b199" } }) },
        { "out of range", withEntry("TrackEndWarningTime", QJsonObject { { "type", 0 }, { "value", 500.0 } }) },
        { "not a number", withEntry("TrackEndWarningTime", QJsonObject { { "type", 0 }, { "value", "x" } }) },
        { "not a colour", withEntry("PlayerColor1A", QJsonObject { { "type", 16 }, { "color", "no colour" } }) },
        { "not a state", withEntry("PadLock", QJsonObject { { "type", 1 }, { "state", 1 } }) },
        { "not an object", withEntry("PadLock", QJsonValue(7)) },
        { "empty entry", withEntry("PadLock", QJsonObject()) },
        { "too large", QByteArray(ProfilePreferencesControl::kMaxProfileFileSize + 1, ' ') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath("bad.profile");
        writeFile(file, c.bytes);
        selectText(kApp + "SyncMode", "Beat");
        EXPECT_FALSE(application->loadProfilePreferences(file));
        EXPECT_EQ(qs(listText(kApp + "SyncMode")), "Beat");
    }
    EXPECT_TRUE(application->loadProfilePreferences(good));
    EXPECT_EQ(qs(listText(kApp + "SyncMode")), "Tempo");
}

TEST_F(ProfilePreferencesControlTest, ResetKeepsTheUnitSettingsAndEmptiesTheName)
{
    build();
    application->setName("Club");
    selectText(kApp + "SyncMode", "Tempo");
    setOn(kApp + "ColorizeKey", false);
    setOn(kApp + "RemoteStartStop", false);
    selectText(kApp + "Product", "KORVANE 4");
    at<ColorTranslator>(kApp + "PlayerColor2B")->setColor(QColor("#010203"));
    at<ColorTranslator>(kApp + "PlayerColor1")->setColor(QColor("#010203"));
    application->resetToDefault();
    EXPECT_EQ(qs(text(kApp + "Name")), "");
    EXPECT_EQ(qs(listText(kApp + "SyncMode")), "Beat");
    EXPECT_EQ(qs(at<ColorTranslator>(kApp + "PlayerColor2B")->color().name()), "#02c63e");
    EXPECT_EQ(qs(at<ColorTranslator>(kApp + "PlayerColor1")->color().name()), "#ff0000");
    EXPECT_FALSE(isOn(kApp + "ColorizeKey"));
    EXPECT_FALSE(isOn(kApp + "RemoteStartStop"));
    EXPECT_EQ(qs(listText(kApp + "Product")), "KORVANE 4");
}

} // namespace
