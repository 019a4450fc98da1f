#include "vyx/GarbageCollection.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <boost/thread/exceptions.hpp>

#include <cerrno>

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
    for (Entry* entry = takeAll(); entry;) {
        destroy(entry->object.detach(), Placement::Drain);
        Entry* next = entry->next;
        delete entry;
        entry = next;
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
    auto* entry = new Entry { std::move(object), now(), m_head.load() };
    while (!m_head.compare_exchange_weak(entry->next, entry)) { }
    if (m_pending.fetch_add(1) > kBoostAbove) {
        int32_t expected = 0;
        if (m_boosted.compare_exchange_strong(expected, 1)) {
            // The collector raises itself at its next step: the releasing thread must not touch
            // the collector's thread object, which a shutdown may be deleting right now.
            requestPriority(kBoostedPriority);
        }
    }
}

GarbageCollection::Entry* GarbageCollection::takeAll()
{
    // The stack holds the newest entry first; destruction goes oldest first.
    Entry* newestFirst = m_head.exchange(nullptr);
    Entry* oldestFirst = nullptr;
    while (newestFirst) {
        Entry* next = newestFirst->next;
        newestFirst->next = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    return oldestFirst;
}

GarbageCollection::Clock::time_point GarbageCollection::now() const
{
    return m_now ? m_now() : Clock::now();
}

bool GarbageCollection::gcrun(bool paced)
{
    int32_t processed = 0;
    for (Entry* entry = takeAll(); entry;) {
        if (paced) {
            const double age = std::chrono::duration<double>(now() - entry->queued).count();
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
        destroy(entry->object.detach(), paced ? Placement::Paced : Placement::Unpaced);
        applyRequestedPriority();
        Entry* next = entry->next;
        delete entry;
        entry = next;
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
