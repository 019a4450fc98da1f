#pragma once

#include "vyx/LoggerClient.h"

// Drops the known noise of Qt and its plug-ins and, on request, puts the logging thread's id and
// name in front of each message. Keeps no state per message.
class LoggerFilter : public LoggerClientBase
{
public:
    // Reads "-dthread", "-dthreadname" and "-dshowNoise".
    bool Initialize(const QStringList& arguments) override;
    void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) override;

    // The texts that mark a message as noise (case-sensitive, anywhere in the message).
    static const QStringList& noiseTexts();

protected:
    bool m_showNoise = false;
    bool m_showThreadId = false;
    bool m_showThreadName = false;
};
