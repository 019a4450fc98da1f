#include "Platform/UnitPaths.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace platform {

namespace {

// The unit's own trees; everything else is the host's.
const char* const kMappedPrefixes[] = {
    "/media",
    "/sys/firmware",
    "/sys/class/power_supply",
};

QMutex g_rootMutex;
QString g_rootOverride;

bool underPrefix(const QString& path, const QString& prefix)
{
    return path == prefix || path.startsWith(prefix + QLatin1Char('/'));
}

} // namespace

bool isUnit()
{
#ifdef VANTOR_UNIT
    return true;
#else
    return false;
#endif
}

QString simulationRoot()
{
    if (isUnit()) {
        return {};
    }
    {
        QMutexLocker lock(&g_rootMutex);
        if (!g_rootOverride.isEmpty()) {
            return g_rootOverride;
        }
    }
    const QByteArray env = qgetenv(kSimulationRootVariable);
    if (!env.isEmpty()) {
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    }
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (!xdg.isEmpty()) {
        return QDir::cleanPath(QString::fromLocal8Bit(xdg)) + QStringLiteral("/vantor-sim");
    }
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty()) {
        return QDir::cleanPath(QString::fromLocal8Bit(home)) + QStringLiteral("/.local/share/vantor-sim");
    }
    return QStringLiteral("/tmp/vantor-sim");
}

void setSimulationRoot(const QString& root)
{
    QMutexLocker lock(&g_rootMutex);
    g_rootOverride = root.isEmpty() ? QString() : QDir::cleanPath(root);
}

QString unitPath(const QString& path)
{
    if (isUnit() || !path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    const QString clean = QDir::cleanPath(path);
    for (const char* prefix : kMappedPrefixes) {
        if (underPrefix(clean, QLatin1String(prefix))) {
            QString mapped = simulationRoot() + clean;
            // Keep a trailing slash: callers join names onto "/media/qx77-internal/".
            if (path.endsWith(QLatin1Char('/')) && !mapped.endsWith(QLatin1Char('/'))) {
                mapped += QLatin1Char('/');
            }
            return mapped;
        }
    }
    return path;
}

std::optional<QString> readProductCode(ProductCodeCase textCase)
{
    QFile file(unitPath(QLatin1String(kProductCodeFile)));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll().trimmed();
    if (textCase == ProductCodeCase::Lower) {
        bytes = bytes.toLower();
    }
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    return QString::fromUtf8(bytes);
}

} // namespace platform
