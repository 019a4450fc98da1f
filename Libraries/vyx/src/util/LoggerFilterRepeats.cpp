#include "vyx/LoggerFilterRepeats.h"

namespace {

QString fromContext(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

bool LoggerFilterRepeats::Record::operator==(const Record& other) const
{
    return line == other.line && type == other.type && file == other.file && function == other.function
        && category == other.category && message == other.message;
}

LoggerFilterRepeats::~LoggerFilterRepeats()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (next()) {
        const Record flush = takeFlushRecord();
        if (!flush.message.isEmpty()) {
            passOn(flush);
        }
    }
    m_last = Record();
    m_repeatCount = 0;
}

bool LoggerFilterRepeats::Initialize(const QStringList& arguments)
{
    return initializeNext(arguments);
}

LoggerFilterRepeats::Record LoggerFilterRepeats::takeFlushRecord()
{
    Record flush;
    if (m_repeatCount != 0 && !m_last.message.isEmpty()) {
        flush = m_last;
        if (m_repeatCount >= 2) {
            flush.message += QStringLiteral(" (repeated %1 times)").arg(m_repeatCount);
        }
    }
    return flush;
}

void LoggerFilterRepeats::passOn(const Record& record)
{
    const QByteArray file = record.file.toUtf8();
    const QByteArray function = record.function.toUtf8();
    const QByteArray category = record.category.toUtf8();
    const QMessageLogContext context(file.constData(), record.line, function.constData(), category.constData());
    next()->MessageHandler(record.type, context, record.message);
}

void LoggerFilterRepeats::MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!next()) {
        return;
    }
    Record incoming;
    incoming.line = context.line;
    incoming.type = type;
    incoming.file = fromContext(context.file);
    incoming.function = fromContext(context.function);
    incoming.category = fromContext(context.category);
    incoming.message = message;

    Record flush;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (incoming == m_last) {
            ++m_repeatCount;
            return;
        }
        flush = takeFlushRecord();
        m_last = std::move(incoming);
        m_repeatCount = 0;
    }
    // Passed on outside the lock: the rest of the chain may be slow (file output) or log itself.
    if (!flush.message.isEmpty()) {
        passOn(flush);
    }
    next()->MessageHandler(type, context, message);
}
