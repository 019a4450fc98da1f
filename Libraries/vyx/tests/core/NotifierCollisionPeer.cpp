#include "NotifierCollisionPeer.h"

#include <memory>
#include <typeinfo>

namespace {

struct Same
{
    int value;
};

struct Observer
{
    void onSame(const Same& same) { received += same.value; }
    int received = 0;
};

} // namespace

namespace vyxtest::collision {

size_t sameHashThere()
{
    return typeid(Same).hash_code();
}

const std::type_info& sameTypeThere()
{
    return typeid(Same);
}

std::function<int()> observeThere(vyx::Notifier& notifier)
{
    auto observer = std::make_shared<Observer>();
    notifier.addHandler(std::weak_ptr<Observer>(observer), &Observer::onSame);
    return [observer] { return observer->received; };
}

void notifyThere(vyx::Notifier& notifier, int value)
{
    notifier.notify(Same { value });
}

} // namespace vyxtest::collision
