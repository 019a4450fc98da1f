#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

// One record through QDataStream at a fixed stream version: the messages units exchange are
// written and read this way, each with its own operators.
namespace vyxNetwork {

template<class Record> void encodeRecord(QIODevice* device, const Record& record, int version)
{
    QDataStream stream(device);
    stream.setVersion(version);
    stream << record;
}

template<class Record> QByteArray encodeRecord(const Record& record, int version)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    encodeRecord(&buffer, record, version);
    return bytes;
}

template<class Record> Record decodeRecord(QIODevice* device, int version)
{
    Record record;
    QDataStream stream(device);
    stream.setVersion(version);
    stream >> record;
    return record;
}

} // namespace vyxNetwork
