#pragma once

#include "vyx/LoggerClient.h"

// The end of the chain when the program runs with "-d0": coloured lines on standard output.
// Keeps no lock; each line goes out as one write of the stream library.
class LoggerStandardOutput : public LoggerClientInterface
{
public:
    bool Initialize(const QStringList& arguments) override;
    // An output ends every chain: the element handed in is dropped.
    void AddFilter(std::unique_ptr<LoggerClientInterface> next) override;
    void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) override;
};
