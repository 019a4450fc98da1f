#pragma once

#include "vyx/LoggerClient.h"

#include <QDateTime>

#include <atomic>
#include <functional>
#include <vector>

// The end of the chain on the unit: rotating log files "Log_%1.txt" in the user folder's "Logs"
// folder. The current file stays open and each message is one append, written by the thread
// that logs it with no lock: no logging thread ever waits for another one's disk access or
// roll-over. The file's size is counted here, not asked of the file system. A file is left once
// it has grown past the size limit, and only the newest files are kept. At most once a second
// (and at every roll-over) the output also checks that its file is still the one at its path,
// and opens it again when it was removed or replaced.
class LoggerFileOutput : public LoggerClientInterface
{
public:
    static constexpr qint64 kMaxFileSize = 0xF00000;
    static constexpr int kKeptLogFiles = 9;
    // How often, in the clock's milliseconds, the file at the path is compared with the open one.
    static constexpr qint64 kFileCheckIntervalMs = 1000;

    using Clock = std::function<QDateTime()>;

    // Logs to "%1/Logs/" below the user application folder, with the system clock.
    LoggerFileOutput();
    // Logs to `logFolder` (ending in "/"), rolling past `maxFileSize` bytes, with `clock`.
    LoggerFileOutput(QString logFolder, qint64 maxFileSize, Clock clock);
    ~LoggerFileOutput() override;
    LoggerFileOutput(const LoggerFileOutput&) = delete;
    LoggerFileOutput& operator=(const LoggerFileOutput&) = delete;

    // Creates the folder when missing, deletes old logs and starts a new file; returns whether
    // that file could be opened.
    bool Initialize(const QStringList& arguments) override;
    // An output ends every chain: the element handed in is dropped.
    void AddFilter(std::unique_ptr<LoggerClientInterface> next) override;
    // Any thread.
    void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) override;

    // Set by Initialize; read it once messages may arrive.
    QString logFolder() const;
    // Any thread.
    QString currentLogFile() const;

private:
    struct OpenFile
    {
        QString path;
        int fd = -1;
        // Bytes in the file: its size when opened plus every append since.
        std::atomic<qint64> size { 0 };
    };
    // Counts a thread that is using the current OpenFile; a replaced one is closed only once no
    // thread uses it.
    class Use;

    // Removes the oldest files until kKeptLogFiles remain.
    void deleteOldLogs();
    QString newLogFileName(const QDateTime& now) const;
    static OpenFile* openFile(const QString& path);
    // Rolls over past the size limit, or opens the file again when it was removed or replaced.
    // Run by one thread at a time, the one that found it due.
    void checkFile(qint64 nowMs);
    void replaceFile(OpenFile* file);
    void closeUnusedRetiredFiles();

    const qint64 m_maxFileSize;
    const Clock m_clock;
    QString m_logFolder;
    std::atomic<OpenFile*> m_file { nullptr };
    std::atomic<int> m_users { 0 };
    std::atomic<bool> m_checking { false };
    std::atomic<qint64> m_nextCheckMs { 0 };
    // Replaced files some thread may still be writing to; only the checking thread touches this.
    std::vector<OpenFile*> m_retired;
};
