#include "TestSupport/TempUnitDir.h"

#include "Platform/UnitPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

TempUnitDir::TempUnitDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/vantor-test-XXXXXX"))
{
    if (!m_dir.isValid()) {
        ADD_FAILURE() << "cannot create a temporary folder: " << m_dir.errorString().toStdString();
    }
    platform::setSimulationRoot(m_dir.path());
}

TempUnitDir::~TempUnitDir()
{
    platform::setSimulationRoot(QString());
}

QString TempUnitDir::unitPath(const QString& path) const
{
    return platform::unitPath(path);
}

void TempUnitDir::writeFile(const QString& path, const QByteArray& bytes) const
{
    const QString target = path.startsWith(QLatin1Char('/')) ? unitPath(path) : filePath(path);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << target.toStdString();
    }
}

} // namespace testsupport
