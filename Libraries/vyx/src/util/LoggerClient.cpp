#include "vyx/LoggerClient.h"

void LoggerClientBase::AddFilter(std::unique_ptr<LoggerClientInterface> next)
{
    if (m_next) {
        m_next->AddFilter(std::move(next));
    } else {
        m_next = std::move(next);
    }
}

bool LoggerClientBase::initializeNext(const QStringList& arguments)
{
    return m_next ? m_next->Initialize(arguments) : true;
}

QString loggerLevelLetter(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral(" ");
    case QtWarningMsg:
        return QStringLiteral("W");
    case QtCriticalMsg:
        return QStringLiteral("C");
    case QtFatalMsg:
        return QStringLiteral("F");
    case QtInfoMsg:
        return QStringLiteral("I");
    }
    return QStringLiteral("?");
}

bool IsDebuggerPresent()
{
    return false;
}

void OutputDebugString(const wchar_t*) { }
