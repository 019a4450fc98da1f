#pragma once

#include <QCommandLineParser>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

// The program's options. `QuorinGlobal` owns the one instance and publishes it as the
// application object's property "CommandLineArgumentParser"; everything else asks through
// `CommandLineArguments`. Main thread.
class CommandLineArgumentParser : public QObject, public QCommandLineParser
{
    Q_OBJECT

public:
    explicit CommandLineArgumentParser(QObject* parent = nullptr);

    // Defines the options, parses the process arguments and applies the start-up checks. True:
    // start the application; false: end at once with exitCode().
    bool parse();
    // The same over an explicit argument list (the first entry is the program).
    bool parse(const QStringList& arguments);

    void addOptions();
    // Prints the version when it was asked for; answers whether it was.
    bool printVersion() const;
    // The check of "extraDriveDir": true (and a message on standard error) when it names nothing.
    bool folderDriveInvalid() const;
    // Parses the process arguments again without any check.
    void parseArguments();

    bool skindirInvalid() const { return false; }
    bool renderSkinInvalid() const { return false; }
    void printHelp() const { }

    // What the process should return when parse() answered false: 0 after the version was
    // printed, 1 when an option check refused the start.
    int exitCode() const { return m_exitCode; }

    // Whether `name` is one of the options defined here. Asking Qt's parser for another name
    // warns on every call; the program asks for a few names that no build defines.
    bool isDefined(const QString& name) const { return m_defined.contains(name); }

    // The file in which the client records the running version; "-version" prints it.
    static QString versionFilePath();

private:
    void addOption(const QCommandLineOption& option);

    QSet<QString> m_defined;
    QStringList m_arguments;
    int m_exitCode = 0;
};

Q_DECLARE_METATYPE(CommandLineArgumentParser*)

// The program-wide way to ask for an option, usable while the application object exists. A name
// that no option defines, or a missing parser, reads as not set.
namespace CommandLineArguments {

bool isSet(const QString& name);
QString value(const QString& name);
QStringList values(const QString& name);

// The application object's property through which the queries find the parser.
inline constexpr const char* kParserProperty = "CommandLineArgumentParser";

} // namespace CommandLineArguments
