// A program that names no table class of the library (as the benchmark does) still makes new
// database files with their Information and AlbumArt tables: the steps that make them are not
// left to static initialisers that a static link would drop.

#include "Librarian/DatabaseConnectionInterface.h"
#include "MinimalLibrary.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace librarian;
using namespace librarian::minimal;

TEST(NewDatabaseWithoutTableClassesTest, ANewFileGetsTheLibrarysOwnTables)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto owner = std::make_shared<MinimalLibrarian>();
    auto database = std::make_shared<MinimalDatabase>(dir.filePath("m.db").toStdString(), owner);
    auto connection = database->getConnection();
    EXPECT_TRUE(connection->isTableAvailable("Information"));
    EXPECT_TRUE(connection->isTableAvailable("AlbumArt"));
    EXPECT_EQ(connection->getUuid().size(), 36u);
    EXPECT_EQ(connection->getVersion().getVersion(), "2.18.0");
}
