#include "vyx/GarbageCollection.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <boost/thread/exceptions.hpp>

#include <cerrno>
#include <ctime>

namespace vyx {

std::atomic<GarbageCollection*> GarbageCollection::s_theGarbageCollection { nullptr };

namespace {

constexpr int32_t kCollectorPriority = 0;
constexpr int32_t kCollectorThreadType = -1;
constexpr int32_t kBoostedPriority = 5;
// From the 102nd pending entry on the collector runs at the boosted priority.
constexpr int32_t kBoostAbove = 100;

} // namespace

GarbageCollection::GarbageCollection(int32_t periodMs)
    : Thread(kCollectorPriority, kCollectorThreadType)
    , m_period(periodMs)
{
    s_theGarbageCollection.store(this);
    try {
        startThread(-2);
    } catch (...) {
        GarbageCollection* self = this;
        s_theGarbageCollection.compare_exchange_strong(self, nullptr);
        m_disabled.store(true);
        drain();
        throw;
    }
}

GarbageCollection::~GarbageCollection()
{
    disableGC();
    GarbageCollection* self = this;
    s_theGarbageCollection.compare_exchange_strong(self, nullptr);
    drain();
}

void GarbageCollection::drain()
{
    seam::reach(seam::Point::CollectorAboutToDrain, this);
    // Entries pushed by threads that saw collection still enabled while it was being disabled.
    for (CollectorLink* link = takeAll(); link;) {
        Irefcounted* object = nullptr;
        Clock::time_point queued;
        link = unlink(link, object, queued);
        destroy(object, Placement::Drain);
        m_pending.fetch_sub(1);
    }
}

void GarbageCollection::deleteMe(refptr<Irefcounted> object)
{
    if (!object) {
        return;
    }
    if (m_disabled.load()) {
        destroy(object.detach(), Placement::Unpaced);
        return;
    }
    seam::reach(seam::Point::CollectorAboutToQueue, this);
    Irefcounted* const raw = object.detach();
    push(new Entry, raw);
}

void GarbageCollection::push(CollectorLink* link, Irefcounted* object)
{
    link->object = object;
    link->queuedAt = now().time_since_epoch().count();
    link->next = m_head.load();
    while (!m_head.compare_exchange_weak(link->next, link)) { }
    if (m_pending.fetch_add(1) > kBoostAbove && m_boosted.load() == 0) {
        int32_t expected = 0;
        if (m_boosted.compare_exchange_strong(expected, 1)) {
            // The collector raises itself at its next step: the releasing thread must not touch
            // the collector's thread object, which a shutdown may be deleting right now.
            requestPriority(kBoostedPriority);
        }
    }
}

CollectorLink* GarbageCollection::unlink(CollectorLink* link, Irefcounted*& object, Clock::time_point& queued)
{
    CollectorLink* const next = link->next;
    object = link->object;
    queued = Clock::time_point(Clock::duration(link->queuedAt));
    if (link->insideObject) {
        // From here the object may be queued again through its own link.
        link->inUse.store(false);
    } else {
        delete static_cast<Entry*>(link);
    }
    return next;
}

CollectorLink* GarbageCollection::takeAll()
{
    // The stack holds the newest entry first; destruction goes oldest first.
    CollectorLink* newestFirst = m_head.exchange(nullptr);
    CollectorLink* oldestFirst = nullptr;
    while (newestFirst) {
        CollectorLink* next = newestFirst->next;
        newestFirst->next = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    return oldestFirst;
}

GarbageCollection::Clock::time_point GarbageCollection::now() const
{
    if (m_now) {
        return m_now();
    }
    // The coarse reading of the same monotonic clock: a few milliseconds of resolution are
    // plenty for a pacing of a second, and it costs every release a fraction of the fine one.
    timespec time {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &time);
    return Clock::time_point(std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec));
}

bool GarbageCollection::gcrun(bool paced)
{
    int32_t processed = 0;
    for (CollectorLink* link = takeAll(); link;) {
        Irefcounted* object = nullptr;
        Clock::time_point queued;
        link = unlink(link, object, queued);
        if (paced) {
            const double age = std::chrono::duration<double>(now() - queued).count();
            const double rest = 1.0 - age;
            if (rest > 0.0 && !threadShouldStop()) {
                const auto pause = static_cast<int32_t>(m_period * rest);
                if (m_pause) {
                    m_pause(pause);
                } else if (pause > 0) {
                    // Waiting rather than sleeping lets a stop request cut the pause short.
                    wait(pause);
                }
            }
        }
        destroy(object, paced ? Placement::Paced : Placement::Unpaced);
        applyRequestedPriority();
        ++processed;
    }
    if (m_boosted.exchange(0) == 1) {
        requestPriority(kCollectorPriority);
        applyRequestedPriority();
    }
    m_pending.fetch_sub(processed);
    return processed > 0;
}

void GarbageCollection::destroy(Irefcounted* object, Placement placement)
{
    if (object->decrementCount() != 1) {
        // Taken again since its release: the new holder will release it once more.
        return;
    }
    {
        refptr<LifeSign> sign = object->lifeSign();
        sign->markDead();
        sign->forgetObject();
    }
    if (auto* qobject = dynamic_cast<QObject*>(object)) {
        QThread* home = qobject->thread();
        const bool elsewhere = home && home->isRunning() && home != QThread::currentThread();
        bool later = elsewhere;
        if (placement == Placement::Unpaced) {
            const QCoreApplication* app = QCoreApplication::instance();
            later = elsewhere && app && home != app->thread();
        }
        if (later) {
            qobject->deleteLater();
            return;
        }
    }
    delete object;
}

void GarbageCollection::disableGC()
{
    m_disabled.store(true);
    if (isThreadRunning() && isCurrentThread()) {
        throw boost::thread_resource_error(EDEADLK, "boost thread: trying joining itself");
    }
    stopThread();
    gcrun(false);
}

void GarbageCollection::handOver(refptr<Irefcounted> object)
{
    if (GarbageCollection* collector = s_theGarbageCollection.load()) {
        collector->deleteMe(std::move(object));
    } else {
        destroy(object.detach(), Placement::Unpaced);
    }
}

void GarbageCollection::handOver(refcounted* object)
{
    GarbageCollection* collector = s_theGarbageCollection.load();
    if (!collector || collector->m_disabled.load()) {
        handOver(refptr<Irefcounted>(object, false));
        return;
    }
    seam::reach(seam::Point::CollectorAboutToQueue, collector);
    CollectorLink* link = object->collectorLink();
    if (link->inUse.exchange(true)) {
        link = new Entry;
    }
    collector->push(link, object);
}

void GarbageCollection::setPacingHooks(std::function<Clock::time_point()> now, std::function<void(int32_t)> pause)
{
    m_now = std::move(now);
    m_pause = std::move(pause);
}

void GarbageCollection::run()
{
    QThread::currentThread()->setObjectName(QStringLiteral("Garbage"));
    while (!threadShouldStop()) {
        applyRequestedPriority();
        const bool processed = gcrun(true);
        if (threadShouldStop()) {
            break;
        }
        if (!processed) {
            wait(m_period);
        }
    }
}

} // namespace vyx
