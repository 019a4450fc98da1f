// Channel records come from another process: every length and count must be checked against the
// bytes that are really there. The input is a byte stream cut by the records' own length fields,
// then applied to a real map, so decoded states also reach the translators.
#include "../FuzzSupport.h"

#include "StateMap/StateChannel.h"
#include "StateMap/StateMap.h"
#include "StateMap/TranslatorFactory.h"

#include <QIODevice>

#include <cstdint>

namespace {

class LengthPrefixProtocol : public MessageHandler::Protocol
{
public:
    bool readMessage(QIODevice* device, QByteArray& message) override
    {
        if (device->bytesAvailable() < 4) {
            return false;
        }
        const qint64 start = device->pos();
        char lengthBytes[4];
        device->read(lengthBytes, 4);
        const int32_t length = statebytes::getInt32(lengthBytes, 0);
        if (length < 0 || device->bytesAvailable() < length) {
            device->seek(start);
            return false;
        }
        message = device->read(length);
        return true;
    }
};

} // namespace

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
