#include "Quorin/CommandLineArgumentParser.h"

#include "Quorin/Constants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariant>

#include <cstdio>

namespace {

struct OptionRow
{
    const char* name;
    const char* valueName; // empty: a switch
    const char* description;
};

// In this order; the table is what "-version" and the parser's own help text would list.
const OptionRow kOptions[] = {
    { "d0", "", "Sends debug output to the console." },
    { "dconsole", "", "Enables console output and log files if normally disabled." },
    { "dshowNoise", "", "Shows noise normally filtered out from debug output." },
    { "dthreadid", "", "Shows thread id in debug output." },
    { "dthreadname", "", "Shows thread name in debug output." },
    { "aaa", "", "Enables the Access All Areas mode." },
    { "disableElastiqueOnTrackDeck", "", "Disables elastique for track decks." },
    { "forceEnableShortcuts", "", "Enables shortcuts via QWERTY keyboard on embedded." },
    { "skipFirmwareUpdate", "", "Skip firmware updates." },
    { "frameTimer", "", "Shows a frame timer." },
    { "freezeCheckThreadPools", "",
        "Checks whether the asynchronous librarian runner or main thread pool are frozen." },
    { "onlyOneAnalyzer", "", "Will spawn only a single offline analyzer." },
    { "noAnalyzerOutput", "", "...." },
    { "packMissingFiles", "", "Packs files even if the audio file is missing." },
    { "pageCacheSize", "bytes", "Sets the page cache size." },
    { "activeFocusItem", "", "Shows the item with active focus." },
    { "dimensionInfo", "", "Shows the width and height of the application." },
    { "renderInfo", "", "Shows the render times in milliseconds." },
    { "simulateMixer", "number of channels", "Simulates a network mixer." },
    { "dumpBigLog", "", "Writes a one off 16 MB of log file data." },
    { "watchdog", "", "..." },
    { "updateServerUrl", "URL", nullptr }, // description names the default feed, see addOptions
    { "nosmpopup", "", "Disable Sync Manager popup message boxes." },
    { "discoPort", "port", "Sets the network discovery port." },
    { "ecoMode", "", "Locks the UI update rate to 30 fps." },
    { "gigTimer", "", "Shows the gig timer" },
    { "noPromptForDb", "", "Dismiss user prompts during database migration" },
    { "enableAutoSelectSingleSource", "", "If only one device is connected it will be selected." },
    { "laser", "", "Just try that yourself." },
    { "noSplashScreen", "", "Hides the splash screen." },
    { "extraDriveDir", "path", "Adds a directory as a source drive" },
    { "reportTags", "tags", "Paths to JSON files with custom analytics report tags" },
    // Without a device tree (a desktop) the model can only be chosen here; the settings and
    // skin options serve the same kind of run.
    { "configuration", "model code",
        "Loads the configuration of the given model instead of the device's (f.e. KB17)." },
    { "skindir", "path", "Loads the skin from the given folder." },
    { "cleanupQSettings", "", "Clears all stored settings before the start." },
};

CommandLineArgumentParser* findParser()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return nullptr;
    }
    const QVariant property = app->property(CommandLineArguments::kParserProperty);
    if (!property.isValid() || !property.canConvert<QObject*>()) {
        return nullptr;
    }
    return qobject_cast<CommandLineArgumentParser*>(property.value<QObject*>());
}

} // namespace

CommandLineArgumentParser::CommandLineArgumentParser(QObject* parent)
    : QObject(parent)
{ }

bool CommandLineArgumentParser::parse()
{
    return parse(QCoreApplication::arguments());
}

bool CommandLineArgumentParser::parse(const QStringList& arguments)
{
    m_exitCode = 0;
    m_arguments = arguments;
    setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    setApplicationDescription(QStringLiteral("%1 Help").arg(QGuiApplication::applicationDisplayName()));
    addOptions();
    // Unknown options and missing values stop nothing: the rest of the line is still taken.
    QCommandLineParser::parse(m_arguments);
    if (printVersion()) {
        return false;
    }
    if (folderDriveInvalid()) {
        m_exitCode = 1;
        return false;
    }
    return true;
}

void CommandLineArgumentParser::addOption(const QCommandLineOption& option)
{
    if (QCommandLineParser::addOption(option)) {
        for (const QString& name : option.names()) {
            m_defined.insert(name);
        }
    }
}

void CommandLineArgumentParser::addOptions()
{
    // parse() may run more than once (tests, parseArguments); Qt refuses a second definition
    // of a name, so the set stays as it was defined first.
    if (!m_defined.isEmpty()) {
        return;
    }
    addOption(QCommandLineOption(QStringList { QStringLiteral("v"), QStringLiteral("version") },
        QCoreApplication::translate("QCommandLineParser", "Displays version information.")));
    for (const OptionRow& row : kOptions) {
        QString description = row.description ? QString::fromLatin1(row.description)
                                              : QStringLiteral("Overwrites the URL for the default update server (%1).")
                                                    .arg(QLatin1String(Quorin::kDefaultUpdateServerUrl));
        addOption(QCommandLineOption(QString::fromLatin1(row.name), description, QString::fromLatin1(row.valueName)));
    }
}

bool CommandLineArgumentParser::printVersion() const
{
    if (!isSet(QStringLiteral("version"))) {
        return false;
    }
    QFile versionFile(versionFilePath());
    if (versionFile.open(QIODevice::ReadOnly)) {
        const QByteArray content = versionFile.readAll();
        fwrite(content.constData(), 1, static_cast<size_t>(content.size()), stdout);
    } else {
        fprintf(stdout, "%s - %s\n", QGuiApplication::applicationDisplayName().toLocal8Bit().constData(),
            QCoreApplication::applicationVersion().toLocal8Bit().constData());
    }
    fflush(stdout);
    return true;
}

bool CommandLineArgumentParser::folderDriveInvalid() const
{
    const QString option = QStringLiteral("extraDriveDir");
    if (!isSet(option)) {
        return false;
    }
    const QString path = value(option);
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        return false;
    }
    fputs("-extraDriveDir requires a valid path.\n", stderr);
    fflush(stderr);
    return true;
}

void CommandLineArgumentParser::parseArguments()
{
    QCommandLineParser::parse(m_arguments.isEmpty() ? QCoreApplication::arguments() : m_arguments);
}

QString CommandLineArgumentParser::versionFilePath()
{
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(Quorin::kVersionFileName);
}

namespace CommandLineArguments {

bool isSet(const QString& name)
{
    const CommandLineArgumentParser* parser = findParser();
    return parser && parser->isDefined(name) && parser->isSet(name);
}

QString value(const QString& name)
{
    const CommandLineArgumentParser* parser = findParser();
    return parser && parser->isDefined(name) ? parser->value(name) : QString();
}

QStringList values(const QString& name)
{
    const CommandLineArgumentParser* parser = findParser();
    return parser && parser->isDefined(name) ? parser->values(name) : QStringList();
}

} // namespace CommandLineArguments
