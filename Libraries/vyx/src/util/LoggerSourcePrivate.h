#pragma once

#include <QtGlobal>

class LoggerSource;

class LoggerSourcePrivate
{
public:
    // The handler installed with qInstallMessageHandler; drops messages while no source is set.
    static void messageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static void setSource(LoggerSource* source);
    // Forgets `source` when it is the recorded one.
    static void forgetSource(LoggerSource* source);
};
