#include "vyx/QuitReasonWriter.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuitReasons {

QString reasonName(Reason reason)
{
    switch (reason) {
    case Poweroff:
        return QStringLiteral("Poweroff");
    case Reboot:
        return QStringLiteral("Reboot");
    case UpdateFromLoader:
        return QStringLiteral("UpdateFromLoader");
    case UpdateFromFile:
        return QStringLiteral("UpdateFromFile");
    case UpdateFromUrl:
        return QStringLiteral("UpdateFromUrl");
    case UpdateFirmware:
        return QStringLiteral("UpdateFirmware");
    case TestApp:
        return QStringLiteral("TestApp");
    case ControllerMode:
        return QStringLiteral("ControllerMode");
    case AnalyticsChange:
        return QStringLiteral("AnalyticsChange");
    }
    return QString();
}

} // namespace QuitReasons

QuitReasons::Reason QuitReasonWriter::s_currentReason = QuitReasons::Poweroff;
bool QuitReasonWriter::s_writeEnabled = false;
QUrl QuitReasonWriter::s_fileUrl = QUrl(QString::fromLatin1(QuitReasonWriter::kFileUrl));

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file sits in a folder every user can write to, so a name planted there (a link to some
// other file) must not redirect the write: the text goes to a new file of our own beside it,
// which then replaces whatever has the name.
bool replaceFile(const QString& path, const QByteArray& content, QString& error)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    QByteArray temporary = folder + "/.vantor-quit-reason.XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = errnoText(errno);
        return false;
    }
    bool ok = fchmod(fd, 0644) == 0;
    qint64 written = 0;
    while (ok && written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, static_cast<size_t>(content.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += n > 0 ? n : 0;
    }
    // The reason is often followed by a power-off.
    ok = ok && fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(temporary.constData());
        error = errnoText(savedErrno);
        return false;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        error = errnoText(errno);
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

} // namespace

void QuitReasonWriter::writeReason(QuitReasons::Reason reason)
{
    if (reason == s_currentReason) {
        return;
    }
    s_currentReason = reason;
    writeReason();
}

void QuitReasonWriter::writeReason()
{
    if (!s_writeEnabled) {
        return;
    }
    QString error;
    if (!replaceFile(s_fileUrl.toLocalFile(), QuitReasons::reasonName(s_currentReason).toUtf8(), error)) {
        qWarning().noquote() << "Unable to write quit reason to file! Error:" << error;
    }
}

void QuitReasonWriter::setWriteEnabled(bool enabled)
{
    s_writeEnabled = enabled;
    if (s_writeEnabled && s_currentReason != QuitReasons::Poweroff) {
        writeReason();
    }
}

void QuitReasonWriter::resetReason()
{
    s_currentReason = QuitReasons::Poweroff;
    const QByteArray path = QFile::encodeName(s_fileUrl.toLocalFile());
    struct stat status;
    // lstat: a dangling link planted under the name counts as present and is removed itself.
    if (::lstat(path.constData(), &status) != 0) {
        return;
    }
    if (::unlink(path.constData()) != 0) {
        qWarning().noquote() << "Failed to remove quit reason file! Error:" << errnoText(errno);
    }
}

QuitReasons::Reason QuitReasonWriter::currentReason()
{
    return s_currentReason;
}

QUrl QuitReasonWriter::fileUrl()
{
    return s_fileUrl;
}

void QuitReasonWriter::setFileUrl(const QUrl& url)
{
    s_fileUrl = url;
}

#include "vyx/moc_QuitReasonWriter.cpp"
