// A child factory turns replaces of a child list into create and destroy calls, and only for
// lists the property really took.
#include "StateMap/ChildFactory.h"
#include "StateMap/ChildListTranslator.h"
#include "StateMap/StateDeSerializer.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

#include "TextTranslatorTestSupport.h"

#include <gtest/gtest.h>

using namespace statemaptest;

namespace {

class RecordingFactory : public ChildFactory
{
public:
    RecordingFactory(const vyx::refptr<Property>& property, bool flag)
        : ChildFactory(property, flag)
    { }

    State createChild(const char* name, const char* type) override
    {
        calls.push_back(std::string("+") + name + (type && *type ? std::string(":") + type : std::string()));
        if (vyx::refptr<Property> list = watchedProperty()) {
            namesSeen = list->translatorAs<ChildListTranslator>()->children();
        }
        if (onCreate) {
            onCreate();
        }
        return giveState ? StringTranslator::createInitialState(name, false) : State();
    }
    bool destroyChild(const char* name) override
    {
        calls.push_back(std::string("-") + name);
        return true;
    }

    std::vector<std::string> calls;
    QStringList namesSeen;
    bool giveState = true;
    std::function<void()> onCreate;
};

class Refusing : public Property::Filter
{
public:
    bool checkStateOperation(StateChannel::MessageType, const State&) override { return false; }
};

struct Fixture
{
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<Property> list = map->registerProperty(
        "/Node/children", ChildListTranslator::createInitialState(QStringList { "A", "B" }), true);
};

} // namespace

TEST(ChildListState, BuilderWritesAnEmptyTypeTextPerName)
{
    const State two = ChildListTranslator::createInitialState(QStringList { "Deck", "Pads" });
    EXPECT_EQ(two.type(), 6);
    EXPECT_EQ(bytesOf(two),
        QByteArray::fromHex("02000000"
                            "05000000"
                            "4465636b00"
                            "04000000"
                            "00000000"
                            "05000000"
                            "5061647300"
                            "04000000"
                            "00000000"));
    EXPECT_EQ(two.size(), 38);
    EXPECT_TRUE(two.equals(StateTypes::childList({ "Deck", "Pads" })));
    EXPECT_EQ(bytesOf(ChildListTranslator::createInitialState(QStringList {})), le32(0));
    // All the UTF-8 bytes of a name, counted with its zero byte.
    EXPECT_EQ(bytesOf(ChildListTranslator::createInitialState(QStringList { QStringLiteral("L\u00fcfter") })),
        QByteArray::fromHex("01000000"
                            "08000000"
                            "4cc3bc6674657200"
                            "04000000"
                            "00000000"));
}

TEST(ChildListState, EntriesWithoutTypeSizeReadTheSame)
{
    // The form the translator's add command writes for a child without type: type size 0.
    const State bare = ChildListTranslator::createInitialState(QStringList {});
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<Property> list = map->registerProperty("/Node/children", bare, true);
    list->translatorAs<ChildListTranslator>()->addChild("Deck");
    list->translatorAs<ChildListTranslator>()->addChild("Pads");
    const State added = list->state();
    EXPECT_EQ(added.size(), 30);
    const State built = ChildListTranslator::createInitialState(QStringList { "Deck", "Pads" });
    for (const State& state : { added, built }) {
        list->replace(state, false);
        vyx::refptr<ChildListTranslator> translator = list->translatorAs<ChildListTranslator>();
        EXPECT_EQ(translator->children(), QStringList({ "Deck", "Pads" }));
        bool valid = false;
        EXPECT_EQ(translator->childTypeAt(1, &valid), std::string());
        EXPECT_TRUE(valid);
        EXPECT_TRUE(CLTUtils::isWellFormed(state));
        // Another child is appended after the entries as they stand.
        translator->addChild("Fx", "Node");
        EXPECT_EQ(translator->children(), QStringList({ "Deck", "Pads", "Fx" }));
        EXPECT_EQ(translator->childTypeAt(2), "Node");
    }
}

TEST(ChildFactory, ReplaceCallsHooksForTheDifference)
{
    Fixture f;
    auto factory = vyx::make<RecordingFactory>(f.list, true);
    f.map->sendStateReplace(f.list.get(), ChildListTranslator::createInitialState(QStringList { "B", "C" }));
    EXPECT_EQ(factory->calls, (std::vector<std::string> { "-A", "+C" }));
    // The hooks see the new list as the property's value.
    EXPECT_EQ(factory->namesSeen, QStringList({ "B", "C" }));

    factory->calls.clear();
    f.map->sendStateReplace(f.list.get(), ChildListTranslator::createInitialState(QStringList { "B", "C" }));
    EXPECT_TRUE(factory->calls.empty());

    // The tree checks the result of the translator's add modify as a replace too; the entry's
    // type text reaches the hook.
    f.list->translatorAs<ChildListTranslator>()->addChild("D", "Deck");
    EXPECT_EQ(factory->calls, (std::vector<std::string> { "+D:Deck" }));
    factory->calls.clear();
    f.map->sendStateReplace(f.list.get(), ChildListTranslator::createInitialState(QStringList { "B" }));
    EXPECT_EQ(factory->calls, (std::vector<std::string> { "-C", "-D" }));
}

TEST(ChildFactory, NoHooksAndNoChangeWhenALaterFilterRefuses)
{
    Fixture f;
    auto factory = vyx::make<RecordingFactory>(f.list, true);
    auto refusing = vyx::make<Refusing>();
    f.list->addFilter(refusing.get());
    const State before = f.list->state();
    f.map->sendStateReplace(f.list.get(), ChildListTranslator::createInitialState(QStringList { "C" }));
    EXPECT_TRUE(f.list->state().equals(before));
    EXPECT_TRUE(factory->calls.empty());

    // Once the refusal is gone, the next list is diffed against the list really held.
    f.list->removeFilter(refusing.get());
    f.map->sendStateReplace(f.list.get(), ChildListTranslator::createInitialState(QStringList { "A", "E" }));
    EXPECT_EQ(factory->calls, (std::vector<std::string> { "-B", "+E" }));
}

TEST(ChildFactory, HooksRunWhileAStateFileIsRestored)
{
    // Observers are silent while a de-serialiser is installed; the hooks are not, and they run
    // once for each list that became the value, not again when observers are told afterwards.
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<Property> list
        = map->registerProperty("/Node/children", ChildListTranslator::createInitialState(QStringList {}), true);
    auto factory = vyx::make<RecordingFactory>(list, true);
    map->setStateDeSerializer(QStringLiteral("/nonexistent/QuorinClientState.json"));
    map->sendStateReplace(list.get(), ChildListTranslator::createInitialState(QStringList { "A" }));
    EXPECT_EQ(factory->calls, (std::vector<std::string> { "+A" }));
    map->sendStateReplace(list.get(), ChildListTranslator::createInitialState(QStringList { "A", "B" }));
    EXPECT_EQ(factory->calls, (std::vector<std::string> { "+A", "+B" }));
    map->resetStateDeSerializer();
    map->updateObservers();
    EXPECT_EQ(factory->calls, (std::vector<std::string> { "+A", "+B" }));
}

TEST(ChildFactory, HooksRunWhenAProfileIsLoadedIntoTheTree)
{
    // A saved subtree loaded under a node: its list is emptied, then each child added in turn.
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<Property> list = map->registerProperty(
        "/Profile/children", ChildListTranslator::createInitialState(QStringList { "Old" }), true);
    auto factory = vyx::make<RecordingFactory>(list, true);
    const QJsonObject root = StateDeSerializer::rootFromString(QStringLiteral(R"({"data": {"Saved": {
        "childorder": ["X", "Y"],
        "children": {"X": {"type": "Node", "childorder": []}, "Y": {"type": 8, "string": "y"}}}}})"));
    StateDeSerializer* reader = map->setStateDeSerializer(QStringLiteral("/nonexistent/Profile.json"));
    EXPECT_TRUE(reader->loadFromRootObject(root, QStringLiteral("Saved"), QStringLiteral("/Profile/")));
    EXPECT_EQ(map->stateDeSerializer(), nullptr);
    EXPECT_EQ(list->translatorAs<ChildListTranslator>()->children(), QStringList({ "X", "Y" }));
    EXPECT_EQ(factory->calls, (std::vector<std::string> { "-Old", "+X:Node", "+Y:8" }));
    map->updateObservers();
    EXPECT_EQ(factory->calls.size(), 3u);
}

TEST(ChildFactory, ReentrantReplaceWithTheSameStateIsRefused)
{
    Fixture f;
    auto factory = vyx::make<RecordingFactory>(f.list, true);
    const State next = ChildListTranslator::createInitialState(QStringList { "A", "B", "C" });
    bool inner = true;
    factory->onCreate = [&] { inner = f.list->replace(next, false); };
    EXPECT_TRUE(f.list->replace(next, false));
    EXPECT_FALSE(inner);
    EXPECT_EQ(factory->calls, (std::vector<std::string> { "+C" }));
}

TEST(ChildFactory, CreateChildGivesTheChildItsState)
{
    Fixture f;
    auto factory = vyx::make<RecordingFactory>(f.list, true);
    EXPECT_TRUE(factory->_createChild("Volume", ""));
    EXPECT_EQ(StringTranslator::stringFromProperty(f.map.get(), "/Node/children/Volume"), QStringLiteral("Volume"));
    factory->giveState = false;
    EXPECT_FALSE(factory->_createChild("None", ""));
    auto lenient = vyx::make<RecordingFactory>(f.list, false);
    lenient->giveState = false;
    EXPECT_TRUE(lenient->_createChild("None", ""));
}

TEST(ChildFactory, DelegatesAndPassesWhenThePropertyIsGone)
{
    class Delegate : public IChildFactory, public vyx::refcounted
    {
    public:
        State createChildState(const char* name, const char*) override
        {
            return StringTranslator::createInitialState(name, true);
        }
        void childCreated(const char*) override { }
        void childDestroyed(const char*) override { }
    };
    Fixture f;
    auto delegate = vyx::make<Delegate>();
    auto factory = vyx::make<DelegatingChildFactory>(f.list, true, vyx::weakptr<IChildFactory>(delegate.get()));
    EXPECT_EQ(factory->createChild("X", "").size(), 3);

    auto orphan = vyx::make<DelegatingChildFactory>(vyx::refptr<Property>(), true, vyx::weakptr<IChildFactory>());
    EXPECT_EQ(orphan->createChild("X", "").type(), -1);
    EXPECT_TRUE(orphan->checkStateOperation(StateChannel::Replace, ChildListTranslator::createInitialState()));
    EXPECT_FALSE(orphan->_createChild("X", ""));
}
