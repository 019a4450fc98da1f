#include "vyx/QmlUtils.h"

#include "vyx/GDPR.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQmlError>

namespace vyxUtils::qml {

void addApplicationImportPath(QQmlEngine* engine)
{
    engine->addImportPath(QStringLiteral("/usr/qt/qml"));
    engine->addImportPath(QCoreApplication::applicationDirPath() + QStringLiteral("/qml"));
}

bool importPlugin(const QString& moduleName, const QString& pluginName, QQmlEngine* engine, const QString& pluginFolder,
    const QString& importName)
{
    const QString fileName = QStringLiteral("lib%1%2.so").arg(pluginName, QString());
    QString folder = pluginFolder.isEmpty() ? moduleName : pluginFolder;
    if (folder.endsWith(QLatin1String(".2"))) {
        folder.chop(2);
    }
    const QString file = QStringLiteral("%1/%2/%3").arg(QCoreApplication::applicationDirPath(), folder, fileName);
    const QString uri = importName.isEmpty() ? moduleName.section(QLatin1Char('.'), 0, 0) : importName;

    QList<QQmlError> errors;
    if (engine->importPlugin(file, uri, &errors)) {
        return errors.isEmpty();
    }
    // Logs hold no more of a path than its last element.
    const QString shownFile = Q_GDPR::sanitise(file);
    for (const QQmlError& error : errors) {
        const QString text = error.toString().replace(file, shownFile);
        qWarning("%s error: %s", qUtf8Printable(shownFile), qUtf8Printable(text));
    }
    qFatal("Failed loading plugin %s at %s", qUtf8Printable(moduleName), qUtf8Printable(shownFile));
    return false;
}

} // namespace vyxUtils::qml
