// Forwarding from a property to a QObject that follows it, and what happens once the QObject is
// gone while the tree keeps reporting.
#include "StateMapQml/QPropertyObserver.h"
#include "StateMapQml/QmlPropertyObserver.h"

#include "QmlTestSupport.h"

#include <StateMap/StringTranslator.h>
#include <StateMap/TwoStateTranslator.h>

#include <QObject>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <thread>

using namespace statemapqmltest;

namespace {

class Follower : public QObject, public QPropertyObserver
{
    Q_OBJECT
public:
    explicit Follower(bool queued = false)
        : QPropertyObserver(queued)
    { }
    // Members go before the base part: forwarding must end before they do.
    ~Follower() override { detachForwarder(); }
    void translatorChanged(Property*, Translator* translator) override
    {
        ++translatorCalls;
        lastTranslator = translator;
    }
    void stateChanged(Property*) override
    {
        ++stateCalls;
        if (onState) {
            onState();
        }
    }
    Q_INVOKABLE void stateChangedSlot(vyx::refptr<Property> property)
    {
        slotProperty = property;
        slotThread = QThread::currentThread();
    }

    std::atomic<int> translatorCalls { 0 };
    std::atomic<int> stateCalls { 0 };
    Translator* lastTranslator = nullptr;
    std::function<void()> onState;
    vyx::refptr<Property> slotProperty;
    QThread* slotThread = nullptr;
};

TEST(QPropertyObserver, ForwardsOnTheReportingThreadAndNothingOnceTheOwnerIsGone)
{
    auto map = makeMap();
    auto property = map->getProperty("/Deck/Play");
    property->replace(twoState(false), false);

    auto follower = std::make_unique<Follower>();
    property->addObserver(follower->forwarder());
    // Registration with a property that has a translator reports both at once.
    EXPECT_EQ(follower->translatorCalls, 1);
    EXPECT_EQ(follower->stateCalls, 1);
    EXPECT_EQ(follower->lastTranslator, property->translator().get());

    property->replace(twoState(true), false);
    EXPECT_EQ(follower->stateCalls, 2);

    vyx::refptr<QPropertyObserver::StateChangeForwarder> kept(follower->forwarder());
    follower.reset();
    // The property still lists the forwarder (kept alive here); it must not reach the owner.
    property->replace(twoState(false), false);
    kept->stateChanged(property.get());
    kept->translatorChanged(property.get(), property->translator());
}

// The owner is destroyed on one thread while the tree forwards to it on another: destruction must
// wait for the forwarding to end. The owner's reaction holds the forwarding open until the
// destroying thread has started, then gives it time to run ahead; without the wait it frees the
// owner first and the reaction's last write lands in freed memory (AddressSanitizer).
TEST(QPropertyObserver, DestructionWaitsForAForwardingInProgress)
{
    auto map = makeMap();
    auto property = map->getProperty("/Deck/Play");
    property->replace(twoState(false), false);

    auto* follower = new Follower();
    property->addObserver(follower->forwarder());

    std::atomic<bool> entered { false };
    std::atomic<bool> destroyStarted { false };
    std::atomic<bool> destroyed { false };
    std::atomic<bool> destroyedWhileInside { false };
    follower->onState = [&] {
        entered = true;
        waitFor([&] { return destroyStarted.load(); });
        waitFor([&] { return destroyed.load(); }, std::chrono::milliseconds(200));
        destroyedWhileInside = destroyed.load();
        follower->lastTranslator = nullptr; // touches the owner after the destroyer ran
    };

    std::thread reporter([&] { property->replace(twoState(true), false); });
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));
    std::thread destroyer([&] {
        destroyStarted = true;
        delete follower;
        destroyed = true;
    });
    reporter.join();
    destroyer.join();
    EXPECT_FALSE(destroyedWhileInside);
}

TEST(QPropertyObserver, QueuedDeliveryCallsTheOwnersSlotOnItsOwnThread)
{
    auto map = makeMap();
    auto property = map->getProperty("/Deck/Play");
    property->replace(twoState(false), false);

    Follower follower(true);
    property->addObserver(follower.forwarder());
    EXPECT_EQ(follower.stateCalls, 0);
    EXPECT_EQ(follower.slotProperty.get(), property.get()); // same thread: direct
    follower.slotProperty.reset();

    std::thread([&] { follower.forwarder()->stateChanged(property.get()); }).join();
    EXPECT_EQ(follower.slotProperty.get(), nullptr); // queued, not yet delivered
    ASSERT_TRUE(processUntil([&] { return follower.slotProperty.get() != nullptr; }));
    EXPECT_EQ(follower.slotThread, QThread::currentThread());
    EXPECT_EQ(follower.stateCalls, 0);
}

class QmlObserver : public ::testing::Test
{
protected:
    QmlObserver()
        : map(makeMap())
    {
        map->getProperty("/A")->replace(StringTranslator::createInitialState("a", false), false);
        map->getProperty("/B")->replace(StringTranslator::createInitialState("b", false), false);
    }
    vyx::refptr<StateMap> map;
    QmlPropertyObserver item;
};

TEST_F(QmlObserver, DropsPathsThatDifferOnlyInCaseAndSignalsOncePerDistinctWrite)
{
    QSignalSpy paths(&item, &QmlPropertyObserver::pathsChanged);
    item.setPaths({ "/A", "/a", "/B" });
    EXPECT_EQ(item.getPaths(), QStringList({ "/A", "/B" }));
    item.setPaths({ "/A", "/B" });
    EXPECT_EQ(paths.count(), 1);
    // Without a map the paths are only stored.
    item.setStateMap(map.get());
    QSignalSpy changed(&item, &QmlPropertyObserver::propertyStateChanged);
    map->getProperty("/A")->replace(StringTranslator::createInitialState("x", false), false);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(QmlObserver, ReportsWatchedChangesByPathWhileEnabled)
{
    item.setStateMap(map.get());
    QSignalSpy changed(&item, &QmlPropertyObserver::propertyStateChanged);
    item.setPaths({ "/A" });
    ASSERT_EQ(changed.count(), 1); // the current value, during the write
    EXPECT_EQ(changed.takeFirst().at(0).toString(), "/A");

    // /A stays registered once (one report per change), /B joins.
    item.setPaths({ "/B", "/A" });
    EXPECT_EQ(changed.count(), 1);
    changed.clear();
    map->getProperty("/A")->replace(StringTranslator::createInitialState("x", false), false);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toString(), "/A");

    item.setEnabled(false);
    map->getProperty("/B")->replace(StringTranslator::createInitialState("y", false), false);
    item.setEnabled(true);
    EXPECT_EQ(changed.count(), 0);

    item.setPaths({ "/B" });
    changed.clear();
    map->getProperty("/A")->replace(StringTranslator::createInitialState("z", false), false);
    EXPECT_EQ(changed.count(), 0);

    // A path not yet in the tree is created without translator and reports once it gets one.
    item.setPaths({ "/B", "/C" });
    EXPECT_TRUE(map->propertyExists("/C"));
    map->getProperty("/C")->replace(StringTranslator::createInitialState("c", false), false);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toString(), "/C");
}

TEST_F(QmlObserver, ADestroyedItemIsNoLongerReached)
{
    auto owned = std::make_unique<QmlPropertyObserver>();
    owned->setStateMap(map.get());
    owned->setPaths({ "/A" });
    owned.reset();
    map->getProperty("/A")->replace(StringTranslator::createInitialState("gone", false), false);
}

} // namespace

#include "QPropertyObserverTest.moc"
