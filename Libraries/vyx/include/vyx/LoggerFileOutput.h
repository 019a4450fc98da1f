#pragma once

#include "vyx/LoggerClient.h"

#include <QDateTime>

#include <functional>
#include <mutex>

// The end of the chain on the unit: rotating log files "Log_%1.txt" in the user folder's "Logs"
// folder. Holds no open handle: each message costs one open, append and close. A file is left
// once it has grown past the size limit, and only the newest files are kept.
class LoggerFileOutput : public LoggerClientInterface
{
public:
    static constexpr qint64 kMaxFileSize = 0xF00000;
    static constexpr int kKeptLogFiles = 9;

    using Clock = std::function<QDateTime()>;

    // Logs to "%1/Logs/" below the user application folder, with the system clock.
    LoggerFileOutput();
    // Logs to `logFolder` (ending in "/"), rolling past `maxFileSize` bytes, with `clock`.
    LoggerFileOutput(QString logFolder, qint64 maxFileSize, Clock clock);

    // Creates the folder when missing, deletes old logs and starts a new file; returns whether
    // that file could be opened.
    bool Initialize(const QStringList& arguments) override;
    // An output ends every chain: the element handed in is dropped.
    void AddFilter(std::unique_ptr<LoggerClientInterface> next) override;
    // Any thread.
    void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) override;

    QString logFolder() const;
    QString currentLogFile() const;

private:
    // Removes the oldest files until kKeptLogFiles remain.
    void deleteOldLogs();
    void initLogFileName();

    const qint64 m_maxFileSize;
    const Clock m_clock;
    // Serialises roll-over and writing, so that no message goes to a file name being replaced
    // and the lines of one message stay together.
    mutable std::mutex m_mutex;
    QString m_logFolder;
    QString m_currentLogFile;
};
