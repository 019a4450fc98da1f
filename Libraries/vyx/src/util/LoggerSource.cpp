#include "vyx/LoggerSource.h"

#include "LoggerSourcePrivate.h"

#include "Platform/RealtimeThread.h"

#include <atomic>

namespace {

std::atomic<LoggerSource*> g_source { nullptr };

} // namespace

void LoggerSourcePrivate::messageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Every line reaches the chain through here; a real-time thread must never get this far.
    platform::realtime::noteForbiddenCall("log");
    if (LoggerSource* source = g_source.load(std::memory_order_acquire)) {
        source->MessageHandler(type, context, message);
    }
}

void LoggerSourcePrivate::setSource(LoggerSource* source)
{
    g_source.store(source, std::memory_order_release);
}

void LoggerSourcePrivate::forgetSource(LoggerSource* source)
{
    LoggerSource* expected = source;
    g_source.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

LoggerSource::~LoggerSource()
{
    qInstallMessageHandler(nullptr);
    // A pointer left behind would dangle for anyone who installs the handler again.
    LoggerSourcePrivate::forgetSource(this);
    destroyNext();
}

bool LoggerSource::Initialize(const QStringList& arguments)
{
    const bool result = initializeNext(arguments);
    LoggerSourcePrivate::setSource(this);
    qInstallMessageHandler(&LoggerSourcePrivate::messageOutput);
    return result;
}

void LoggerSource::MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (LoggerClientInterface* element = next()) {
        element->MessageHandler(type, context, message);
    }
}
