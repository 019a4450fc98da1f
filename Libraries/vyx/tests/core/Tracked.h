#pragma once

#include "vyx/GarbageCollection.h"
#include "vyx/refcounted.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

namespace vyxtest {

// What the destructors of tracked objects saw.
struct Record
{
    std::atomic<int> destroyed { 0 };
    std::atomic<int> offGarbageThread { 0 };
    std::mutex mutex;
    std::thread::id lastThread;
    QThread* lastQThread = nullptr;

    void note()
    {
        if (QThread::currentThread()->objectName() != QLatin1String("Garbage")) {
            offGarbageThread.fetch_add(1);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            lastThread = std::this_thread::get_id();
            lastQThread = QThread::currentThread();
        }
        destroyed.fetch_add(1);
    }
};

class Tracked : public vyx::refcounted
{
public:
    explicit Tracked(Record* record = nullptr, int value = 0)
        : value(value)
        , m_record(record)
    { }
    ~Tracked() override
    {
        if (m_record) {
            m_record->note();
        }
    }
    int value;

private:
    Record* m_record;
};

// A collector whose thread is stopped: entries stay queued until the test runs them.
class ManualCollector
{
public:
    explicit ManualCollector(int32_t period = 100)
        : gc(period)
    {
        gc.stopThread();
    }
    vyx::GarbageCollection gc;
};

} // namespace vyxtest
