#include "StateMap/ChildListTranslator.h"
#include "StateMap/DoubleTranslator.h"
#include "StateMap/LockFreeRingBufferTranslator.h"
#include "StateMap/StateDeSerializer.h"
#include "StateMap/StateNode.h"
#include "StateMap/StateSerializer.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

#include "StateMapTestSupport.h"

#include <TestSupport/LogCapture.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace statemaptest;

namespace {

State text(const char* value)
{
    return StringTranslator::createInitialState(value, false);
}

// The client side as it registers at start-up: a node with persistent values and a child node.
class ClientNode : public StateNode
{
public:
    ClientNode(const vyx::refptr<StateMap>& map, double volume = 0.5, const char* name = "Default")
        : StateNode(nullptr, "Client", map, false)
    {
        this->name = registerProperty("Name", text(name), Observe | Persistent);
        this->volume = registerProperty("Volume", DoubleTranslator::createInitialState(volume), Persistent);
        this->session = registerProperty("Session", text("fresh"), 0);
        this->pinned = registerProperty("Pinned", text("pin"), Persistent | DoNotRestore);
        preferences = vyx::make<StateNode>(StateNodeDefinition { this, map, "Preferences" });
        theme = preferences->registerProperty("Theme", text("Light"), Persistent);
    }
    ~ClientNode() override { cleanForDestruction(true); }
    void stateChanged(Property*) override { ++calls; }

    vyx::refptr<Property> name, volume, session, pinned, theme;
    vyx::refptr<StateNode> preferences;
    int calls = 0;
};

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList childNames(const vyx::refptr<Property>& children)
{
    return children->translatorAs<ChildListTranslator>()->children();
}

QString string(const vyx::refptr<Property>& property)
{
    return property->translatorAs<StringTranslator>()->string();
}

} // namespace

class StateFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString file = dir.filePath("QuorinClientState.json");

    // Saves a client whose values were changed from their defaults.
    void saveChangedClient()
    {
        vyx::refptr<StateMap> map = makeMap();
        vyx::refptr<ClientNode> clientRef = vyx::make<ClientNode>(map);
        ClientNode& client = *clientRef;
        client.name->translatorAs<StringTranslator>()->setString("Stage");
        client.volume->translatorAs<DoubleTranslator>()->setValue(0.75);
        client.session->translatorAs<StringTranslator>()->setString("old session");
        client.pinned->translatorAs<StringTranslator>()->setString("saved pin");
        client.theme->translatorAs<StringTranslator>()->setString("Dark");
        ASSERT_TRUE(StateSerializer(map, nullptr).saveToFile(file, { "/Client/" }));
    }
};

TEST_F(StateFileTest, FileLayout)
{
    saveChangedClient();
    const QJsonObject root = QJsonDocument::fromJson(readFile(file).toUtf8()).object();
    ASSERT_EQ(root.keys(), QStringList({ "data" }));
    const QJsonObject client = root.value("data").toObject().value("Client").toObject();
    EXPECT_FALSE(client.contains("type")); // top-level entries carry no type name
    EXPECT_EQ(client.value("childorder").toArray(), QJsonArray({ "Name", "Volume", "Pinned", "Preferences" }));
    const QJsonObject children = client.value("children").toObject();
    EXPECT_EQ(children.value("Name").toObject(), QJsonObject({ { "type", 8 }, { "string", "Stage" } }));
    EXPECT_EQ(children.value("Volume").toObject(), QJsonObject({ { "type", 14 }, { "value", 0.75 } }));
    EXPECT_FALSE(children.contains("Session"));
    const QJsonObject preferences = children.value("Preferences").toObject();
    EXPECT_EQ(preferences.value("type").toString(), "Node");
    EXPECT_EQ(preferences.value("children").toObject().value("Theme").toObject(),
        QJsonObject({ { "type", 8 }, { "string", "Dark" } }));
    // Indented, as the unit writes it.
    EXPECT_TRUE(readFile(file).contains("\n    \"data\": {"));
}

TEST_F(StateFileTest, PersistentPropertiesRestoreAsTheyRegister)
{
    saveChangedClient();
    vyx::refptr<StateMap> map = makeMap();
    map->setStateDeSerializer(file);
    vyx::refptr<ClientNode> clientRef = vyx::make<ClientNode>(map);
    ClientNode& client = *clientRef;
    EXPECT_EQ(string(client.name), "Stage");
    EXPECT_EQ(client.volume->translatorAs<DoubleTranslator>()->value(), 0.75);
    EXPECT_EQ(string(client.theme), "Dark");
    EXPECT_EQ(string(client.session), "fresh"); // not persistent
    EXPECT_EQ(string(client.pinned), "pin"); // persistent, but the initial value wins
    EXPECT_TRUE(client.name->hasBeenSet());
    EXPECT_FALSE(client.session->hasBeenSet());

    // While the file is installed nobody is told; afterwards every observer is told once.
    const int before = client.calls;
    client.name->translatorAs<StringTranslator>()->setString("Stage 2");
    EXPECT_EQ(client.calls, before);
    map->resetStateDeSerializer();
    map->updateObservers();
    EXPECT_EQ(client.calls, before + 1);
    EXPECT_FALSE(client.name->hasBeenSet());
}

TEST_F(StateFileTest, DamagedFileGivesDefaultsAndSaysSo)
{
    saveChangedClient();
    const QByteArray good = readFile(file).toUtf8();
    const QString other = dir.filePath("QuorinGuiState.json");
    writeFile(other, good);

    const QByteArray damaged[] = { good.left(good.size() / 2), QByteArray("\x00\xff garbage", 10), QByteArray("[1,2]"),
        QByteArray("{\"data\": 5}"), QByteArray() };
    for (const QByteArray& bytes : damaged) {
        writeFile(file, bytes);
        testsupport::LogCapture log;
        vyx::refptr<StateMap> map = makeMap();
        map->setStateDeSerializer(file);
        vyx::refptr<ClientNode> clientRef = vyx::make<ClientNode>(map);
        ClientNode& client = *clientRef;
        EXPECT_EQ(string(client.name), "Default");
        EXPECT_EQ(client.volume->translatorAs<DoubleTranslator>()->value(), 0.5);
        EXPECT_EQ(string(client.theme), "Light");
        if (!bytes.startsWith("{\"data\"")) {
            EXPECT_TRUE(log.contains(QtWarningMsg, "State file QuorinClientState.json is damaged"))
                << bytes.toStdString();
        }
        map->resetStateDeSerializer();
        // The other file still restores in full.
        vyx::refptr<StateMap> second = makeMap();
        second->setStateDeSerializer(other);
        vyx::refptr<ClientNode> restoredRef = vyx::make<ClientNode>(second);
        ClientNode& restored = *restoredRef;
        EXPECT_EQ(string(restored.name), "Stage");
        second->resetStateDeSerializer();
    }

    // A missing file is quiet: defaults, no warning.
    QFile::remove(file);
    testsupport::LogCapture log;
    vyx::refptr<StateMap> map = makeMap();
    map->setStateDeSerializer(file);
    vyx::refptr<ClientNode> clientRef = vyx::make<ClientNode>(map);
    ClientNode& client = *clientRef;
    EXPECT_EQ(string(client.name), "Default");
    EXPECT_FALSE(log.contains(QtWarningMsg, "damaged"));
    map->resetStateDeSerializer();
}

TEST_F(StateFileTest, EntriesOfAnotherShapeAreNotRestored)
{
    const QByteArray hostile = R"({"data": {"Client": {
        "childorder": ["Name", "Volume", "Pinned", "Preferences", "Ring"],
        "children": {
            "Name": {"type": 14, "value": 3},
            "Volume": {"type": 1e300, "value": 9},
            "Preferences": {"type": 8, "string": "not a node"},
            "Ring": {"type": 24}
        }}}})";
    writeFile(file, hostile);
    vyx::refptr<StateMap> map = makeMap();
    map->setStateDeSerializer(file);
    vyx::refptr<ClientNode> clientRef = vyx::make<ClientNode>(map);
    ClientNode& client = *clientRef;
    vyx::refptr<Property> ring
        = client.registerProperty("Ring", LockFreeRingBufferTranslator::createInitialState(16), StateNode::Persistent);
    EXPECT_EQ(string(client.name), "Default");
    EXPECT_EQ(client.volume->translatorAs<DoubleTranslator>()->value(), 0.5);
    EXPECT_EQ(string(client.theme), "Light");
    EXPECT_NE(LockFreeRingBufferTranslator::storageFromState(ring->state()), nullptr);
    map->resetStateDeSerializer();
}

TEST_F(StateFileTest, RingBufferEntryIsRefusedEvenWhenForced)
{
    // A forced restore gives a property without value the type the file names; a ring buffer
    // would get storage of this process for a handle read from a file.
    writeFile(file, R"({"data": {"Client": {"childorder": ["Ring", "Label"], "children": {
        "Ring": {"type": 24},
        "Label": {"type": 8, "string": "kept"}}}}})");
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<ClientNode> client = vyx::make<ClientNode>(map);
    StateDeSerializer* reader = map->setStateDeSerializer(file);
    testsupport::LogCapture log;
    EXPECT_TRUE(reader->restoreNode(client.get(), false, nullptr, true));
    EXPECT_EQ(map->getProperty("/Client/Ring")->stateType(), -1);
    EXPECT_TRUE(log.contains(QtWarningMsg, "State file entry of in-process type refused: 24"));
    EXPECT_EQ(string(map->getProperty("/Client/Label")), "kept");
    map->resetStateDeSerializer();
}

TEST_F(StateFileTest, SaveReplacesTheFileOnlyWhenComplete)
{
    saveChangedClient();
    const QString before = readFile(file);
    // A reader that had the old file open keeps reading the old, complete file: the new one is
    // written beside it and renamed over it, never truncated in place.
    QFile openedBefore(file);
    ASSERT_TRUE(openedBefore.open(QIODevice::ReadOnly));

    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<ClientNode> client = vyx::make<ClientNode>(map, 0.1, "Other");
    ASSERT_TRUE(StateSerializer(map, nullptr).saveToFile(file, { "/Client/" }));
    EXPECT_NE(readFile(file), before);
    EXPECT_EQ(QString::fromUtf8(openedBefore.readAll()), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ "QuorinClientState.json" }));

    // A failed subtree anywhere in the list fails the save and leaves the file alone, even when
    // the last subtree succeeds.
    const QString saved = readFile(file);
    map->getProperty("/Broken/children")->replace(text("not a list"), false);
    EXPECT_FALSE(StateSerializer(map, nullptr).saveToFile(file, { "/Broken/", "/Client/" }));
    EXPECT_FALSE(StateSerializer(map, nullptr).saveToFile(file, { "/Client/", "/Broken/" }));
    EXPECT_EQ(readFile(file), saved);
    QString output = "untouched";
    EXPECT_FALSE(StateSerializer(map, nullptr).saveToString(output, {}));
    EXPECT_EQ(output, "untouched");

    // A folder that cannot take the file: false, nothing else written.
    EXPECT_FALSE(StateSerializer(map, nullptr).saveToFile(dir.filePath("missing/state.json"), { "/Client/" }));
}

TEST_F(StateFileTest, RestoreNodeAddsAndDropsChildren)
{
    saveChangedClient();
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<ClientNode> clientRef = vyx::make<ClientNode>(map);
    ClientNode& client = *clientRef;
    client.registerProperty("Extra", text("e"), StateNode::Persistent);
    EXPECT_FALSE(client.restoreFromState(false, nullptr)); // no file installed

    struct Progress : StateNode::ProgressHandler
    {
        void progress(const QString& text, float step) override
        {
            texts << text;
            done += step;
        }
        QStringList texts;
    } progress;
    map->setStateDeSerializer(file);
    EXPECT_TRUE(client.restoreFromState(true, &progress));
    EXPECT_EQ(string(client.name), "Stage");
    EXPECT_EQ(string(client.theme), "Dark");
    // "Extra" is listed on the node but not in the file: dropped from the list.
    EXPECT_EQ(childNames(client.childrenProperty()), QStringList({ "Name", "Volume", "Pinned", "Preferences" }));
    EXPECT_EQ(progress.texts, QStringList({ "Reading Preferences..." }));
    map->resetStateDeSerializer();
}

TEST_F(StateFileTest, LoadingASubtreeUnderAnotherPath)
{
    saveChangedClient();
    vyx::refptr<StateMap> map = makeMap();
    StateNode profile(nullptr, "Profile", map, false);
    profile.registerProperty("Theme", text("Light"), StateNode::Persistent);
    StateDeSerializer* loader = map->setStateDeSerializer(file);
    EXPECT_TRUE(loader->loadFromFile(file, "/Client/Preferences", "/Profile/"));
    // The closing reset removed the installed de-serialiser.
    EXPECT_EQ(map->stateDeSerializer(), nullptr);
    EXPECT_EQ(string(map->getProperty("/Profile/Theme")), "Dark");
    EXPECT_EQ(childNames(profile.childrenProperty()), QStringList({ "Theme" }));

    // A subset that names a value, or a file without the subset, leaves the tree as it was.
    testsupport::LogCapture log;
    StateDeSerializer standalone(map, nullptr);
    EXPECT_FALSE(standalone.loadFromFile(file, "/Client/Name", "/Profile/"));
    EXPECT_FALSE(standalone.loadFromString("{broken", "/Client/Preferences", "/Profile/"));
    EXPECT_EQ(childNames(profile.childrenProperty()), QStringList({ "Theme" }));
    EXPECT_EQ(string(map->getProperty("/Profile/Theme")), "Dark");
}

TEST(StateFileReader, Helpers)
{
    EXPECT_EQ(StateDeSerializer::typeToString(QJsonValue(2.9999)), "3");
    EXPECT_EQ(StateDeSerializer::typeToString(QJsonValue(3.0)), "3");
    EXPECT_EQ(StateDeSerializer::typeToString(QJsonValue("Node")), "Node");
    EXPECT_TRUE(StateDeSerializer::typeToString(QJsonValue(true)).isNull());
    EXPECT_EQ(StateDeSerializer::typeToString(QJsonValue(1e300)), "0");

    const QJsonObject data { { "/", QJsonObject { { "childorder", QJsonArray() } } },
        { "A", QJsonObject { { "children", QJsonObject { { "B", QJsonObject { { "type", 8 } } } } } } } };
    EXPECT_FALSE(StateDeSerializer::nodeFromPath(data, "/").isEmpty());
    EXPECT_EQ(StateDeSerializer::nodeFromPath(data, "/A/B/").value("type").toInt(), 8);
    EXPECT_TRUE(StateDeSerializer::nodeFromPath(data, "/A/C").isEmpty());
    EXPECT_TRUE(StateDeSerializer::nodeFromPath(QJsonObject(), "/A").isEmpty());
    EXPECT_EQ(StateDeSerializer::removeBasePath("/Base/", "/Base/x"), "x");
    EXPECT_EQ(StateDeSerializer::removeBasePath("/Base/", "/Other/x"), "/Other/x");
    EXPECT_TRUE(StateDeSerializer::isNode(QJsonObject { { "type", "Node" } }));
    EXPECT_FALSE(StateDeSerializer::jsonObjectIsStateNode(QJsonValue(8)));
    EXPECT_TRUE(StateDeSerializer::jsonObjectIsStateNode(QJsonValue()));
    EXPECT_EQ(StateDeSerializer::unorderedChildStringList(QJsonArray({ "a", 1, "b" })), QStringList({ "a", "", "b" }));
    EXPECT_EQ(StateDeSerializer::estimate(QJsonObject { { "children", QJsonObject { { "a", 1 }, { "b", 2 } } } }), 2);
}

TEST_F(StateFileTest, InitialStatesAndReparsing)
{
    saveChangedClient();
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<ClientNode> client = vyx::make<ClientNode>(map);
    map->setStateDeSerializer(file);
    const int told = client->calls;

    // A saved value wins over an initial state unless forced; either way nobody is told.
    EXPECT_FALSE(client->name->setInitialState(text("initial"), false));
    EXPECT_EQ(string(client->name), "Default");
    EXPECT_TRUE(client->session->setInitialState(text("initial"), false));
    EXPECT_EQ(string(client->session), "initial");
    EXPECT_TRUE(client->name->setInitialState(text("forced"), true));
    EXPECT_EQ(string(client->name), "forced");
    EXPECT_FALSE(map->getProperty("/Bare")->setInitialState(text("x"), true));

    // The saved value can be parsed again on request.
    EXPECT_TRUE(client->restorePropertyState("/Client/Name"));
    EXPECT_EQ(string(client->name), "Stage");
    EXPECT_FALSE(client->restorePropertyState("/Client/Session"));
    EXPECT_EQ(client->calls, told);
    map->resetStateDeSerializer();
}
