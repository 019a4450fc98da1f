// Channel records come from another process: every length and count must be checked against the
// bytes that are really there. The input is a byte stream cut by the records' own length fields,
// then applied to a real map, so decoded states also reach the translators.
#include "../../tests/LengthPrefixProtocol.h"
#include "../FuzzSupport.h"

#include "StateMap/StateChannel.h"
#include "StateMap/StateMap.h"
#include "StateMap/TranslatorFactory.h"

#include <QIODevice>

#include <cstdint>

using statemaptest::LengthPrefixProtocol;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vyx::refptr<StateMap> map = makeFuzzMap();
    MessageHandler handler;
    handler.setProtocol(new LengthPrefixProtocol);
    map->setMessageHandlers({ &handler });
    handler.write(reinterpret_cast<const char*>(data), static_cast<int>(size));
    map->process();
    // The same bytes as one bare record content.
    map->processMessage(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    map->setMessageHandlers({});
    return 0;
}
