// Switches, lists, maps, URLs and parameters survive a state file: saved with their JSON forms,
// restored as their persistent properties register again.
#include "StateMap/QhParamTranslator.h"
#include "StateMap/SelectableStringListTranslator.h"
#include "StateMap/StateDeSerializer.h"
#include "StateMap/StateNode.h"
#include "StateMap/StateSerializer.h"
#include "StateMap/StringListTranslator.h"
#include "StateMap/StringMapTranslator.h"
#include "StateMap/TimeTranslator.h"
#include "StateMap/TwoStateTranslator.h"
#include "StateMap/UrlTranslator.h"

#include "TextTranslatorTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace statemaptest;

namespace {

class Settings : public StateNode
{
public:
    explicit Settings(const vyx::refptr<StateMap>& map)
        : StateNode(nullptr, "Settings", map, false)
    {
        sw = registerProperty(
            "Switch", TwoStateTranslator::createInitialState(false, false, "Off", "On", false), Persistent);
        list = registerProperty("Output",
            StringListTranslator::createInitialState(0, 0, QStringList { "A", "B", "C" }, 0, true), Persistent);
        ranges = registerProperty("Ranges",
            SelectableStringListTranslator::createInitialState(0, 0, { 0 }, QStringList { "8", "16", "50" }, false),
            Persistent);
        map_ = registerProperty("Accounts", StringMapTranslator::createInitialState(-1), Persistent);
        url = registerProperty("Folder", UrlTranslator::createInitialState(QUrl(), false), Persistent);
        param = registerProperty("Mix", QhParamTranslator::createInitialState(0.5f), Persistent);
        time = registerProperty("Elapsed", TimeTranslator::createInitialState(), Persistent);
    }
    ~Settings() override { cleanForDestruction(true); }
    void stateChanged(Property*) override { }

    vyx::refptr<Property> sw, list, ranges, map_, url, param, time;
};

} // namespace

TEST(TextTranslatorStateFile, ValuesSurviveSaveAndLoad)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("QuorinClientState.json");
    {
        vyx::refptr<StateMap> map = makeMap();
        auto settings = vyx::make<Settings>(map);
        settings->sw->translatorAs<TwoStateTranslator>()->toggle(true);
        settings->list->translatorAs<StringListTranslator>()->setCurrentIdx(2);
        settings->ranges->translatorAs<SelectableStringListTranslator>()->setSelection({ 1, 2 });
        auto accounts = settings->map_->translatorAs<StringMapTranslator>();
        accounts->addEntry();
        accounts->setKey(0, QStringLiteral("user"));
        accounts->setValueString(0, QStringLiteral("dj"));
        settings->url->translatorAs<UrlTranslator>()->setUrl(QUrl::fromLocalFile(QStringLiteral("/music")));
        settings->param->translatorAs<QhParamTranslator>()->setValue(0.75f);
        settings->time->translatorAs<TimeTranslator>()->setTime(0, 1, 2, 3);
        ASSERT_TRUE(StateSerializer(map, nullptr).saveToFile(file, { "/Settings/" }));
    }
    vyx::refptr<StateMap> map = makeMap();
    map->setStateDeSerializer(file);
    auto settings = vyx::make<Settings>(map);
    map->resetStateDeSerializer();
    EXPECT_TRUE(settings->sw->translatorAs<TwoStateTranslator>()->state());
    EXPECT_EQ(settings->list->translatorAs<StringListTranslator>()->string(), QStringLiteral("C"));
    EXPECT_EQ(settings->ranges->translatorAs<SelectableStringListTranslator>()->selection(), QList<int>({ 1, 2 }));
    auto accounts = settings->map_->translatorAs<StringMapTranslator>();
    ASSERT_EQ(accounts->numEntries(), 1);
    EXPECT_EQ(accounts->key(0), QStringLiteral("user"));
    EXPECT_EQ(accounts->valueString(0), QStringLiteral("dj"));
    EXPECT_EQ(settings->url->translatorAs<UrlTranslator>()->url(), QUrl::fromLocalFile(QStringLiteral("/music")));
    EXPECT_FLOAT_EQ(settings->param->translatorAs<QhParamTranslator>()->value(), 0.75f);
    // A time is shown, not restored.
    EXPECT_EQ(settings->time->translatorAs<TimeTranslator>()->getText(), QString());
}
