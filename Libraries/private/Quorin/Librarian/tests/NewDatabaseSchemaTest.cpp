#include "ListsTestSupport.h"

#include "../src/Lists/CraylistsSchema.h"
#include "Librarian/AlbumArt.h"
#include "Librarian/ChangeLog.h"
#include "Librarian/Information.h"
#include "Librarian/Pack.h"
#include "Librarian/PerformanceData.h"
#include "Librarian/Track.h"

using namespace librarian;
using namespace librarian::liststest;

namespace {

// SQLite stores a CREATE statement without its closing ";" and the blanks after its last token.
std::string stored(const std::string& text)
{
    std::string s(text);
    while (!s.empty() && (s.back() == ';' || s.back() == ' ' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// Every stored text a new file of `type` must hold, in the order the 17 steps create them.
std::vector<std::string> expectedSchema(EDatabaseType type)
{
    namespace s = lists::schema;
    const bool main = (type & MainDatabase) != 0;
    const bool history = (type & HistoryDatabase) != 0;
    std::vector<std::string> texts { Information::kCreateTableQuery, Track::kCreateTableQuery };
    texts.insert(texts.end(), std::begin(Track::kCreateIndexQueries), std::end(Track::kCreateIndexQueries));
    if (main)
        texts.push_back(ChangeLog::kCreateTableQuery);
    texts.insert(texts.end(), std::begin(Track::kCreateTriggerQueries), std::end(Track::kCreateTriggerQueries));
    if (main)
        texts.push_back(Track::kCreateChangeLogTriggerQuery);
    texts.push_back(AlbumArt::kCreateTableQuery);
    texts.push_back(AlbumArt::kCreateIndexQuery);
    if (main)
        texts.push_back(Pack::kCreateTableQuery);
    texts.push_back(s::kCreatePlaylistEntityTable);
    texts.push_back(s::kCreatePlaylistTable);
    texts.insert(texts.end(), std::begin(s::kPlaylistTriggers), std::end(s::kPlaylistTriggers));
    texts.push_back(s::kCreatePlaylistPathView);
    texts.push_back(s::kCreatePlaylistAllParentView);
    texts.push_back(s::kCreatePlaylistAllChildrenView);
    texts.push_back(s::kCreatePlaylistEntityDeleteTrigger);
    if (history) {
        texts.push_back(s::kCreateHistorylistTable);
        texts.push_back(s::kCreateHistorylistTrigger);
        texts.push_back(s::kCreateHistorylistEntityTable);
        texts.push_back(s::kCreateHistorylistEntityListIdIndex);
        texts.push_back(s::kCreateHistorylistEntityTrackIdIndex);
    }
    if (main) {
        texts.push_back(s::kCreatePreparelistEntityTable);
        texts.push_back(s::kCreatePreparelistEntityIndex);
    }
    texts.push_back(PerformanceData::kCreateViewQuery);
    texts.insert(texts.end(), PerformanceData::kCreateTriggerQueries.begin(), PerformanceData::kCreateTriggerQueries.end());
    for (std::string& text : texts)
        text = stored(text);
    return texts;
}

class NewDatabaseSchemaTest : public ListsFixture
{ };

} // namespace

// A new file of every database type carries exactly the schema of a new 2.18.0 library database:
// its sqlite_master texts, byte for byte and in creation order (SQLite's own sqlite_sequence aside).
TEST_F(NewDatabaseSchemaTest, NewFilesOfEveryTypeHoldExactlyTheLibrarySchemaInCreationOrder)
{
    for (EDatabaseType type : { MainDatabase, FileSystemDatabase, ITunesDatabase, SeratoDatabase, TraktorDatabase,
             StreamingDatabase, RekordboxDatabase, InternalStreamingDatabase, HistoryDatabase }) {
        auto database = librarian->addDatabase(path("type" + std::to_string(type) + ".db"), type);
        auto c = open(database);
        ASSERT_TRUE(c) << type;
        std::vector<std::string> texts;
        for (const auto& row : rows(*c, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name <> "
                                        "'sqlite_sequence' ORDER BY rowid"))
            texts.push_back(row[0]);
        EXPECT_EQ(texts, expectedSchema(type)) << "database type " << type;
        EXPECT_EQ(single(*c, "SELECT schemaVersionMajor || '.' || schemaVersionMinor || '.' || schemaVersionPatch FROM "
                             "Information"),
            "2.18.0");
    }
}
