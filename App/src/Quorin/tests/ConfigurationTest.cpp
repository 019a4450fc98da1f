#include "Quorin/CommandLineArgumentParser.h"
#include "Quorin/ConfigurationLoader.h"

#include "ModelConfigurationTable.h"
#include "QuorinTestMap.h"

#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"
#include "TestSupport/ChildProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const char* const kModels[]
    = { "KB17", "KB18", "KB21", "KB23", "KB24", "KB30", "KB31", "KA41", "KA42", "KN48", "KN49", "KN50" };

QVariant textAt(StateMap* map, const std::string& path)
{
    return Property::getQVariant(map, path);
}

class ProductCode
{
public:
    explicit ProductCode(const QVariant& code) { QCoreApplication::instance()->setProperty("ProductCode", code); }
    ~ProductCode() { QCoreApplication::instance()->setProperty("ProductCode", QVariant()); }
};

} // namespace

TEST(ConfigurationTest, EveryModelLoadsItsValues)
{
    ASSERT_EQ(sizeof kModelConfiguration / sizeof kModelConfiguration[0], 152u);
    for (int model = 0; model < 12; ++model) {
        SCOPED_TRACE(kModels[model]);
        const vyx::refptr<QuorinStateMap> map = makeQuorinStateMap();
        ProductCode code(QString::fromLatin1(kModels[model]));
        Quorin::parseConfigurationFileToStateMap(map.get());

        int expected = 0;
        for (const ModelConfigurationRow& row : kModelConfiguration) {
            const QVariant value = textAt(map.get(), row.key);
            if (row.values[model]) {
                ++expected;
                EXPECT_EQ(value.toString(), QString::fromUtf8(row.values[model])) << row.key;
                EXPECT_EQ(map->findProperty(row.key)->stateType(), StateTypes::String) << row.key;
            } else {
                EXPECT_FALSE(value.isValid()) << row.key;
            }
        }
        // Nothing else: comments, headings and blank lines made no property.
        int loaded = 0;
        for (const auto& entry : map->snapshot()) {
            if (entry.first.rfind("/Configuration/", 0) == 0 || entry.first.rfind("/CrashHandling/", 0) == 0) {
                ++loaded;
            }
        }
        EXPECT_EQ(loaded, expected);
    }
}

TEST(ConfigurationTest, SpotChecksAgainstTheModelTables)
{
    const vyx::refptr<QuorinStateMap> map = makeQuorinStateMap();
    ProductCode code(QStringLiteral("KA41"));
    Quorin::parseConfigurationFileToStateMap(map.get());
    EXPECT_EQ(textAt(map.get(), "/Configuration/Deck/DefaultColors").toString(), "#2b84ef #2b84ef #02c63e #02c63e");
    EXPECT_EQ(textAt(map.get(), "/Configuration/ProductCompany").toString(), "Kavlo DJ");
    EXPECT_EQ(textAt(map.get(), "/Configuration/USBSlot/4/Label").toString(), "Internal");
    EXPECT_EQ(textAt(map.get(), "/Configuration/USBSlot/6/Id").toString(), "usb3/3-1/3-1.5/");
    EXPECT_EQ(textAt(map.get(), "/Configuration/MicThreshold").toString(), "True");
    EXPECT_EQ(textAt(map.get(), "/Configuration/Analytics").toString(), "False");
    EXPECT_FALSE(textAt(map.get(), "/Configuration/UpsamplingRate").isValid());
}

TEST(ConfigurationTest, ModelTextsCarryNoUploadKey)
{
    Q_INIT_RESOURCE(Configurations);
    for (const char* model : kModels) {
        QFile file(Quorin::configurationResourcePath(model));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << model;
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.startsWith(QByteArray("# Configuration File\n# ") + model + "\n")) << model;
        EXPECT_FALSE(text.contains('@')) << model;
        EXPECT_TRUE(text.trimmed().endsWith("/CrashHandling/UploadUrl/vantor-embedded-internal "
                                            "https://ingest.crash-reports.vyx-music.com/4501736"))
            << model;
    }
}

TEST(ConfigurationTest, ModelWithoutTextEndsTheStart)
{
    for (const char* code : { "kb21", "ZKRE", "", "KS63", "../KB21" }) {
        const testsupport::ChildResult child = testsupport::runInChild([code] {
            const vyx::refptr<QuorinStateMap> map = makeQuorinStateMap();
            ProductCode product(QString::fromLatin1(code));
            Quorin::parseConfigurationFileToStateMap(map.get());
        });
        EXPECT_FALSE(child.exited) << code;
        EXPECT_EQ(child.signal, SIGABRT) << code;
        EXPECT_NE(child.output.find("Load application with configuration argument (f.e. '-configuration KB17')"),
            std::string::npos)
            << code << ": " << child.output;
    }
}

// A desktop has no device tree: the model comes from the command line, and wins over a product
// code when both exist.
TEST(ConfigurationTest, CommandLineChoosesTheModel)
{
    CommandLineArgumentParser parser;
    ASSERT_TRUE(parser.parse({ "Vantor", "-configuration", "KN49" }));
    QCoreApplication::instance()->setProperty(CommandLineArguments::kParserProperty, QVariant::fromValue(&parser));
    for (const QVariant& productCode : { QVariant(), QVariant(QStringLiteral("KB17")) }) {
        ProductCode code(productCode);
        EXPECT_EQ(Quorin::configurationModelName(), "KN49");
        const vyx::refptr<QuorinStateMap> map = makeQuorinStateMap();
        Quorin::parseConfigurationFileToStateMap(map.get());
        EXPECT_EQ(textAt(map.get(), "/Configuration/Name").toString(), "KN49");
    }
    QCoreApplication::instance()->setProperty(CommandLineArguments::kParserProperty, QVariant());
    ProductCode code(QStringLiteral("KB17"));
    EXPECT_EQ(Quorin::configurationModelName(), "KB17");
}

TEST(ConfigurationTest, ResourcePathFollowsTheModelName)
{
    EXPECT_EQ(Quorin::configurationResourcePath("KB21"), ":/Configurations/KB21/Configuration.txt");
    EXPECT_EQ(Quorin::configurationResourcePath("ZKRE"), ":/Configuration.txt");
    EXPECT_EQ(Quorin::configurationResourcePath("zkre"), ":/Configurations/zkre/Configuration.txt");
}

class ConfigurationFileTest : public ::testing::Test
{
protected:
    QString write(const QByteArray& text)
    {
        const QString name = dir.filePath(QString("config%1.txt").arg(++count));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return name;
    }

    QTemporaryDir dir;
    int count = 0;
    vyx::refptr<QuorinStateMap> map = makeQuorinStateMap();
};

TEST_F(ConfigurationFileTest, LineRules)
{
    const QString file = write("# Configuration File\n"
                               "#KB99\n"
                               "\n"
                               "   \t \n"
                               "/Configuration/ProductCompany Kavlo DJ\n"
                               "  /Configuration/Indented   spaced  value  \n"
                               "/Configuration/Tabbed\tvalue\twith tab\n"
                               "/Configuration/KeyOnly\n"
                               "  # not a comment\n"
                               "/Configuration/Twice first\n"
                               "/Configuration/Twice second\n"
                               "/Configuration/Unicode Kavlo ü DJ\n");
    ASSERT_TRUE(applyConfigurationFileToStateMap(file, map.get(), QString()));
    struct Case
    {
        const char* path;
        const char* text;
    } cases[] = {
        { "/Configuration/ProductCompany", "Kavlo DJ" },
        { "/Configuration/Indented", "spaced  value" },
        { "/Configuration/Tabbed", "value\twith tab" },
        { "/Configuration/KeyOnly", "" },
        { "#", "not a comment" },
        { "/Configuration/Twice", "second" },
        { "/Configuration/Unicode", "Kavlo \u00fc DJ" },
    };
    for (const Case& c : cases) {
        const QVariant value = textAt(map.get(), c.path);
        ASSERT_TRUE(value.isValid()) << c.path;
        EXPECT_EQ(value.toString(), QString::fromUtf8(c.text)) << c.path;
    }
    EXPECT_EQ(map->snapshot().size(), std::size(cases) + 0u);
}

TEST_F(ConfigurationFileTest, PrefixAndMissingFile)
{
    EXPECT_FALSE(applyConfigurationFileToStateMap(dir.filePath("missing.txt"), map.get(), "/Dazuza"));
    EXPECT_TRUE(map->snapshot().empty());
    ASSERT_TRUE(applyConfigurationFileToStateMap(write("/Constants/Gain 0.5\n"), map.get(), "/Dazuza"));
    EXPECT_EQ(textAt(map.get(), "/Dazuza/Constants/Gain").toString(), "0.5");
}

TEST_F(ConfigurationFileTest, ExistingPropertyOfAnotherTypeBecomesText)
{
    map->getProperty("/Configuration/NumberOfDecks")->replace(StateTypes::childList({ "a" }), true);
    ASSERT_EQ(map->findProperty("/Configuration/NumberOfDecks")->stateType(), StateTypes::ChildList);
    ASSERT_TRUE(applyConfigurationFileToStateMap(write("/Configuration/NumberOfDecks 4\n"), map.get(), QString()));
    EXPECT_EQ(map->findProperty("/Configuration/NumberOfDecks")->stateType(), StateTypes::String);
    EXPECT_EQ(textAt(map.get(), "/Configuration/NumberOfDecks").toString(), "4");
}

TEST_F(ConfigurationFileTest, LoadingTwiceChangesNothing)
{
    const QString file = write("/Configuration/A one\n/Configuration/B\n/Configuration/C three words\n");
    ASSERT_TRUE(applyConfigurationFileToStateMap(file, map.get(), QString()));
    std::vector<State> before;
    for (const char* path : { "/Configuration/A", "/Configuration/B", "/Configuration/C" }) {
        before.push_back(map->findProperty(path)->state());
    }
    ASSERT_TRUE(applyConfigurationFileToStateMap(file, map.get(), QString()));
    int i = 0;
    for (const char* path : { "/Configuration/A", "/Configuration/B", "/Configuration/C" }) {
        EXPECT_TRUE(map->findProperty(path)->state().sharesBytesWith(before[static_cast<size_t>(i++)])) << path;
    }
}
