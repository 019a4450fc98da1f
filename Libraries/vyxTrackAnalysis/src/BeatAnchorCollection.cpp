#include "vyxTrackAnalysis/BeatAnchor.h"

#include "vyxTrackAnalysis/BeatGrid.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// An anchor record is 24 bytes, little-endian, written raw between the big-endian counts.
constexpr int kAnchorRecordSize = 24;

void encodeAnchor(const BeatAnchor& anchor, char* out)
{
    uint64_t position = 0;
    std::memcpy(&position, &anchor.samplePosition, 8);
    const uint64_t index = static_cast<uint64_t>(anchor.beatIndex);
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<char>(position >> (8 * i));
        out[8 + i] = static_cast<char>(index >> (8 * i));
    }
    for (int i = 0; i < 4; ++i) {
        out[16 + i] = static_cast<char>(anchor.beatsToNextAnchor >> (8 * i));
        out[20 + i] = 0;
    }
}

BeatAnchor decodeAnchor(const unsigned char* in)
{
    uint64_t position = 0;
    uint64_t index = 0;
    uint32_t count = 0;
    for (int i = 0; i < 8; ++i) {
        position |= static_cast<uint64_t>(in[i]) << (8 * i);
        index |= static_cast<uint64_t>(in[8 + i]) << (8 * i);
    }
    for (int i = 0; i < 4; ++i) {
        count |= static_cast<uint32_t>(in[16 + i]) << (8 * i);
    }
    BeatAnchor anchor;
    std::memcpy(&anchor.samplePosition, &position, 8);
    anchor.beatIndex = static_cast<int64_t>(index);
    anchor.beatsToNextAnchor = count;
    return anchor;
}

void writeAnchors(QDataStream& stream, const BeatAnchorCollection::Anchors& anchors)
{
    stream << static_cast<qint64>(anchors.size());
    char record[kAnchorRecordSize];
    for (const BeatAnchor& anchor : anchors) {
        encodeAnchor(anchor, record);
        stream.writeRawData(record, kAnchorRecordSize);
    }
}

// Reads one counted list. A count of 0 keeps the list as it was. A count the remaining bytes
// can't cover is damage from a drive: the stream is marked corrupt and the list left alone, so a
// stored count can neither make us allocate without bound nor read past the data.
void readAnchors(QDataStream& stream, BeatAnchorCollection::Anchors& anchors)
{
    qint64 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok || count == 0) {
        return;
    }
    const QIODevice* device = stream.device();
    const qint64 available = device ? device->bytesAvailable() : 0;
    if (count < 0 || count > available / kAnchorRecordSize) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    anchors.resize(static_cast<size_t>(count));
    unsigned char record[kAnchorRecordSize];
    for (BeatAnchor& anchor : anchors) {
        if (stream.readRawData(reinterpret_cast<char*>(record), kAnchorRecordSize) != kAnchorRecordSize) {
            stream.setStatus(QDataStream::ReadPastEnd);
            return;
        }
        anchor = decodeAnchor(record);
    }
}

template<class Iterator>
Iterator searchBefore(Iterator first, Iterator end, double x, BeatAnchorCollection::KeyFunction key)
{
    const Iterator secondToLast = end - 2;
    if (x <= key(*first)) {
        return first;
    }
    if (x > key(*secondToLast)) {
        return secondToLast;
    }
    // Upper bound among the anchors before the last: a key equal to x is not greater.
    const Iterator upper = std::upper_bound(
        first, end - 1, x, [key](double value, const BeatAnchor& anchor) { return value < key(anchor); });
    return upper - 1;
}

} // namespace

BeatAnchorCollection::BeatAnchorCollection()
    : m_current { BeatAnchor(-1.0, 4, -4), BeatAnchor(1.0, 0, 0) }
    , m_initial(m_current)
{ }

BeatAnchorCollection::BeatAnchorCollection(Anchors anchors)
    : m_current(std::move(anchors))
{
    BeatGridMutator::parseAnchors(m_current);
}

BeatAnchorCollection::BeatAnchorCollection(QDataStream& stream)
{
    fillByDataChunk(stream);
}

BeatAnchorCollection::const_iterator BeatAnchorCollection::getAnchorIteratorBeforePosition(
    double position, KeyFunction key) const
{
    return searchBefore(m_current.cbegin(), m_current.cend(), position, key);
}

BeatAnchorCollection::const_iterator BeatAnchorCollection::getAnchorIteratorBeforeSamplePosition(
    double samplePosition) const
{
    return getAnchorIteratorBeforePosition(samplePosition, &samplePositionKey);
}

BeatAnchorCollection::const_iterator BeatAnchorCollection::getAnchorIteratorBeforeBeatPosition(
    double beatPosition) const
{
    return getAnchorIteratorBeforePosition(beatPosition, &beatIndexKey);
}

BeatAnchorCollection::iterator BeatAnchorCollection::getAnchorIteratorBeforeSamplePosition(double samplePosition)
{
    return searchBefore(m_current.begin(), m_current.end(), samplePosition, &samplePositionKey);
}

BeatAnchorCollection::iterator BeatAnchorCollection::getAnchorIteratorBeforeBeatPosition(double beatPosition)
{
    return searchBefore(m_current.begin(), m_current.end(), beatPosition, &beatIndexKey);
}

BeatAnchorCollection::iterator BeatAnchorCollection::getClosestManualAnchorAtBeatPosition(double beatPosition)
{
    iterator best = m_current.end();
    if (m_current.size() < 3) {
        return best;
    }
    double bestDistance = 1.0;
    for (iterator it = m_current.begin() + 1; it + 1 != m_current.end(); ++it) {
        const double distance = std::fabs(static_cast<double>(it->beatIndex) - beatPosition);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = it;
        }
    }
    return best;
}

void BeatAnchorCollection::insertAnchorAfterIterator(iterator it, const BeatAnchor& anchor)
{
    it->beatsToNextAnchor -= anchor.beatsToNextAnchor;
    m_current.insert(it + 1, anchor);
}

void BeatAnchorCollection::deleteAnchorAtIterator(iterator it)
{
    const iterator prev = it - 1;
    const iterator next = it + 1;
    prev->beatsToNextAnchor = static_cast<uint32_t>(next->beatIndex - prev->beatIndex);
    if (next + 1 == m_current.end()) {
        const double framesPerBeat
            = (it->samplePosition - prev->samplePosition) / static_cast<double>(it->beatIndex - prev->beatIndex);
        next->samplePosition
            = std::fma(static_cast<double>(prev->beatsToNextAnchor), framesPerBeat, prev->samplePosition);
    }
    m_current.erase(it);
}

QByteArray BeatAnchorCollection::serialize() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    writeAnchors(stream, m_initial);
    writeAnchors(stream, m_current);
    return bytes;
}

void BeatAnchorCollection::fillByDataChunk(QDataStream& stream)
{
    readAnchors(stream, m_initial);
    readAnchors(stream, m_current);
    const auto firstNumber = std::find_if(m_current.begin(), m_current.end(),
        [](const BeatAnchor& anchor) { return !std::isnan(anchor.samplePosition); });
    m_current.erase(m_current.begin(), firstNumber);
}
