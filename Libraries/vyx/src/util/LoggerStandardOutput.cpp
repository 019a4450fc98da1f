#include "vyx/LoggerStandardOutput.h"

#include <iostream>
#include <string>

namespace {

constexpr int kCategoryWidth = 24;

const char* colourOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "";
    case QtWarningMsg:
        return "\033[1;33m";
    case QtCriticalMsg:
        return "\033[1;31m";
    case QtFatalMsg:
        return "\033[0;31m";
    case QtInfoMsg:
        return "\033[1;32m";
    }
    return "\033[0;35m";
}

} // namespace

bool LoggerStandardOutput::Initialize(const QStringList&)
{
    return true;
}

void LoggerStandardOutput::AddFilter(std::unique_ptr<LoggerClientInterface>) { }

void LoggerStandardOutput::MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString category = context.category ? QString::fromUtf8(context.category) : QString();
    QString text = message;
    if (category != QLatin1String("default")) {
        text = QLatin1Char('[') + category.leftJustified(kCategoryWidth, QLatin1Char(' '), true) + QLatin1String("] ")
            + text;
    }
    text = QLatin1Char('[') + loggerLevelLetter(type) + QLatin1String("] ") + text;

    std::string line = colourOf(type);
    line += text.toStdString();
    line += "\033[0m\n";
    std::cout << line << std::flush;
}
