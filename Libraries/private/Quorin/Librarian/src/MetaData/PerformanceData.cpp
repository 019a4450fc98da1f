#include "Librarian/PerformanceData.h"

#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionInterface.h"
#include "Librarian/Exception.h"
#include "Librarian/StatementInterface.h"
#include "Librarian/Transaction.h"

#include "Database/Tables/TableStatements.h"

#include <mutex>

namespace librarian {

const std::string PerformanceData::kTableName = "PerformanceData";
const std::string PerformanceData::kColumnNameId = "trackId";
const std::string PerformanceData::kColumnNameIsAnalyzed = "isAnalyzed";
const std::string PerformanceData::kColumnNameTrackData = "trackData";
const std::string PerformanceData::kColumnNameOverviewWaveFormData = "overviewWaveFormData";
const std::string PerformanceData::kColumnNameBeatData = "beatData";
const std::string PerformanceData::kColumnNameQuickCues = "quickCues";
const std::string PerformanceData::kColumnNameLoops = "loops";
const std::string PerformanceData::kSourceId = "thirdPartySourceId";

const char* const PerformanceData::kCreateViewQuery = "CREATE VIEW PerformanceData AS SELECT \n"
                                                      "\tid AS trackId, \n"
                                                      "\tisAnalyzed, \n"
                                                      "\ttrackData, \n"
                                                      "\toverviewWaveFormData, \n"
                                                      "\tbeatData, \n"
                                                      "\tquickCues, \n"
                                                      "\tloops, \n"
                                                      "\tthirdPartySourceId \n"
                                                      "FROM Track";

namespace {

const char* const kDataColumns[] = { "isAnalyzed", "trackData", "overviewWaveFormData", "beatData", "quickCues",
    "loops", "thirdPartySourceId" };

std::vector<std::string> makeTriggerQueries()
{
    std::vector<std::string> queries;
    queries.emplace_back("CREATE TRIGGER trigger_instead_insert_PerformanceData \n"
                         "INSTEAD OF INSERT ON PerformanceData \n"
                         "FOR EACH ROW BEGIN \n"
                         "\tUPDATE Track SET \n"
                         "\t\tisAnalyzed = NEW.isAnalyzed, \n"
                         "\t\ttrackData = NEW.trackData, \n"
                         "\t\toverviewWaveFormData = NEW.overviewWaveFormData, \n"
                         "\t\tbeatData = NEW.beatData, \n"
                         "\t\tquickCues = NEW.quickCues, \n"
                         "\t\tloops = NEW.loops, \n"
                         "\t\tthirdPartySourceId = NEW.thirdPartySourceId \n"
                         "\tWHERE Track.id = NEW.trackId; \n"
                         "END");
    for (const char* c : kDataColumns) {
        const std::string column = c;
        queries.push_back("CREATE TRIGGER trigger_instead_update_" + column + "_PerformanceData \nINSTEAD OF UPDATE OF "
            + column + " ON PerformanceData \nFOR EACH ROW BEGIN \n\tUPDATE Track SET \n\t\t" + column + " = NEW."
            + column + " \n\tWHERE Track.id = NEW.trackId; \nEND");
    }
    queries.emplace_back("CREATE TRIGGER trigger_instead_delete_PerformanceData \n"
                         "INSTEAD OF DELETE ON PerformanceData \n"
                         "FOR EACH ROW BEGIN \n"
                         "\tUPDATE Track SET \n"
                         "\t\tisAnalyzed = NULL, \n"
                         "\t\ttrackData = NULL, \n"
                         "\t\toverviewWaveFormData = NULL, \n"
                         "\t\tbeatData = NULL, \n"
                         "\t\tquickCues = NULL, \n"
                         "\t\tloops = NULL, \n"
                         "\t\tthirdPartySourceId = NULL \n"
                         "\tWHERE Track.id = OLD.trackId; \n"
                         "END");
    return queries;
}


void registerPerformanceDataColumns()
{
    const std::string& t = PerformanceData::kTableName;
    SchemaData::registerAutoincrementPrimaryKey(
        PerformanceDataTrackIdColumn, t, PerformanceData::kColumnNameId, {}, "PRIMARY KEY", true);
    SchemaData::registerColumn(PerformanceDataIsAnalyzedColumn, t, PerformanceData::kColumnNameIsAnalyzed);
    SchemaData::registerColumn(PerformanceDataTrackDataColumn, t, PerformanceData::kColumnNameTrackData);
    SchemaData::registerColumn(
        PerformanceDataOverviewWaveFormDataColumn, t, PerformanceData::kColumnNameOverviewWaveFormData);
    SchemaData::registerColumn(PerformanceDataBeatDataColumn, t, PerformanceData::kColumnNameBeatData);
    SchemaData::registerColumn(PerformanceDataQuickCuesColumn, t, PerformanceData::kColumnNameQuickCues);
    SchemaData::registerColumn(PerformanceDataLoopsColumn, t, PerformanceData::kColumnNameLoops);
    SchemaData::registerColumn(PerformanceDataThirdPartySourceIdColumn, t, PerformanceData::kSourceId);
}

} // namespace

const std::vector<std::string> PerformanceData::kCreateTriggerQueries = makeTriggerQueries();

std::vector<int> initOffsetsPerformanceData(const PerformanceData& row)
{
    auto at = [&row](const ValueBase& member) { return MappingClass<PerformanceData>::offsetOfMember(row, member); };
    return { at(row.trackId), at(row.isAnalyzed), at(row.trackData), at(row.overviewWaveFormData), at(row.beatData),
        at(row.quickCues), at(row.loops), at(row.thirdPartySourceId) };
}

PerformanceData::PerformanceData()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        registerPerformanceDataColumns();
        _offsets = initOffsetsPerformanceData(*this);
    });
}

PerformanceData::~PerformanceData() = default;

const std::string& PerformanceData::getTableName() const
{
    return kTableName;
}

int PerformanceData::checkAndCreateSchema(DatabaseConnectionInterface& connection)
{
    connection.prepareStatement(kCreateViewQuery)->executeAndReset({});
    return Success;
}

int PerformanceData::createTriggers(DatabaseConnectionInterface& connection)
{
    for (const std::string& sql : kCreateTriggerQueries)
        connection.prepareStatement(sql)->executeAndReset({});
    return Success;
}

EErrorCode PerformanceData::findById(long long id, DatabaseConnectionInterface& connection, PerformanceData& row)
{
    if (row.trackId.isNull() || row.trackId.getValue() != id)
        row.trackId.setChanged(true);
    row.trackId.setFromSqlValue(SqlValue(id));
    std::vector<std::shared_ptr<PerformanceData>> found;
    const EErrorCode code = findBy({ row.trackId }, connection, found, false, true);
    if (code != Success)
        return code;
    if (found.empty())
        return NoMoreRows;
    row = *found.front();
    row.resetChangedFlags();
    return Success;
}

EErrorCode PerformanceData::findByIdOrCreateNewEntry(
    long long id, DatabaseConnectionInterface& connection, PerformanceData& row)
{
    const EErrorCode code = findById(id, connection, row);
    return code == NoMoreRows ? Success : code;
}

EErrorCode PerformanceData::findAllUnanalyzed(DatabaseConnectionInterface& connection, std::vector<long long>& trackIds)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = connection.prepareStatement(
        "SELECT " + kColumnNameId + " FROM " + kTableName + " WHERE " + kColumnNameIsAnalyzed + " = 0", statement);
    if (code != Success)
        return code == NoMoreRows ? Success : code;
    while ((code = statement->executeForNextResult()) == Success) {
        long long id = 0;
        code = statement->getResult(0, id);
        if (code != Success)
            return code;
        trackIds.push_back(id);
    }
    return code == NoMoreRows ? Success : code;
}

EErrorCode PerformanceData::updateStatement(
    DatabaseConnectionInterface& connection, std::shared_ptr<StatementInterface>& statement)
{
    return tables::cachedStatement(
        connection, kTableName + kTableName + kColumnNameId, tables::kUpdateRow,
        [] {
            PerformanceData sample;
            std::string sql = "UPDATE " + kTableName + " SET ";
            bool first = true;
            for (auto it = sample.getValues(); !it.atEnd(); ++it, first = false)
                sql += (first ? "" : ", ") + it->getColumnName() + " = ? ";
            return sql + " WHERE " + kColumnNameId + " = ?";
        },
        statement);
}

std::vector<SqlValue> PerformanceData::updateBindings() const
{
    std::vector<SqlValue> values;
    for (auto it = getValues(); !it.atEnd(); ++it)
        values.push_back(it->isNull() ? SqlValue(boost::blank()) : it->getSqlValue());
    values.push_back(trackId.isNull() ? SqlValue(boost::blank()) : trackId.getSqlValue());
    return values;
}

EErrorCode PerformanceData::update(DatabaseConnectionInterface& connection)
{
    if (!isChanged())
        return Success;
    return tables::updateRow(connection, kTableName + kTableName + kColumnNameId, kTableName, kColumnNameId, trackId, *this);
}

EErrorCode PerformanceData::entryExists(DatabaseConnectionInterface& connection, bool& exists)
{
    // A row whose id was never set asks for id 0, which no track has.
    if (trackId.isNull()) {
        PerformanceData probe;
        probe.trackId.setFromSqlValue(SqlValue(0LL));
        return tables::rowExists(connection, kTableName, { &probe.trackId }, exists);
    }
    return tables::rowExists(connection, kTableName, { &trackId }, exists);
}

EErrorCode PerformanceData::save(DatabaseConnectionInterface& connection)
{
    bool exists = false;
    const EErrorCode code = entryExists(connection, exists);
    if (code != Success)
        return code;
    if (exists)
        return update(connection);
    // The view's insert only updates an existing Track row: without one nothing could be stored,
    // and a success would lose the caller's data silently.
    if (trackId.isNull() && !trackId.usesAutoincrement())
        return PrimaryKeyMissing;
    return RowNotFound;
}

void PerformanceData::copyDataFrom(const PerformanceData& source, const std::vector<ValueBase*>& excluded)
{
    if (&source == this)
        return;
    auto from = source.getValues();
    for (auto to = getValues(); !to.atEnd() && !from.atEnd(); ++to, ++from) {
        ValueBase* target = &*to;
        if (target == &trackId || std::find(excluded.begin(), excluded.end(), target) != excluded.end())
            continue;
        const SqlValue value = from->getSqlValue();
        const SqlValue current = target->getSqlValue();
        if (value.which() == current.which() && value == current)
            continue;
        target->setFromSqlValue(value);
        target->setChanged(true);
    }
}

EErrorCode PerformanceData::updateMultiplePtr(const std::shared_ptr<DatabaseConnectionInterface>& connection,
    const std::vector<std::shared_ptr<PerformanceData>>& rows)
{
    if (rows.empty())
        return Success;
    try {
        RollbackTransaction transaction(connection);
        std::shared_ptr<StatementInterface> statement;
        EErrorCode code = updateStatement(*connection, statement);
        if (code != Success)
            return code;
        {
            std::lock_guard<StatementInterface> lock(*statement);
            for (const auto& row : rows) {
                code = statement->executeForNoResultWithValues(row->updateBindings());
                if (code != Success)
                    return code;
            }
        }
        transaction.commit();
    } catch (const exception& e) {
        return static_cast<EErrorCode>(e.code);
    }
    for (const auto& row : rows)
        row->resetChangedFlags();
    return Success;
}

EErrorCode PerformanceData::remove(DatabaseConnectionInterface& connection, const std::vector<long long>& trackIds)
{
    // Registers the columns before their description is read.
    const PerformanceData sample;
    const EErrorCode code = tables::deleteRowsWithIds(
        connection, kTableName, SchemaData::lookup(PerformanceDataTrackIdColumn).columnName, trackIds);
    if (code != Success)
        return code;
    if (const std::shared_ptr<Database> database = connection.getDatabase())
        for (long long id : trackIds)
            database->removePerformanceDataFromCache(database->convertIdToUniversalId(id));
    return Success;
}

} // namespace librarian
