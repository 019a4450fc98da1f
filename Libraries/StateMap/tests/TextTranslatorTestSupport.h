#pragma once

#include "StateMapTestSupport.h"

#include <QByteArray>

#include <cstring>

namespace statemaptest {

// Little-endian int32 field as in the layouts' tables.
inline QByteArray le32(int32_t value)
{
    QByteArray bytes(4, '\0');
    statebytes::putInt32(bytes.data(), 0, value);
    return bytes;
}

// A map with one property at `path` holding `initial`, and its translator as T.
template<class T> struct TranslatorFixture
{
    explicit TranslatorFixture(const State& initial, const char* path = "/Test/Value")
        : map(makeMap())
        , property(map->registerProperty(path, initial, true))
    { }

    vyx::refptr<T> translator() { return property->translatorAs<T>(); }
    State state() { return property->state(); }
    QByteArray bytes() { return bytesOf(property->state()); }

    vyx::refptr<StateMap> map;
    vyx::refptr<Property> property;
};

} // namespace statemaptest
