#include "TestSupport/LogCapture.h"

#include <QMutexLocker>
#include <atomic>

namespace testsupport {

namespace {
std::atomic<LogCapture*> g_current { nullptr };
}

LogCapture::LogCapture()
{
    m_outer = g_current.exchange(this);
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_current.store(m_outer);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    LogCapture* self = g_current.load();
    if (!self) {
        return;
    }
    {
        QMutexLocker lock(&self->m_mutex);
        self->m_messages.push_back({ type, QString::fromUtf8(context.category ? context.category : "default"), text });
    }
    if (type == QtFatalMsg && self->m_previous) {
        self->m_previous(type, context, text);
    }
}

std::vector<CapturedMessage> LogCapture::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

QStringList LogCapture::texts() const
{
    QStringList result;
    for (const auto& m : messages()) {
        result << m.text;
    }
    return result;
}

bool LogCapture::contains(const QString& needle) const
{
    return count(needle) > 0;
}

bool LogCapture::contains(QtMsgType type, const QString& needle) const
{
    for (const auto& m : messages()) {
        if (m.type == type && m.text.contains(needle)) {
            return true;
        }
    }
    return false;
}

int LogCapture::count(const QString& needle) const
{
    int n = 0;
    for (const auto& m : messages()) {
        if (m.text.contains(needle)) {
            ++n;
        }
    }
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}

} // namespace testsupport
