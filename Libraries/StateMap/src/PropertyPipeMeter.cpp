#include "StateMap/PropertyPipeMeter.h"

#include <QElapsedTimer>
#include <QMutexLocker>

namespace {

qint64 steadyMs()
{
    static QElapsedTimer timer = []() {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

PropertyPipeMeter::Record::Record(int capacity)
{
    for (auto& ring : rings) {
        ring = boost::circular_buffer<int32_t>(static_cast<size_t>(capacity), static_cast<size_t>(capacity), 0);
    }
}

PropertyPipeMeter::PropertyPipeMeter(QObject* parent, Clock clock)
    : QObject(parent)
    , m_clock(clock ? std::move(clock) : Clock(steadyMs))
{ }

PropertyPipeMeter::~PropertyPipeMeter()
{
    reset();
}

void PropertyPipeMeter::stateReplace(const std::string& path, const State& state)
{
    registerMessage(path, state, 1);
}

void PropertyPipeMeter::stateModify(const std::string& path, const State& state)
{
    registerMessage(path, state, 0);
}

void PropertyPipeMeter::stateInfo(const std::string& path, const State& state)
{
    registerMessage(path, state, 2);
}

qint64 PropertyPipeMeter::elapsedMs() const
{
    return m_clockStarted ? m_clock() - m_clockStart : 0;
}

void PropertyPipeMeter::restartClock()
{
    m_clockStarted = true;
    m_clockStart = m_clock();
}

void PropertyPipeMeter::registerMessage(const std::string& path, const State& state, int kind)
{
    // Signals go out after the lock is released, so a directly connected reader may call entry.
    bool added = false;
    bool closed = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_recording) {
            return;
        }
        const QString key = QString::fromUtf8(path.data(), static_cast<int>(path.size()));
        auto it = m_entries.find(key);
        if (it == m_entries.end()) {
            it = m_entries.emplace(key, std::make_unique<Record>(m_historyLength)).first;
            m_paths.append(key);
            added = true;
        }
        Record& record = *it->second;
        const int32_t bytes = state.size();
        if (kind == 0) {
            ++record.modifyMessages;
            record.modifyBytes += bytes;
        } else if (kind == 2) {
            ++record.infoMessages;
            record.infoBytes += bytes;
        } else {
            ++record.replaceMessages;
            record.replaceBytes += bytes;
        }
        if (elapsedMs() >= m_timeMs) {
            for (auto& entry : m_entries) {
                Record& r = *entry.second;
                const int32_t messages = r.modifyMessages + r.infoMessages + r.replaceMessages;
                const int32_t total = r.modifyBytes + r.infoBytes + r.replaceBytes;
                const int32_t values[8] = { messages, r.modifyMessages, r.infoMessages, r.replaceMessages, total,
                    r.modifyBytes, r.infoBytes, r.replaceBytes };
                for (int i = 0; i < 8; ++i) {
                    r.rings[i].push_back(values[i]);
                }
                r.smoothedMessages = static_cast<int32_t>(
                    0.75f * static_cast<float>(messages) + 0.25f * static_cast<float>(r.smoothedMessages));
                r.smoothedBytes = static_cast<int32_t>(
                    0.75f * static_cast<float>(total) + 0.25f * static_cast<float>(r.smoothedBytes));
                r.modifyMessages = r.infoMessages = r.replaceMessages = 0;
                r.modifyBytes = r.infoBytes = r.replaceBytes = 0;
            }
            restartClock();
            closed = true;
        }
    }
    // A new path is announced before anything else about it.
    if (added) {
        emit numEntriesChanged();
    }
    if (closed) {
        emit dataUpdated();
    }
}

QVariant PropertyPipeMeter::entry(int type, int index)
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= m_paths.size()) {
        return QVariant(QString());
    }
    const QString& path = m_paths.at(index);
    auto it = m_entries.find(path);
    if (it == m_entries.end()) {
        return QVariant();
    }
    switch (type) {
    case 0:
        return QVariant(path);
    case 1:
        return QVariant(static_cast<int>(it->second->smoothedBytes));
    case 2:
        return QVariant(static_cast<int>(it->second->smoothedMessages));
    default:
        return QVariant();
    }
}

std::vector<int32_t> PropertyPipeMeter::history(const QString& path, int ring)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(path);
    if (it == m_entries.end() || ring < 0 || ring >= 8) {
        return {};
    }
    const auto& buffer = it->second->rings[ring];
    return std::vector<int32_t>(buffer.begin(), buffer.end());
}

void PropertyPipeMeter::reset()
{
    {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
        m_paths.clear();
        restartClock();
    }
    emit numEntriesChanged();
}

bool PropertyPipeMeter::recording()
{
    QMutexLocker lock(&m_mutex);
    return m_recording;
}

void PropertyPipeMeter::setRecording(bool recording)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_recording == recording) {
            return;
        }
        m_recording = recording;
    }
    if (recording) {
        // Starts the stopwatch too.
        reset();
    }
}

int PropertyPipeMeter::timeMs()
{
    QMutexLocker lock(&m_mutex);
    return m_timeMs;
}

void PropertyPipeMeter::setTimeMS(int timeMs)
{
    QMutexLocker lock(&m_mutex);
    m_timeMs = timeMs;
}
