#pragma once

// Shared by the tests and the fuzz targets.

#include "StateMap/State.h"
#include "StateMap/StateChannel.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>

namespace statemaptest {

// Cuts the byte stream at the records' own length fields (the system leaves the framing to
// whoever owns the connection; this is the obvious one). A record whose rest has not arrived yet
// stays in the stream.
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
        if (device->read(lengthBytes, 4) != 4) {
            device->seek(start);
            return false;
        }
        const int32_t length = statebytes::getInt32(lengthBytes, 0);
        if (length < 0 || device->bytesAvailable() < length) {
            device->seek(start);
            return false;
        }
        message = device->read(length);
        return true;
    }
};

} // namespace statemaptest
