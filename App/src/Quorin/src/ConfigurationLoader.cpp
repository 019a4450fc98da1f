#include "Quorin/ConfigurationLoader.h"

#include "Quorin/CommandLineArgumentParser.h"
#include "Quorin/Configuration.h"
#include "Quorin/LoggingCategories.h"

#include "StateMap/StateMap.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTextStream>

#include <mutex>

// Resources of a static library are registered explicitly; at namespace scope as the macro needs.
static void initConfigurationResources()
{
    Q_INIT_RESOURCE(Configurations);
}

bool applyConfigurationFileToStateMap(const QString& fileName, StateMap* map, const QString& prefix)
{
    QFile file(fileName);
    if (!map || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    static const QRegularExpression whiteSpace(QStringLiteral("\\s"));
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    QString line;
    while (stream.readLineInto(&line)) {
        // Only a "#" in the first column makes a comment; an indented one is an entry.
        if (line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QString trimmed = line.trimmed();
        const int split = trimmed.indexOf(whiteSpace);
        const QString key = (split < 0 ? trimmed : trimmed.left(split)).trimmed();
        if (key.isEmpty()) {
            continue;
        }
        const QString value = split < 0 ? QString() : trimmed.mid(split + 1).trimmed();

        const vyx::refptr<Property> property = map->getProperty((prefix + key).toUtf8().toStdString());
        if (property->stateType() != StateTypes::String) {
            property->replace(StringTranslator::createInitialState(), true);
        }
        const vyx::refptr<StringTranslator> translator = property->translatorAs<StringTranslator>();
        if (!translator) {
            qCWarning(log_quorin) << "Configuration entry without text value:" << prefix + key;
            continue;
        }
        if (translator->string() != value) {
            translator->setString(value);
        }
    }
    return true;
}

namespace Quorin {

QString configurationModelName()
{
    if (CommandLineArguments::isSet(QStringLiteral("configuration"))) {
        return CommandLineArguments::value(QStringLiteral("configuration"));
    }
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property("ProductCode").toString() : QString();
}

QString configurationResourcePath(const QString& modelName)
{
    if (modelName == QLatin1String("ZKRE")) {
        return QStringLiteral(":/Configuration.txt");
    }
    return QStringLiteral(":/Configurations/%1/Configuration.txt").arg(modelName);
}

void parseConfigurationFileToStateMap(StateMap* map)
{
    static std::once_flag resources;
    std::call_once(resources, initConfigurationResources);
    if (!applyConfigurationFileToStateMap(configurationResourcePath(configurationModelName()), map, QString())) {
        qFatal("Load application with configuration argument (f.e. '-configuration KB17')");
    }
}

bool analyticsEnabled(StateMap* map)
{
    return QSettings().value(QStringLiteral("analyticsEnabled"), Configuration::hasAnalytics(map)).toBool();
}

} // namespace Quorin
