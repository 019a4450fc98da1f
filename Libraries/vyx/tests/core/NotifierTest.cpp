#include "vyx/Notifier.h"

#include "NotifierCollisionPeer.h"
#include "SeamHook.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using vyx::Notifier;

namespace {

struct Added
{
    int id;
};
struct Played
{
    std::string title;
};
struct Base
{
    int value;
};
struct Derived : Base
{ };

struct Same
{
    int value;
};

class Observer
{
public:
    void onAdded(const Added& n) { log.push_back("added " + std::to_string(n.id)); }
    void onAddedAgain(const Added& n) { log.push_back("again " + std::to_string(n.id)); }
    void onPlayed(const Played& n) { log.push_back("played " + n.title); }
    void onBase(const Base& n) { log.push_back("base " + std::to_string(n.value)); }
    void onDerived(const Derived& n) { log.push_back("derived " + std::to_string(n.value)); }
    void onSame(const Same& n) { log.push_back("same " + std::to_string(n.value)); }
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// Called from several threads at once.
struct Counter
{
    void onPlayed(const Played&) { count.fetch_add(1); }
    std::atomic<int> count { 0 };
};

} // namespace

TEST(Notifier, DeliversToEveryHandlerOfExactlyTheType)
{
    Notifier notifier;
    auto observer = std::make_shared<Observer>();
    std::weak_ptr<Observer> weak(observer);
    notifier.notify(Added { 0 });
    EXPECT_TRUE(observer->log.empty());

    notifier.addHandler(weak, &Observer::onAdded);
    notifier.addHandler(weak, &Observer::onAdded);
    notifier.addHandler(weak, &Observer::onAddedAgain);
    notifier.addHandler(weak, &Observer::onBase);
    notifier.addHandler(weak, &Observer::onDerived);

    notifier.notify(Added { 1 });
    notifier.notify(Played { "x" });
    notifier.notify(Base { 2 });
    notifier.notify(Derived { { 3 } });
    EXPECT_EQ(observer->log, (Log { "added 1", "again 1", "base 2", "derived 3" }));
}

TEST(Notifier, ObserversAreHeldWeakly)
{
    Notifier notifier;
    auto gone = std::make_shared<Observer>();
    std::weak_ptr<Observer> weakGone(gone);
    gone.reset();
    EXPECT_THROW(notifier.addHandler(weakGone, &Observer::onAdded), std::bad_weak_ptr);

    auto observer = std::make_shared<Observer>();
    auto survivor = std::make_shared<Observer>();
    notifier.addHandler(std::weak_ptr<Observer>(observer), &Observer::onAdded);
    notifier.addHandler(std::weak_ptr<Observer>(survivor), &Observer::onAdded);
    std::weak_ptr<Observer> watch(observer);
    observer.reset();
    EXPECT_TRUE(watch.expired());
    notifier.notify(Added { 5 });
    EXPECT_EQ(survivor->log, (Log { "added 5" }));

    // A handler that registers or notifies from inside a delivery does not deadlock.
    struct Reentrant
    {
        Notifier* notifier;
        std::shared_ptr<Observer> late = std::make_shared<Observer>();
        void onAdded(const Added& n)
        {
            notifier->addHandler(std::weak_ptr<Observer>(late), &Observer::onPlayed);
            notifier->notify(Played { std::to_string(n.id) });
        }
    };
    auto reentrant = std::make_shared<Reentrant>();
    reentrant->notifier = &notifier;
    notifier.addHandler(std::weak_ptr<Reentrant>(reentrant), &Reentrant::onAdded);
    notifier.notify(Added { 6 });
    EXPECT_EQ(reentrant->late->log, (Log { "played 6" }));
}

TEST(Notifier, QueuesDeliverOnRunAndDropOnCancel)
{
    Notifier notifier;
    auto observer = std::make_shared<Observer>();
    notifier.addHandler(std::weak_ptr<Observer>(observer), &Observer::onAdded);
    notifier.addHandler(std::weak_ptr<Observer>(observer), &Observer::onPlayed);

    notifier.queueNotification(7, Added { 1 });
    notifier.queueNotification(7, Played { "a" });
    notifier.queueNotification(8, Added { 2 });
    notifier.queueNotification(0, Added { 3 });
    EXPECT_EQ(observer->log, (Log { "added 3" }));

    notifier.runQueue(7);
    EXPECT_EQ(observer->log, (Log { "added 3", "added 1", "played a" }));
    notifier.runQueue(7);
    EXPECT_EQ(observer->log.size(), 3u);

    notifier.cancelQueue(8);
    notifier.runQueue(8);
    notifier.cancelQueue(99);
    notifier.runQueue(99);
    EXPECT_EQ(observer->log.size(), 3u);
}

TEST(Notifier, TypesWithEqualNameHashesStayApart)
{
    // Our `Same` and the other file's `Same` are different types with one mangled name.
    EXPECT_NE(std::type_index(typeid(Same)), std::type_index(vyxtest::collision::sameTypeThere()));
    if (typeid(Same).hash_code() != vyxtest::collision::sameHashThere()) {
        GTEST_LOG_(INFO) << "this compiler hashes the two types differently";
    }

    Notifier notifier;
    auto observer = std::make_shared<Observer>();
    notifier.addHandler(std::weak_ptr<Observer>(observer), &Observer::onSame);
    const std::function<int()> receivedThere = vyxtest::collision::observeThere(notifier);

    notifier.notify(Same { 10 });
    vyxtest::collision::notifyThere(notifier, 32);
    EXPECT_EQ(observer->log, (Log { "same 10" }));
    EXPECT_EQ(receivedThere(), 32);
}

TEST(Notifier, ConcurrentRegistrationAndDelivery)
{
    Notifier notifier;
    std::vector<std::shared_ptr<Observer>> observers;
    for (int i = 0; i < 8; ++i) {
        observers.push_back(std::make_shared<Observer>());
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                auto temporary = std::make_shared<Counter>();
                notifier.addHandler(std::weak_ptr<Counter>(temporary), &Counter::onPlayed);
                notifier.addHandler(std::weak_ptr<Observer>(observers[static_cast<size_t>(t)]), &Observer::onAdded);
                notifier.queueNotification(static_cast<uint64_t>(t + 1), Played { "q" });
                notifier.notify(Played { "n" });
                notifier.runQueue(static_cast<uint64_t>(t + 1));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    notifier.notify(Added { 1 });
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(observers[static_cast<size_t>(t)]->log, (Log { "added 1" }));
    }
}

// The last owner lets go while a notify is judging the observer's life inside the registry lock:
// the observer must die on the thread that let go, never inside that lock.
TEST(Notifier, JudgingAnObserversLifeNeverKeepsItAlive)
{
    struct Mortal
    {
        void onAdded(const Added&) { }
        ~Mortal() { *diedOn = std::this_thread::get_id(); }
        std::thread::id* diedOn = nullptr;
    };
    Notifier notifier;
    std::thread::id diedOn;
    auto observer = std::make_shared<Mortal>();
    observer->diedOn = &diedOn;
    notifier.addHandler(std::weak_ptr<Mortal>(observer), &Mortal::onAdded);

    std::atomic<bool> judged { false };
    std::atomic<bool> letGo { false };
    vyxtest::SeamHook hook([&](vyx::seam::Point point, const void*) {
        if (point == vyx::seam::Point::NotifierCheckedObserver && !judged.exchange(true)) {
            EXPECT_TRUE(vyxtest::waitFor([&] { return letGo.load(); }));
        }
    });
    std::thread notifying([&notifier] { notifier.notify(Added { 1 }); });
    ASSERT_TRUE(vyxtest::waitFor([&] { return judged.load(); }));
    observer.reset();
    letGo.store(true);
    notifying.join();
    EXPECT_EQ(diedOn, std::this_thread::get_id());
}
