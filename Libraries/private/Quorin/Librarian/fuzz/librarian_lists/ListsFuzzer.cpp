// Writes arbitrary rows into the list tables of a new library database, as a drive written by a
// damaged or foreign program may hold them (loops, second tails, dangling links, markers, NULL or
// path-breaking titles), then runs the list walks, lookups and edits over them. Each input is read
// 6 bytes a row: the first byte's low bit chooses a list or an entry row, the others give its
// columns from small ranges so that rows meet.

#include "Librarian/Craylists.h"
#include "Librarian/Database.h"
#include "Librarian/Exception.h"
#include "Librarian/StatementInterface.h"
#include "Librarian/Track.h"

#include "../../src/Lists/CraylistsSchema.h"
#include "../../tests/support/MinimalLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace librarian;

std::string freshPath()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/librarian_lists_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    const std::string path = folder + "/lists.db";
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    return path;
}

template<typename F> void attempt(F&& f)
{
    try {
        f();
    } catch (const exception&) {
    } catch (const std::logic_error&) {
    }
}

const char* const kTitles[] = { "A", "B", "A;B", "", "C", "Nested", "x", nullptr };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto owner = std::make_shared<minimal::MinimalLibrarian>();
    auto database = std::make_shared<minimal::MinimalDatabase>(freshPath(), owner);
    std::shared_ptr<DatabaseConnectionInterface> c;
    try {
        c = database->getConnection();
    } catch (const exception&) {
        return 0;
    }
    // Rows go in as they are: the chain triggers are dropped while they are written and made again.
    auto exec = [&](const std::string& sql, const std::vector<SqlValue>& values = {}) {
        attempt([&] { c->prepareStatement(sql)->executeAndReset(values); });
    };
    for (const char* trigger : { "trigger_before_insert_List", "trigger_after_insert_List", "trigger_after_delete_List",
             "trigger_after_update_isPersistParent", "trigger_after_update_isPersistChild",
             "trigger_after_insert_isPersist", "trigger_before_delete_PlaylistEntity" })
        exec(std::string("DROP TRIGGER ") + trigger);
    for (size_t at = 0; at + 6 <= size && at < 6 * 64; at += 6) {
        const uint8_t* r = data + at;
        if ((r[0] & 1) == 0) {
            const char* title = kTitles[r[1] & 7];
            exec("INSERT OR IGNORE INTO Playlist (id, title, parentListId, isPersisted, nextListId, isExplicitlyExported) "
                 "VALUES (?, ?, ?, ?, ?, ?)",
                { SqlValue(static_cast<long long>(1 + (r[0] >> 1) % 12)),
                    title ? SqlValue(std::string(title)) : SqlValue(boost::blank()),
                    SqlValue(static_cast<long long>(r[2] % 13) - (r[5] & 0x80 ? 2 : 0)), SqlValue((r[3] & 1) != 0),
                    SqlValue(static_cast<long long>(r[4] % 13) - (r[5] & 0x40 ? 3 : 0)), SqlValue((r[3] & 2) != 0) });
        } else {
            exec("INSERT OR IGNORE INTO PlaylistEntity (id, listId, trackId, databaseUuid, nextEntityId, "
                 "membershipReference) VALUES (?, ?, ?, ?, ?, ?)",
                { SqlValue(static_cast<long long>(1 + (r[0] >> 1) % 24)), SqlValue(static_cast<long long>(r[1] % 13)),
                    SqlValue(static_cast<long long>(r[2] % 9) - 2), SqlValue(std::string(r[3] & 1 ? "u1" : "u2")),
                    SqlValue(static_cast<long long>(r[4] % 25) - (r[5] & 0x80 ? 2 : 0)),
                    SqlValue(static_cast<long long>(r[5] % 4)) });
        }
    }
    attempt([&] { CraylistsQueries::SQL::createAllTriggers(*c); });
    exec(lists::schema::kCreatePlaylistEntityDeleteTrigger);

    using Lists = CraylistsQueries::SQL;
    using Model = CraylistsDatabaseModel;
    using Entries = CraylistEntitiesQueries::SQL;
    const long long list = size ? 1 + data[0] % 12 : 1;
    const Identifier<Track> track(Id<Track>(size > 1 ? data[1] % 7 : 1), Uuid("u1"));
    attempt([&] {
        CraylistsQueries::SQL::OrderedListMap map;
        Model::returnAllOrderedCraylists(c, map);
    });
    for (long long parent = 0; parent <= 12; ++parent)
        attempt([&] { Lists::findOrderedChildren(c, parent, ""); });
    attempt([&] {
        std::vector<std::shared_ptr<CraylistsMappingClass>> rows;
        Model::findChildrenList(c, list, rows, "");
    });
    attempt([&] { Lists::returnAllParentsAndChildren(c, list, ""); });
    attempt([&] { Lists::findPathById(c, list, ""); });
    attempt([&] { Lists::getAllRootListsIds(c, ""); });
    attempt([&] { Lists::findIdByPath(c, "A;B;", ""); });
    attempt([&] { Lists::findNextValidTitle(c, "A", 0, true, { "" }); });
    attempt([&] { Entries::returnOrderedTracksForList(c, list, ""); });
    attempt([&] { CraylistEntitiesDatabaseModel::addTrackGroupToListDroppingDuplicates(c, list, { track }, {}, "", "u1"); });
    attempt([&] { CraylistEntitiesDatabaseModel::removeTrackGroupFromList(c, list, { track }, ""); });
    attempt([&] { Lists::setIsPersistedAndExported(c, list, true, ""); });
    attempt([&] { Model::addListByPath(c, "A;B;New;", true, ""); });
    attempt([&] { Lists::deleteCraylistIfEmpty(c, list, ""); });
    attempt([&] { Model::removeList(c, list, ""); });
    attempt([&] { CraylistsMappingClass::removeAllEmpty(c); });
    attempt([&] { Model::removeAllLists(c); });
    return 0;
}
