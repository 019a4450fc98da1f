#include "Quorin/CommandLineArgumentParser.h"

#include "TestSupport/ChildProcess.h"
#include "TestSupport/TempUnitDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kProgram = QStringLiteral("Vantor");

// Publishes a parser the way the global application object does, and takes it back.
class PublishedParser
{
public:
    PublishedParser()
    {
        QCoreApplication::instance()->setProperty(CommandLineArguments::kParserProperty, QVariant::fromValue(&parser));
    }
    ~PublishedParser() { QCoreApplication::instance()->setProperty(CommandLineArguments::kParserProperty, QVariant()); }

    CommandLineArgumentParser parser;
};

} // namespace

TEST(CommandLineTest, ParsingRules)
{
    struct Case
    {
        QStringList arguments;
        const char* option;
        bool set;
        QString value;
    } cases[] = {
        // One dash means the same as two for word options.
        { { "-dconsole" }, "dconsole", true, {} },
        { { "--dconsole" }, "dconsole", true, {} },
        // A value follows as the next argument or after "=".
        { { "-discoPort", "51337" }, "discoPort", true, "51337" },
        { { "-discoPort=51337" }, "discoPort", true, "51337" },
        { { "--pageCacheSize", "67108864" }, "pageCacheSize", true, "67108864" },
        // Unknown options and a help option stop nothing: later options are still taken.
        { { "-bogus", "-help", "-h", "-simulateMixer", "4" }, "simulateMixer", true, "4" },
        { { "-bogus" }, "bogus", false, {} },
        { { "-help" }, "help", false, {} },
        // A repeated option answers its last value.
        { { "-updateServerUrl", "http://a", "-updateServerUrl", "http://b" }, "updateServerUrl", true, "http://b" },
        // The model of a desktop run.
        { { "-configuration", "KB21" }, "configuration", true, "KB21" },
        { { "-skindir", "/tmp/skin", "-cleanupQSettings" }, "skindir", true, "/tmp/skin" },
        { { "-cleanupQSettings" }, "cleanupQSettings", true, {} },
        // Names the option set does not define read as not set, and do not warn.
        { { "-enableNetwork" }, "enableNetwork", false, {} },
        { { "-dthreadid", "-dthreadname" }, "dthreadname", true, {} },
        { {}, "aaa", false, {} },
    };
    for (const Case& c : cases) {
        PublishedParser published;
        EXPECT_TRUE(published.parser.parse(QStringList { kProgram } + c.arguments))
            << c.arguments.join(' ').toStdString();
        EXPECT_EQ(CommandLineArguments::isSet(c.option), c.set)
            << c.option << " in " << c.arguments.join(' ').toStdString();
        EXPECT_EQ(CommandLineArguments::value(c.option), c.value) << c.option;
    }
}

TEST(CommandLineTest, ReportTagsKeepsAllValues)
{
    PublishedParser published;
    ASSERT_TRUE(published.parser.parse({ kProgram, "-reportTags", "a.json", "-reportTags=b.json" }));
    EXPECT_EQ(CommandLineArguments::values("reportTags"), (QStringList { "a.json", "b.json" }));
}

TEST(CommandLineTest, WithoutParserEveryOptionReadsUnset)
{
    {
        PublishedParser published;
        ASSERT_TRUE(published.parser.parse({ kProgram, "-aaa", "-discoPort", "1" }));
        EXPECT_TRUE(CommandLineArguments::isSet("aaa"));
    }
    EXPECT_FALSE(CommandLineArguments::isSet("aaa"));
    EXPECT_EQ(CommandLineArguments::value("discoPort"), QString());
    EXPECT_TRUE(CommandLineArguments::values("discoPort").isEmpty());

    // A property holding something other than the parser counts as missing.
    QObject other;
    QCoreApplication::instance()->setProperty(CommandLineArguments::kParserProperty, QVariant::fromValue(&other));
    EXPECT_FALSE(CommandLineArguments::isSet("aaa"));
    QCoreApplication::instance()->setProperty(CommandLineArguments::kParserProperty, QVariant());
}

TEST(CommandLineTest, VersionPrintsAndEnds)
{
    for (const char* form : { "-v", "-version", "--version" }) {
        const testsupport::ChildResult child = testsupport::runInChild([form] {
            qputenv("TMPDIR", "/nonexistent-vantor-tmp");
            QGuiApplication::setApplicationDisplayName("Vantor");
            QCoreApplication::setApplicationVersion("2.1.2.abcdef012");
            CommandLineArgumentParser parser;
            const bool start = parser.parse({ kProgram, form, "-aaa" });
            std::exit(start ? 10 : 20 + parser.exitCode());
        });
        ASSERT_TRUE(child.exited) << form;
        EXPECT_EQ(child.exitCode, 20) << form;
        EXPECT_EQ(child.output, "Vantor - 2.1.2.abcdef012\n") << form;
    }
}

TEST(CommandLineTest, VersionPrintsTheRecordedVersionFileUnchanged)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray record = "{\n  \"version\": \"2.1.2\"\n}";
    const testsupport::ChildResult child = testsupport::runInChild([&] {
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        QFile file(CommandLineArgumentParser::versionFilePath());
        if (!file.open(QIODevice::WriteOnly) || file.write(record) != record.size()) {
            std::exit(3);
        }
        file.close();
        CommandLineArgumentParser parser;
        std::exit(parser.parse({ kProgram, "-version" }) ? 10 : 20);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 20);
    EXPECT_EQ(child.output, record.toStdString());
}

TEST(CommandLineTest, ExtraDriveDirMustExist)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        CommandLineArgumentParser parser;
        EXPECT_TRUE(parser.parse({ kProgram, "-extraDriveDir", folder.path() }));
    }
    const testsupport::ChildResult child = testsupport::runInChild([&] {
        CommandLineArgumentParser parser;
        const bool start = parser.parse({ kProgram, "-extraDriveDir", folder.path() + "/missing" });
        std::exit(start ? 10 : 20 + parser.exitCode());
    });
    ASSERT_TRUE(child.exited);
    // A refused start is not a success: the program returns non-zero.
    EXPECT_EQ(child.exitCode, 21);
    EXPECT_EQ(child.output, "-extraDriveDir requires a valid path.\n");
}
