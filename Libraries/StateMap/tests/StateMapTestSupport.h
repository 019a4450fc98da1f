#pragma once

#include "StateMap/Property.h"
#include "StateMap/StateMap.h"
#include "StateMap/TranslatorFactory.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace statemaptest {

inline QByteArray bytesOf(const State& state)
{
    return QByteArray(state.data(), state.size());
}

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A map as the application builds it: its own factory, no pipe writer, translators notified, the
// calling thread recorded as idle thread.
inline vyx::refptr<StateMap> makeMap(const vyx::weakptr<PipeWriterInterface>& pipe = {})
{
    vyx::refptr<StateMap> map = vyx::make<StateMap>(vyx::make<TranslatorFactory>(), pipe, true);
    map->captureIdleThreadId();
    return map;
}

// A map that defers as the application's does (with the same deferral), so the idle pass can
// be driven from the library's tests.
class DeferringStateMap : public StateMap
{
public:
    DeferringStateMap()
        : StateMap(vyx::make<TranslatorFactory>(), {}, true)
    { }

    bool checkAndDeferStateChange(Property* property) override { return deferIdleNotification(property); }
    size_t queuedCount()
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        return m_queued.size();
    }
};

// Counts what it is told and on which thread.
class RecordingObserver : public Property::Observer, public vyx::refcounted
{
public:
    void stateChanged(Property* property) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++stateCalls;
        lastProperty = property;
        threads.push_back(std::this_thread::get_id());
        if (onState) {
            onState(property);
        }
    }
    void translatorChanged(Property*, const vyx::refptr<Translator>& translator) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++translatorCalls;
        lastTranslator = translator.get();
    }

    std::mutex mutex;
    int stateCalls = 0;
    int translatorCalls = 0;
    Property* lastProperty = nullptr;
    Translator* lastTranslator = nullptr;
    std::vector<std::thread::id> threads;
    std::function<void(Property*)> onState;
};

// Keeps every record the channel hands to the pipe.
class RecordingPipe : public PipeWriterInterface
{
public:
    void write(const char* data, int size) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        records.append(QByteArray(data, size));
    }
    QList<QByteArray> taken()
    {
        std::lock_guard<std::mutex> guard(mutex);
        QList<QByteArray> all;
        all.swap(records);
        return all;
    }

    std::mutex mutex;
    QList<QByteArray> records;
};

// Message type of a record as the pipe received it.
inline int recordType(const QByteArray& record)
{
    return record.size() >= 8 ? statebytes::getInt32(record.constData(), 4) : -1;
}
inline std::string recordPath(const QByteArray& record)
{
    const int length = statebytes::getInt32(record.constData(), 8);
    return std::string(record.constData() + 12, static_cast<size_t>(length));
}

// Waits for a condition with a deadline instead of sleeping for a guessed time.
inline bool waitFor(
    const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace statemaptest
