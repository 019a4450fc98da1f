#include "vyx/LoggerFilter.h"

#include <QThread>

const QStringList& LoggerFilter::noiseTexts()
{
    static const QStringList texts = {
        QStringLiteral("QTransform::translate with NaN called"),
        QStringLiteral("libpng warning: iCCP: known incorrect sRGB profile"),
        QStringLiteral("QCommandLineParser: option not defined:"),
        QStringLiteral("is specified with non-relative URL"),
        // Cut off on purpose: the message continues differently between Qt versions.
        QStringLiteral("does not contain a module identifier directi"),
    };
    return texts;
}

bool LoggerFilter::Initialize(const QStringList& arguments)
{
    m_showThreadId = arguments.contains(QStringLiteral("-dthread"));
    m_showThreadName = arguments.contains(QStringLiteral("-dthreadname"));
    m_showNoise = arguments.contains(QStringLiteral("-dshowNoise"));
    return initializeNext(arguments);
}

void LoggerFilter::MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!m_showNoise) {
        for (const QString& noise : noiseTexts()) {
            if (message.contains(noise)) {
                return;
            }
        }
    }
    LoggerClientInterface* element = next();
    if (!element) {
        return;
    }
    if (!m_showThreadId && !m_showThreadName) {
        element->MessageHandler(type, context, message);
        return;
    }
    QString text = QStringLiteral("[");
    if (m_showThreadId) {
        const auto id = static_cast<quint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
        text += QStringLiteral("0x%1").arg(id, -8, 16, QLatin1Char('0'));
    }
    if (m_showThreadName) {
        const QString name = QThread::currentThread()->objectName();
        if (!name.isEmpty()) {
            if (m_showThreadId) {
                text += QStringLiteral(", ");
            }
            text += name;
        }
    }
    text += QStringLiteral("] ");
    text += message;
    element->MessageHandler(type, context, text);
}
