// 100,000 rows of a track-like table written and read back, once through the library's mapping
// templates (insertRows, findWhere) and once with plain SQLite calls, in one transaction each.

#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionSqlite.h"
#include "Librarian/Librarian.h"
#include "Librarian/MappingClass.h"
#include "Librarian/Transaction.h"
#include "Librarian/UniqueConnection.h"
#include "BenchFiles.h"
#include "MinimalLibrary.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <malloc.h>
#include <mutex>
#include <sqlite3.h>

namespace {

using namespace librarian;

constexpr int kRows = 100000;

using BenchLibrarian = minimal::MinimalLibrarian;
using BenchDatabase = minimal::MinimalDatabase;

enum class BenchColumn : int
{
    Id,
    Path,
    Title,
    Bpm,
    Length,
    Played
};
using BenchSchema = SchemaBase<BenchColumn>;

class BenchTrack : public MappingClass<BenchTrack>
{
public:
    static inline const std::string kTableName = "BenchTrack";
    BenchTrack()
    {
        static std::once_flag once;
        std::call_once(once, [this] {
            BenchSchema::registerAutoincrementPrimaryKey(BenchColumn::Id, kTableName, "id", {}, "PRIMARY KEY", false);
            BenchSchema::registerColumn(BenchColumn::Path, kTableName, "path");
            BenchSchema::registerColumn(BenchColumn::Title, kTableName, "title");
            BenchSchema::registerColumn(BenchColumn::Bpm, kTableName, "bpm");
            BenchSchema::registerColumn(BenchColumn::Length, kTableName, "length");
            BenchSchema::registerColumn(BenchColumn::Played, kTableName, "played");
            _offsets = { offsetOfMember(*this, id), offsetOfMember(*this, path), offsetOfMember(*this, title),
                offsetOfMember(*this, bpm), offsetOfMember(*this, length), offsetOfMember(*this, played) };
        });
    }
    const std::string& getTableName() const override { return kTableName; }

    ValuePrimaryKey<long long, BenchSchema, BenchColumn::Id> id;
    ValueNullable<std::string, BenchSchema, BenchColumn::Path> path;
    ValueNullable<std::string, BenchSchema, BenchColumn::Title> title;
    ValueNullable<double, BenchSchema, BenchColumn::Bpm> bpm;
    ValueNullable<long long, BenchSchema, BenchColumn::Length> length;
    ValueNullable<bool, BenchSchema, BenchColumn::Played> played;
};

using bench::freshFile;
using bench::keepFreedMemory;

void BM_MappingTemplates(benchmark::State& state)
{
    keepFreedMemory();
    auto owner = std::make_shared<BenchLibrarian>();
    for (auto _ : state) {
        state.PauseTiming();
        auto database = std::make_shared<BenchDatabase>(freshFile("mapping.db"), owner);
        auto connection = database->getConnection();
        BenchTrack sample;
        connection->createTableWithColumnsAndIndexes(BenchTrack::kTableName, sample.columnValues());
        std::vector<std::shared_ptr<BenchTrack>> rows;
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            auto row = std::make_shared<BenchTrack>();
            row->path.setValue("/media/usb/Music/" + std::to_string(i) + ".mp3");
            row->title.setValue("Title " + std::to_string(i));
            row->bpm.setValue(120.0 + i % 40);
            row->length.setValue(180000 + i);
            row->played.setValue(i % 2 == 0);
            rows.push_back(std::move(row));
        }
        state.ResumeTiming();

        {
            RollbackTransaction transaction(connection);
            if (BenchTrack::insertRows(*connection, rows.begin(), rows.end()) != Success)
                state.SkipWithError("insert failed");
            transaction.commit();
        }
        std::vector<std::shared_ptr<BenchTrack>> back;
        back.reserve(kRows);
        if (BenchTrack::findWhere(*connection, {}, {}, back) != Success || back.size() != static_cast<size_t>(kRows))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.data());
        // Tearing down is not measured, on either side.
        state.PauseTiming();
        back.clear();
        rows.clear();
        connection.reset();
        database.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MappingTemplates)->Unit(benchmark::kMillisecond);

void BM_PlainSqlite(benchmark::State& state)
{
    keepFreedMemory();
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = nullptr;
        sqlite3_open(freshFile("plain.db").c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode = PERSIST; PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
        sqlite3_exec(db,
            "CREATE TABLE BenchTrack ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [path] TEXT, [title] TEXT, "
            "[bpm] REAL, [length] INTEGER, [played] BOOLEAN)",
            nullptr, nullptr, nullptr);
        state.ResumeTiming();

        sqlite3_exec(db, "BEGIN IMMEDIATE TRANSACTION", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO BenchTrack (path, title, bpm, length, played) VALUES (?, ?, ?, ?, ?)", -1,
            &insert, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const std::string path = "/media/usb/Music/" + std::to_string(i) + ".mp3";
            const std::string title = "Title " + std::to_string(i);
            sqlite3_bind_text(insert, 1, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, 120.0 + i % 40);
            sqlite3_bind_int64(insert, 4, 180000 + i);
            sqlite3_bind_int(insert, 5, i % 2 == 0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "END TRANSACTION", nullptr, nullptr, nullptr);

        struct Plain
        {
            long long id;
            std::string path, title;
            double bpm;
            long long length;
            bool played;
        };
        std::vector<Plain> back;
        back.reserve(kRows);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, path, title, bpm, length, played FROM BenchTrack", -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW)
            back.push_back(
                { sqlite3_column_int64(select, 0), reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                    reinterpret_cast<const char*>(sqlite3_column_text(select, 2)), sqlite3_column_double(select, 3),
                    sqlite3_column_int64(select, 4), sqlite3_column_int(select, 5) != 0 });
        sqlite3_finalize(select);
        if (back.size() != static_cast<size_t>(kRows))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.data());
        state.PauseTiming();
        back.clear();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlainSqlite)->Unit(benchmark::kMillisecond);

} // namespace
