// A program that names no table class of the library (as the benchmark does) still makes new
// database files with their Information and AlbumArt tables: the steps that make them are not
// left to static initialisers that a static link would drop.

#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Librarian.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace librarian;

namespace {

void ignoreLine(LoggingObject::Level, const std::string&, const std::string&) { }

class PlainLibrarian : public Librarian
{
public:
    PlainLibrarian()
        : Librarian(&ignoreLine, std::string())
    { }
    bool isEmbedded() const override { return false; }
    const std::string& getDateFormatString() const override { return kDefaultDateFormatString; }
    const std::string& getTimeAndDateFormatString() const override { return kDefaultTimeAndDateFormatString; }
    std::shared_ptr<DatabaseConnectionSqliteVFS> getVirtualFileSystem() const override { return nullptr; }
    void runNotificationQueue(unsigned long long) override { }
    void cancelNotificationQueue(unsigned long long) override { }
    bool findCorruptedDeviceAndHandleCorruption(EDatabaseType) override { return false; }
    void handleCorruptedDatabase(const std::shared_ptr<Database>&) override { }
};

class PlainDatabase : public Database
{
public:
    PlainDatabase(std::string path, const std::shared_ptr<Librarian>& owner)
        : Database(&ignoreLine, std::string())
        , _path(std::move(path))
        , _owner(owner)
    { }
    ~PlainDatabase() override { dispose(); }
    const std::string& getAbsoluteDbPath() const override { return _path; }
    EDatabaseType getDatabaseType() const override { return MainDatabase; }
    std::shared_ptr<Librarian> getLibrarian() const override { return _owner.lock(); }

private:
    std::string _path;
    std::weak_ptr<Librarian> _owner;
};

} // namespace

TEST(NewDatabaseWithoutTableClassesTest, ANewFileGetsTheLibrarysOwnTables)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto owner = std::make_shared<PlainLibrarian>();
    auto database = std::make_shared<PlainDatabase>(dir.filePath("m.db").toStdString(), owner);
    auto connection = database->getConnection();
    EXPECT_TRUE(connection->isTableAvailable("Information"));
    EXPECT_TRUE(connection->isTableAvailable("AlbumArt"));
    EXPECT_EQ(connection->getUuid().size(), 36u);
    EXPECT_EQ(connection->getVersion().getVersion(), "2.18.0");
}
