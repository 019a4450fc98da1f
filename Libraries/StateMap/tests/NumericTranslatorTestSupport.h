#pragma once

#include "StateMapTestSupport.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace numerictest {

using statemaptest::bytesOf;
using statemaptest::hex;

// One modify or replace as it left the map through the pipe.
struct SentState
{
    int messageType = -1;
    int stateType = -1;
    QByteArray bytes;
};

inline SentState parseRecord(const QByteArray& record)
{
    SentState sent;
    sent.messageType = statemaptest::recordType(record);
    const int pathLength = statebytes::getInt32(record.constData(), 8);
    const int at = 12 + pathLength;
    if (record.size() >= at + 8) {
        sent.stateType = statebytes::getInt32(record.constData(), at);
        const int size = statebytes::getInt32(record.constData(), at + 4);
        sent.bytes = record.mid(at + 8, size);
    }
    return sent;
}

// A map with a recording pipe and one property holding `initial`; what the translator sends is
// both applied and recorded, so tests check the bytes on the wire and the resulting value.
template<class T> class RecordingFixture
{
public:
    explicit RecordingFixture(const State& initial, const std::string& path = "/Test/Value")
        : pipe(vyx::make<statemaptest::RecordingPipe>())
        , map(statemaptest::makeMap(vyx::weakptr<PipeWriterInterface>(pipe)))
        , property(map->getProperty(path))
    {
        property->replace(initial, false);
        translator = property->template translatorAs<T>();
        property->addObserver(observer.get());
        pipe->taken();
    }

    // How many times the property told its observers since the last call: replaces leave the map
    // as info records, so this is how a test sees that one was sent.
    int changes()
    {
        std::lock_guard<std::mutex> guard(observer->mutex);
        const int count = observer->stateCalls;
        observer->stateCalls = 0;
        return count;
    }

    // The modifies (message type 2) and replaces (1) sent since the last call, in order.
    std::vector<SentState> sent()
    {
        std::vector<SentState> result;
        for (const QByteArray& record : pipe->taken()) {
            const SentState parsed = parseRecord(record);
            if (parsed.messageType == StateChannel::Modify || parsed.messageType == StateChannel::Replace) {
                result.push_back(parsed);
            }
        }
        return result;
    }
    QByteArray bytes() { return bytesOf(property->state()); }

    vyx::refptr<statemaptest::RecordingPipe> pipe;
    vyx::refptr<StateMap> map;
    vyx::refptr<Property> property;
    vyx::refptr<T> translator;
    vyx::refptr<statemaptest::RecordingObserver> observer = vyx::make<statemaptest::RecordingObserver>();
};

inline QByteArray le32(int32_t value)
{
    QByteArray bytes(4, '\0');
    statebytes::putInt32(bytes.data(), 0, value);
    return bytes;
}

inline QByteArray leFloat(float value)
{
    QByteArray bytes(4, '\0');
    statebytes::putFloat(bytes.data(), 0, value);
    return bytes;
}

inline QByteArray leDouble(double value)
{
    QByteArray bytes(8, '\0');
    statebytes::putDouble(bytes.data(), 0, value);
    return bytes;
}

} // namespace numerictest
