#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

namespace testsupport {

struct CapturedMessage
{
    QtMsgType type;
    QString category;
    QString text;
};

// Records every Qt log message while alive (any thread), then restores the previous handler.
// Fatal messages are recorded and then passed on, so the process still ends as Qt ends it.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedMessage> messages() const;
    QStringList texts() const;
    // True when a recorded message's text contains `needle` (and is of `type`, when given).
    bool contains(const QString& needle) const;
    bool contains(QtMsgType type, const QString& needle) const;
    int count(const QString& needle) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    mutable QMutex m_mutex;
    std::vector<CapturedMessage> m_messages;
    QtMessageHandler m_previous = nullptr;
    LogCapture* m_outer = nullptr;
};

} // namespace testsupport
