#pragma once

#include "StateMap/State.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <boost/circular_buffer.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

// Counts the property-tree channel messages per path and kind (modify, replace, info) with their
// payload bytes, closes a measuring interval every timeMs milliseconds, keeps a history of the
// closed intervals and a smoothed rate. A diagnostic: nothing in the program feeds it by itself.
class PropertyPipeMeter : public QObject
{
    Q_OBJECT
public:
    // Milliseconds of a monotonic clock; replaceable in tests.
    using Clock = std::function<qint64()>;

    explicit PropertyPipeMeter(QObject* parent = nullptr, Clock clock = Clock());
    ~PropertyPipeMeter() override;

    // Any thread.
    virtual void stateReplace(const std::string& path, const State& state);
    virtual void stateModify(const std::string& path, const State& state);
    virtual void stateInfo(const std::string& path, const State& state);

    // kind: 0 modify, 1 replace, 2 info; anything else counts as replace. Any thread.
    void registerMessage(const std::string& path, const State& state, int kind);

    // type 0: the path at `index` (in order of first appearance), 1: its smoothed bytes, 2: its
    // smoothed messages. An index out of range gives an empty text, another type an invalid value.
    QVariant entry(int type, int index);
    void reset();

    bool recording();
    void setRecording(bool recording);
    int timeMs();
    void setTimeMS(int timeMs);

    // The rings of one path, oldest first, for views and tests; empty for an unknown path.
    // Ring order: messages, modify, info, replace messages, then bytes in the same order.
    std::vector<int32_t> history(const QString& path, int ring);

signals:
    void numEntriesChanged();
    void dataUpdated();

private:
    struct Record
    {
        explicit Record(int capacity);
        boost::circular_buffer<int32_t> rings[8];
        int32_t modifyMessages = 0;
        int32_t infoMessages = 0;
        int32_t replaceMessages = 0;
        int32_t modifyBytes = 0;
        int32_t infoBytes = 0;
        int32_t replaceBytes = 0;
        int32_t smoothedBytes = 0;
        int32_t smoothedMessages = 0;
    };

    qint64 elapsedMs() const;
    void restartClock();

    std::map<QString, std::unique_ptr<Record>> m_entries;
    QList<QString> m_paths;
    QMutex m_mutex;
    Clock m_clock;
    // The stopwatch is not started until the first reset; until then it reads 0.
    bool m_clockStarted = false;
    qint64 m_clockStart = 0;
    bool m_recording = true;
    const int m_historyLength = 512;
    int m_timeMs = 1000;
};
