#include "StateMap/StateMap.h"
#include "StateMap/ChildListTranslator.h"
#include "StateMap/DoubleTranslator.h"
#include "StateMap/RedirectProperty.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

#include "StateMapTestSupport.h"

#include <TestSupport/LogCapture.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace statemaptest;

namespace {

State text(const char* value)
{
    return StringTranslator::createInitialState(value, false);
}

} // namespace

TEST(StateMap, GetPropertyCreatesOnceAndRequestsOnce)
{
    vyx::refptr<RecordingPipe> pipe = vyx::make<RecordingPipe>();
    vyx::refptr<StateMap> map = makeMap(vyx::weakptr<PipeWriterInterface>(pipe));
    vyx::refptr<Property> first = map->getProperty("/A/B");
    EXPECT_EQ(first->stateType(), -1);
    EXPECT_EQ(first->path(), "/A/B");
    QList<QByteArray> records = pipe->taken();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0],
        hex("0c000000"
            "03000000"
            "04000000")
            + QByteArray("/A/B"));
    EXPECT_EQ(map->getProperty("/A/B"), first);
    EXPECT_TRUE(pipe->taken().isEmpty());
    EXPECT_TRUE(map->propertyExists("/A/B"));
    map->removeProperty("/A/B");
    EXPECT_FALSE(map->propertyExists("/A/B"));
    EXPECT_EQ(first->path(), "/A/B"); // lives on for its holders
}

TEST(StateMap, WithoutPipeAReplaceIsStoredOnceOnTheCallingThread)
{
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<Property> property = map->getProperty("/A");
    vyx::refptr<RecordingObserver> observer = vyx::make<RecordingObserver>();
    property->addObserver(observer.get());
    map->sendStateReplace(property.get(), text("one"));
    EXPECT_EQ(observer->stateCalls, 1);
    EXPECT_EQ(property->translatorAs<StringTranslator>()->string(), "one");
    // A channel replace loops back into the map at once.
    map->StateChannel::sendStateReplace("/A", text("two"));
    EXPECT_EQ(observer->stateCalls, 2);
    EXPECT_EQ(property->translatorAs<StringTranslator>()->string(), "two");
}

TEST(StateMap, RegisterKeepsAValueOfTheSameType)
{
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<Property> property = map->registerProperty("/A", text("first"), false);
    EXPECT_EQ(property->translatorAs<StringTranslator>()->string(), "first");
    map->registerProperty("/A", text("second"), false);
    EXPECT_EQ(property->translatorAs<StringTranslator>()->string(), "first");
    map->registerProperty("/A", DoubleTranslator::createInitialState(3.0), false);
    EXPECT_EQ(property->translatorAs<DoubleTranslator>()->value(), 3.0);
    map->registerProperty("/A", DoubleTranslator::createInitialState(4.0), true);
    EXPECT_EQ(property->translatorAs<DoubleTranslator>()->value(), 4.0);
}

TEST(StateMap, RoutingByLocalAndRemoteFilters)
{
    vyx::refptr<RecordingPipe> pipe = vyx::make<RecordingPipe>();
    vyx::refptr<StateMap> map = makeMap(vyx::weakptr<PipeWriterInterface>(pipe));
    char* d = nullptr;
    State remoteFilter(StateTypes::MetaRemoteFilterCount, 4, &d);
    statebytes::putInt32(d, 0, 1);

    struct Case
    {
        bool local;
        bool remote;
        bool useRemote;
        bool stored;
        int sent;
    };
    const Case cases[] = {
        { true, true, true, true, StateChannel::Replace },
        { true, true, false, true, StateChannel::Info },
        { true, false, true, true, StateChannel::Info },
        { false, true, true, false, StateChannel::Replace },
        { false, true, false, false, StateChannel::Info },
        { false, false, true, true, StateChannel::Info },
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = "/Route" + std::to_string(n++);
        vyx::refptr<Property> property = map->getProperty(path);
        property->replace(text("old"), false);
        vyx::refptr<SimpleFilter> filter = vyx::make<SimpleFilter>(true);
        if (c.local) {
            property->addFilter(filter.get());
        }
        if (c.remote) {
            property->modify(remoteFilter, false);
        }
        map->setUseRemoteFilter(c.useRemote);
        pipe->taken();
        map->sendStateReplace(property.get(), text("new"));
        EXPECT_EQ(property->translatorAs<StringTranslator>()->string() == "new", c.stored) << path;
        const QList<QByteArray> records = pipe->taken();
        ASSERT_EQ(records.size(), 1) << path;
        EXPECT_EQ(recordType(records[0]), c.sent) << path;
    }
}

TEST(StateMap, ModifySendsTheFullValueFirstUntilTheOtherSideAsked)
{
    vyx::refptr<RecordingPipe> pipe = vyx::make<RecordingPipe>();
    vyx::refptr<StateMap> map = makeMap(vyx::weakptr<PipeWriterInterface>(pipe));
    vyx::refptr<Property> property = map->getProperty("/N/children");
    property->replace(ChildListTranslator::createInitialState(), false);
    pipe->taken();

    property->translatorAs<ChildListTranslator>()->addChild("a");
    QList<QByteArray> records = pipe->taken();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(recordType(records[0]), StateChannel::Info);
    EXPECT_EQ(recordType(records[1]), StateChannel::Modify);
    EXPECT_EQ(property->translatorAs<ChildListTranslator>()->numChildren(), 1);

    // A request from the other side raises the usage count: later deltas go alone.
    State answer;
    map->stateRequest("/N/children", answer);
    EXPECT_TRUE(answer.equals(property->state()));
    property->translatorAs<ChildListTranslator>()->addChild("b");
    records = pipe->taken();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(recordType(records[0]), StateChannel::Modify);
}

TEST(StateMap, IncomingMessagesCreateTheirProperties)
{
    vyx::refptr<StateMap> map = makeMap();
    map->stateInfo("/In/Info", text("info"));
    vyx::refptr<Property> info = map->getProperty("/In/Info");
    EXPECT_EQ(info->translatorAs<StringTranslator>()->string(), "info");
    EXPECT_EQ(info->remoteUsageCount(), 1);
    map->stateReplace("/In/Replace", text("replace"));
    EXPECT_EQ(map->getProperty("/In/Replace")->translatorAs<StringTranslator>()->string(), "replace");
    map->stateReplace("/In/List", ChildListTranslator::createInitialState());
    map->stateModify("/In/List", CLTUtils::makeAddChild("x", nullptr));
    EXPECT_EQ(map->getProperty("/In/List")->translatorAs<ChildListTranslator>()->children(), QStringList({ "x" }));
}

TEST(StateMap, NotifyInIdleChangesWaitForTheIdlePass)
{
    vyx::refptr<DeferringStateMap> map = vyx::make<DeferringStateMap>();
    map->captureIdleThreadId();
    vyx::refptr<Property> idle = map->registerProperty("/Idle", text("0"), true);
    idle->setNotifyInIdle(true);
    vyx::refptr<Property> direct = map->registerProperty("/Direct", text("0"), true);
    vyx::refptr<RecordingObserver> observer = vyx::make<RecordingObserver>();
    idle->addObserver(observer.get());
    direct->addObserver(observer.get());
    observer->threads.clear();
    const int before = observer->stateCalls;

    std::thread::id worker;
    std::thread other([&] {
        worker = std::this_thread::get_id();
        for (const char* value : { "1", "2", "3" }) {
            idle->translatorAs<StringTranslator>()->setString(value);
        }
        direct->translatorAs<StringTranslator>()->setString("1");
    });
    other.join();
    // Only the direct property was told, on the worker; the idle one is queued three times.
    EXPECT_EQ(observer->stateCalls, before + 1);
    ASSERT_EQ(observer->threads.size(), 1u);
    EXPECT_EQ(observer->threads[0], worker);
    EXPECT_EQ(map->queuedCount(), 3u);
    EXPECT_EQ(idle->translatorAs<StringTranslator>()->string(), "3");

    map->sendQueuedStateChanges();
    EXPECT_EQ(observer->stateCalls, before + 4);
    for (size_t i = 1; i < observer->threads.size(); ++i) {
        EXPECT_EQ(observer->threads[i], std::this_thread::get_id());
    }
    EXPECT_EQ(map->queuedCount(), 0u);

    // Changes on the idle thread itself are told at once.
    idle->translatorAs<StringTranslator>()->setString("4");
    EXPECT_EQ(observer->stateCalls, before + 5);
}

TEST(StateMap, UpdateObserversTellsEachPropertyOnce)
{
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<RecordingObserver> observer = vyx::make<RecordingObserver>();
    vyx::refptr<Property> a = map->registerProperty("/A", text("a"), true);
    vyx::refptr<Property> b = map->registerProperty("/B", text("b"), true);
    a->addObserver(observer.get());
    b->addObserver(observer.get());
    const int before = observer->stateCalls;
    bool sawFlag = false;
    observer->onState = [&](Property*) { sawFlag = map->isUpdatingObservers(); };
    map->updateObservers();
    EXPECT_EQ(observer->stateCalls, before + 2);
    EXPECT_TRUE(sawFlag);
    EXPECT_FALSE(map->isUpdatingObservers());
}

TEST(StateMap, RedirectPropertyReplacesAPlainOne)
{
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<Property> plain = map->getProperty("/R");
    vyx::refptr<RedirectProperty> redirect = map->getRedirectProperty("/R");
    EXPECT_NE(static_cast<Property*>(redirect.get()), plain.get());
    EXPECT_EQ(map->getProperty("/R").get(), static_cast<Property*>(redirect.get()));
    EXPECT_EQ(map->getRedirectProperty("/R"), redirect);
}

TEST(StateMap, CloneStateHierarchyCopiesValuesNotLists)
{
    vyx::refptr<StateMap> map = makeMap();
    auto list = [&](const std::string& path, QStringList names) {
        map->getProperty(path + "/children")->replace(ChildListTranslator::createInitialState(names), false);
    };
    list("/Src", { "x", "skip", "sub" });
    map->getProperty("/Src/x")->replace(text("X"), false);
    map->getProperty("/Src/skip")->replace(text("S"), false);
    list("/Src/sub", { "y", "skip" });
    map->getProperty("/Src/sub/y")->replace(text("Y"), false);
    map->getProperty("/Src/sub/skip")->replace(text("S2"), false);

    map->cloneStateHierarchy("/Src", "/Dst", { "skip" });
    EXPECT_EQ(map->getProperty("/Dst/x")->translatorAs<StringTranslator>()->string(), "X");
    EXPECT_EQ(map->getProperty("/Dst/sub/y")->translatorAs<StringTranslator>()->string(), "Y");
    EXPECT_FALSE(map->propertyExists("/Dst/skip"));
    EXPECT_FALSE(map->propertyExists("/Dst/sub/skip"));
    EXPECT_FALSE(map->propertyExists("/Dst/children"));
    // Deep copies: the destination does not share the source's bytes.
    EXPECT_FALSE(map->getProperty("/Dst/x")->state().sharesBytesWith(map->getProperty("/Src/x")->state()));

    // A children path of another type stops the copy safely.
    map->getProperty("/Odd/children")->replace(text("not a list"), false);
    map->cloneStateHierarchy("/Odd", "/Dst2", {});
    EXPECT_FALSE(map->propertyExists("/Dst2/children"));
}

TEST(StateMap, DumpPropertyMap)
{
    testsupport::LogCapture log;
    vyx::refptr<StateMap> map = makeMap();
    map->getProperty("/T")->replace(text("v"), false);
    map->getProperty("/N/children")->replace(ChildListTranslator::createInitialState(), false);
    vyx::refptr<RedirectProperty> redirect = map->getRedirectProperty("/Alias");
    redirect->setupRedirectedProperty("/T");
    QTemporaryDir dir;
    const QString file = dir.filePath("dump.txt");
    map->dumpPropertyMap(file);
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(read.readAll());
    EXPECT_TRUE(content.contains("/T Type: 8 {\"string\":\"v\"}\n"));
    EXPECT_TRUE(content.contains("/Alias(redirected => /T) Type: 8 {\"string\":\"v\"}\n"));
    EXPECT_FALSE(content.contains("/N/children")); // child lists are left out

    map->dumpPropertyMap(dir.filePath("missing/dump.txt"));
    EXPECT_TRUE(log.contains(QtWarningMsg, "Couldn't open"));
    EXPECT_TRUE(log.contains(QtWarningMsg, "for writing!"));
}

TEST(StateMap, ConcurrentLookupsAgreeOnOneProperty)
{
    vyx::refptr<StateMap> map = makeMap();
    std::vector<std::thread> threads;
    std::vector<Property*> seen(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { seen[static_cast<size_t>(i)] = map->getProperty("/Race").get(); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (Property* p : seen) {
        EXPECT_EQ(p, seen[0]);
    }
}

TEST(StateMap, DumpStatisticsListsPropertiesWithoutTranslator)
{
    vyx::refptr<StateMap> map = makeMap();
    map->getProperty("/Typed")->replace(text("v"), false);
    map->getProperty("/Untyped");
    // The file lands beside the program's folder, its name glued to the folder's.
    const QString file = QCoreApplication::applicationDirPath() + "StateMapStatistics.txt";
    map->dumpStatistics();
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(read.readAll()),
        "Properties without a translor:\n\n\t/Untyped\nProperties without a translor END");
    read.remove();
}
