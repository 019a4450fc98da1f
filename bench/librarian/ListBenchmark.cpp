// A list of 10,000 entries in a new library file: emptied by the library's operations, which
// negate track ids before deleting so that the entry delete trigger does not relink row by row,
// beside the plain deletes that leave the trigger to relink every row (quadratic). Also reading
// the list in order, one insert in its middle and removing 500 of its tracks.

#include "BenchFiles.h"
#include "Librarian/Craylists.h"
#include "Librarian/DatabaseConnectionSqlite.h"
#include "Librarian/Exception.h"
#include "Librarian/StatementInterface.h"
#include "Librarian/Track.h"
#include "Librarian/Transaction.h"
#include "MinimalLibrary.h"

#include <benchmark/benchmark.h>

namespace {

using namespace librarian;

constexpr int kEntries = 10000;

struct ListFile
{
    std::shared_ptr<minimal::MinimalLibrarian> owner = std::make_shared<minimal::MinimalLibrarian>();
    std::shared_ptr<minimal::MinimalDatabase> database;
    std::shared_ptr<DatabaseConnectionInterface> connection;
    long long parent = 0;
    long long list = 0;

    // R > L with L holding kEntries tracks (weak in R), written row by row in one transaction.
    ListFile()
    {
        database = std::make_shared<minimal::MinimalDatabase>(bench::freshFile("lists.db"), owner);
        connection = database->getConnection();
        parent = CraylistsDatabaseModel::addList(connection, "R", 0, 0, true, "");
        list = CraylistsDatabaseModel::addList(connection, "L", parent, 0, true, "");
        RollbackTransaction transaction(connection);
        auto insert = connection->prepareStatement(std::string(
            "INSERT INTO PlaylistEntity (id, listId, trackId, databaseUuid, nextEntityId, membershipReference) "
            "VALUES (?, ?, ?, 'u', ?, ?)"));
        for (long long i = 1; i <= kEntries; ++i) {
            insert->executeAndReset({ i, list, i, i == kEntries ? 0LL : i + 1, 0 });
            insert->executeAndReset({ kEntries + i, parent, i, i == kEntries ? 0LL : kEntries + i + 1, 1 });
        }
        transaction.commit();
    }
    void run(const std::string& sql, const std::vector<SqlValue>& values = {})
    {
        connection->prepareStatement(sql)->executeAndReset(values);
    }
};

template<typename Op> void measure(benchmark::State& state, Op&& op)
{
    bench::keepFreedMemory();
    for (auto _ : state) {
        state.PauseTiming();
        ListFile file;
        state.ResumeTiming();
        op(file);
    }
}

void BM_RemoveAllEntities(benchmark::State& state)
{
    measure(state, [](ListFile& f) { CraylistEntitiesQueries::SQL::removeAllEntities(f.connection, f.list, ""); });
}
void BM_PlainDeleteOfAllEntries(benchmark::State& state)
{
    measure(state, [](ListFile& f) { f.run("DELETE FROM main.PlaylistEntity WHERE listId = ?", { f.list }); });
}
void BM_RemoveList(benchmark::State& state)
{
    measure(state, [](ListFile& f) { CraylistsQueries::SQL::removeList(f.connection, f.list, ""); });
}
void BM_PlainDeleteOfTheList(benchmark::State& state)
{
    measure(state, [](ListFile& f) { f.run("DELETE FROM Playlist WHERE id = ? ", { f.list }); });
}
void BM_RemoveAllLists(benchmark::State& state)
{
    measure(state, [](ListFile& f) {
        if (CraylistsDatabaseModel::removeAllLists(f.connection) != Success)
            throw exception(LogicError, "removeAllLists failed");
    });
}
void BM_PlainDeleteOfAllLists(benchmark::State& state)
{
    measure(state, [](ListFile& f) {
        RollbackTransaction transaction(f.connection);
        f.run("DELETE FROM PlaylistEntity");
        f.run("DELETE FROM Playlist");
        transaction.commit();
    });
}
void BM_ReadListInOrder(benchmark::State& state)
{
    measure(state, [](ListFile& f) {
        benchmark::DoNotOptimize(CraylistEntitiesQueries::SQL::returnOrderedTracksForList(f.connection, f.list, ""));
    });
}
void BM_InsertOneTrackInTheMiddle(benchmark::State& state)
{
    measure(state, [](ListFile& f) {
        CraylistEntitiesDatabaseModel::addTrackGroupToListDroppingDuplicates(f.connection, f.list,
            { Identifier<Track>(Id<Track>(kEntries + 1), Uuid("u")) }, Identifier<Track>(Id<Track>(kEntries / 2), Uuid("u")),
            "", "");
    });
}
void BM_Remove500Tracks(benchmark::State& state)
{
    measure(state, [](ListFile& f) {
        std::vector<Identifier<Track>> tracks;
        for (int i = 1; i <= 500; ++i)
            tracks.emplace_back(Id<Track>(i * 20), Uuid("u"));
        CraylistEntitiesDatabaseModel::removeTrackGroupFromList(f.connection, f.list, tracks, "");
    });
}

// The plain deletes take seconds each: one run is enough to show the ratio.
BENCHMARK(BM_RemoveAllEntities)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainDeleteOfAllEntries)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RemoveList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainDeleteOfTheList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RemoveAllLists)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainDeleteOfAllLists)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadListInOrder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertOneTrackInTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Remove500Tracks)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
