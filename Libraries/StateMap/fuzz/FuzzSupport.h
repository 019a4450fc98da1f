#pragma once

#include "StateMap/State.h"
#include "StateMap/StateMap.h"
#include "StateMap/TranslatorFactory.h"

#include <QtGlobal>

#include <cstdint>
#include <cstring>

// Fuzz inputs provoke warnings by design; printing them would only slow the run down.
inline void silenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// A map with the real translator factory, its idle thread being the caller's.
inline vyx::refptr<StateMap> makeFuzzMap()
{
    vyx::refptr<StateMap> map
        = vyx::make<StateMap>(vyx::make<TranslatorFactory>(), vyx::weakptr<PipeWriterInterface>(), true);
    map->captureIdleThreadId();
    return map;
}

// A state of the given type holding a copy of the given bytes.
inline State makeState(int32_t type, const uint8_t* data, size_t size)
{
    char* bytes = nullptr;
    State state(type, static_cast<int32_t>(size), &bytes);
    if (size > 0) {
        std::memcpy(bytes, data, size);
    }
    return state;
}
