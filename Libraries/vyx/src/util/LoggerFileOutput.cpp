#include "vyx/LoggerFileOutput.h"

#include "vyx/MultilineSplit.h"
#include "vyx/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kCategoryWidth = 24;
const char* const kApplicationName = "Vantor";
const char* const kOrganizationName = "VYX Music Technology";

// One write(2) per message: appends of a few hundred bytes are not interleaved with other
// threads' appends to the same file.
qint64 appendAll(int fd, const QByteArray& bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += n;
    }
    return written;
}

} // namespace

class LoggerFileOutput::Use
{
public:
    explicit Use(const LoggerFileOutput& output)
        : m_users(const_cast<std::atomic<int>&>(output.m_users))
    {
        m_users.fetch_add(1);
        file = output.m_file.load();
    }
    ~Use() { m_users.fetch_sub(1); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    OpenFile* file;

private:
    std::atomic<int>& m_users;
};

LoggerFileOutput::LoggerFileOutput()
    : LoggerFileOutput(QString(), kMaxFileSize, &QDateTime::currentDateTimeUtc)
{ }

LoggerFileOutput::LoggerFileOutput(QString logFolder, qint64 maxFileSize, Clock clock)
    : m_maxFileSize(maxFileSize)
    , m_clock(std::move(clock))
    , m_logFolder(std::move(logFolder))
{ }

LoggerFileOutput::~LoggerFileOutput()
{
    m_retired.push_back(m_file.exchange(nullptr));
    for (OpenFile* file : m_retired) {
        if (file && file->fd >= 0) {
            ::close(file->fd);
        }
        delete file;
    }
}

bool LoggerFileOutput::Initialize(const QStringList&)
{
    if (m_logFolder.isEmpty()) {
        m_logFolder = QStringLiteral("%1/Logs/")
                          .arg(vyxUtils::path::userAppFolder(
                              QLatin1String(kApplicationName), QLatin1String(kOrganizationName)));
    }
    QDir folder(m_logFolder);
    if (!folder.exists()) {
        folder.mkdir(m_logFolder);
    }
    // Start-up, before messages arrive; a check running meanwhile is let finish first.
    while (m_checking.exchange(true)) { }
    deleteOldLogs();
    const QDateTime now = m_clock();
    OpenFile* file = openFile(newLogFileName(now));
    const bool opened = file->fd >= 0;
    replaceFile(file);
    m_nextCheckMs.store(now.toMSecsSinceEpoch() + kFileCheckIntervalMs);
    m_checking.store(false);
    return opened;
}

void LoggerFileOutput::AddFilter(std::unique_ptr<LoggerClientInterface>) { }

QString LoggerFileOutput::logFolder() const
{
    return m_logFolder;
}

QString LoggerFileOutput::currentLogFile() const
{
    const Use use(*this);
    return use.file ? use.file->path : QString();
}

void LoggerFileOutput::deleteOldLogs()
{
    QDir folder(m_logFolder);
    const QFileInfoList logs
        = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    for (int i = 0; i < logs.size() - kKeptLogFiles; ++i) {
        QFile::remove(logs.at(i).absoluteFilePath());
    }
}

QString LoggerFileOutput::newLogFileName(const QDateTime& now) const
{
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyy_MM_dd__HH_mm_ss_zzz"));
    return m_logFolder + QStringLiteral("Log_%1.txt").arg(stamp);
}

LoggerFileOutput::OpenFile* LoggerFileOutput::openFile(const QString& path)
{
    auto* file = new OpenFile;
    file->path = path;
    file->fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    struct stat status
    { };
    if (file->fd >= 0 && ::fstat(file->fd, &status) == 0) {
        file->size.store(status.st_size);
    }
    return file;
}

void LoggerFileOutput::replaceFile(OpenFile* file)
{
    if (OpenFile* previous = m_file.exchange(file)) {
        m_retired.push_back(previous);
    }
    closeUnusedRetiredFiles();
}

void LoggerFileOutput::closeUnusedRetiredFiles()
{
    // A thread that counted itself as a user before the exchange may still write to a retired
    // file; one that counts itself after it finds the new one.
    if (m_users.load() != 0) {
        return;
    }
    for (OpenFile* file : m_retired) {
        if (file->fd >= 0) {
            ::close(file->fd);
        }
        delete file;
    }
    m_retired.clear();
}

void LoggerFileOutput::checkFile(qint64 nowMs)
{
    m_nextCheckMs.store(nowMs + kFileCheckIntervalMs);
    OpenFile* const file = m_file.load();
    if (file->size.load() > m_maxFileSize) {
        deleteOldLogs();
        replaceFile(openFile(newLogFileName(m_clock())));
        return;
    }
    bool reopen = file->fd < 0;
    if (!reopen) {
        struct stat atPath
        { };
        struct stat open
        { };
        reopen = ::stat(QFile::encodeName(file->path).constData(), &atPath) != 0 || ::fstat(file->fd, &open) != 0
            || atPath.st_dev != open.st_dev || atPath.st_ino != open.st_ino;
    }
    if (reopen) {
        replaceFile(openFile(file->path));
    } else {
        closeUnusedRetiredFiles();
    }
}

void LoggerFileOutput::MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const std::vector<QString> pieces = MultilineSplit(message);
    QString category = context.category ? QString::fromUtf8(context.category) : QString();
    if (category == QLatin1String("default")) {
        category.clear();
    }
    const QDateTime now = m_clock();
    const QString tail = QStringLiteral(" [") + now.toUTC().toString(Qt::ISODateWithMs) + QStringLiteral("] [")
        + category.leftJustified(kCategoryWidth, QLatin1Char(' '), true) + QStringLiteral("]\n");
    const QString letter = QLatin1Char('[') + loggerLevelLetter(type) + QLatin1String("] ");
    QString text;
    text.reserve(static_cast<int>(pieces.size()) * (letter.size() + 116 + tail.size()));
    for (const QString& piece : pieces) {
        text += letter;
        text += piece;
        text += tail;
    }
    const QByteArray bytes = text.toUtf8();

    {
        const Use use(*this);
        if (!use.file) {
            return;
        }
        const qint64 nowMs = now.toMSecsSinceEpoch();
        const qint64 nextCheckMs = m_nextCheckMs.load();
        // A clock set back by more than the interval must not postpone the checks.
        const bool due = use.file->size.load() > m_maxFileSize || nowMs >= nextCheckMs
            || nowMs < nextCheckMs - 2 * kFileCheckIntervalMs;
        if (!due || m_checking.load()) {
            if (use.file->fd >= 0) {
                use.file->size.fetch_add(appendAll(use.file->fd, bytes));
            }
            return;
        }
    }
    // Due for a check: the first thread to get here makes it, outside any use of the old file so
    // that it can close it; the others write on meanwhile.
    if (!m_checking.exchange(true)) {
        checkFile(now.toMSecsSinceEpoch());
        m_checking.store(false);
    }
    const Use use(*this);
    if (use.file && use.file->fd >= 0) {
        use.file->size.fetch_add(appendAll(use.file->fd, bytes));
    }
}
