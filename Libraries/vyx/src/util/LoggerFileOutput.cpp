#include "vyx/LoggerFileOutput.h"

#include "vyx/MultilineSplit.h"
#include "vyx/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

constexpr int kCategoryWidth = 24;
const char* const kApplicationName = "Vantor";
const char* const kOrganizationName = "VYX Music Technology";

} // namespace

LoggerFileOutput::LoggerFileOutput()
    : LoggerFileOutput(QString(), kMaxFileSize, &QDateTime::currentDateTimeUtc)
{ }

LoggerFileOutput::LoggerFileOutput(QString logFolder, qint64 maxFileSize, Clock clock)
    : m_maxFileSize(maxFileSize)
    , m_clock(std::move(clock))
    , m_logFolder(std::move(logFolder))
{ }

bool LoggerFileOutput::Initialize(const QStringList&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_logFolder.isEmpty()) {
        m_logFolder = QStringLiteral("%1/Logs/")
                          .arg(vyxUtils::path::userAppFolder(
                              QLatin1String(kApplicationName), QLatin1String(kOrganizationName)));
    }
    QDir folder(m_logFolder);
    if (!folder.exists()) {
        folder.mkdir(m_logFolder);
    }
    deleteOldLogs();
    initLogFileName();
    QFile file(m_currentLogFile);
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append);
    file.close();
    return opened;
}

void LoggerFileOutput::AddFilter(std::unique_ptr<LoggerClientInterface>) { }

QString LoggerFileOutput::logFolder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logFolder;
}

QString LoggerFileOutput::currentLogFile() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentLogFile;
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

void LoggerFileOutput::initLogFileName()
{
    const QString stamp = m_clock().toUTC().toString(QStringLiteral("yyyy_MM_dd__HH_mm_ss_zzz"));
    m_currentLogFile = m_logFolder + QStringLiteral("Log_%1.txt").arg(stamp);
}

void LoggerFileOutput::MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const std::vector<QString> pieces = MultilineSplit(message);
    QString category = context.category ? QString::fromUtf8(context.category) : QString();
    if (category == QLatin1String("default")) {
        category.clear();
    }
    const QString columns
        = QStringLiteral("] [") + category.leftJustified(kCategoryWidth, QLatin1Char(' '), true) + QLatin1Char(']');
    const QString letter = QLatin1Char('[') + loggerLevelLetter(type) + QLatin1String("] ");

    std::lock_guard<std::mutex> lock(m_mutex);
    if (QFileInfo(m_currentLogFile).size() > m_maxFileSize) {
        deleteOldLogs();
        initLogFileName();
    }
    QFile file(m_currentLogFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    const QString stamp = m_clock().toUTC().toString(Qt::ISODateWithMs);
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    for (const QString& piece : pieces) {
        stream << letter << piece << QLatin1String(" [") << stamp << columns << Qt::endl;
    }
}
