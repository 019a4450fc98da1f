#pragma once

#include "vyx/LoggerClient.h"

// The head of the logging chain: the element Qt's message handler reaches. Initialize installs
// the handler; the destructor puts Qt's default handler back before the chain is destroyed, so no
// message reaches a half-destroyed chain.
class LoggerSource : public LoggerClientBase
{
public:
    LoggerSource() = default;
    ~LoggerSource() override;
    LoggerSource(const LoggerSource&) = delete;
    LoggerSource& operator=(const LoggerSource&) = delete;

    bool Initialize(const QStringList& arguments) override;
    void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) override;
};
