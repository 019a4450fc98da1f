#pragma once

#include "vyx/LoggerClient.h"

#include <mutex>

// Collapses a run of equal messages into the first one and one line carrying
// " (repeated %1 times)". A run stays open until a different message arrives or the filter is
// destroyed; there is no time window.
class LoggerFilterRepeats : public LoggerClientBase
{
public:
    ~LoggerFilterRepeats() override;

    bool Initialize(const QStringList& arguments) override;
    void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) override;

private:
    struct Record
    {
        int line = 0;
        QtMsgType type = QtDebugMsg;
        QString file;
        QString function;
        QString category;
        QString message;

        bool operator==(const Record& other) const;
    };

    // The record to pass on for a finished run, or an empty one when nothing is due.
    Record takeFlushRecord();
    void passOn(const Record& record);

    std::mutex m_mutex;
    Record m_last;
    int m_repeatCount = 0;
};
