#include "Librarian/CopiedTrack.h"

#include "TableStatements.h"
#include "TrackTableNames.h"

#include <mutex>

namespace librarian {

const std::string CopiedTrack::kTableName = "CopiedTrack";
const std::string CopiedTrack::kColumnNameTrackId = "trackId";
const std::string CopiedTrack::kColumnNameUuidOfSourceDatabase = "uuidOfSourceDatabase";
const std::string CopiedTrack::kColumnNameIdOfTrackInSourceDatabase = "idOfTrackInSourceDatabase";

std::vector<int> initOffsetsCopiedTrack(const CopiedTrack& row)
{
    using M = MappingClass<CopiedTrack>;
    return { M::offsetOfMember(row, row._trackId), M::offsetOfMember(row, row._uuidOfSourceDatabase),
        M::offsetOfMember(row, row._idOfTrackInSourceDatabase) };
}

CopiedTrack::CopiedTrack()
{
    SchemaData::registerForeignKey(tables::columnOf<TrackIdValue>(), kTableName, kColumnNameTrackId,
        tables::kTrackTableName, tables::kTrackColumnNameId, EForeignKeyAction::Cascade, EForeignKeyAction::None, true);
    SchemaData::registerColumn(
        tables::columnOf<UuidOfSourceDatabaseValue>(), kTableName, kColumnNameUuidOfSourceDatabase);
    SchemaData::registerColumn(
        tables::columnOf<IdOfTrackInSourceDatabaseValue>(), kTableName, kColumnNameIdOfTrackInSourceDatabase);
    static std::once_flag offsets;
    std::call_once(offsets, [this] { _offsets = initOffsetsCopiedTrack(*this); });
}

CopiedTrack::~CopiedTrack() = default;

const std::string& CopiedTrack::getTableName() const
{
    return kTableName;
}

EErrorCode CopiedTrack::save(DatabaseConnectionInterface& connection)
{
    return defaultSave(connection);
}

// The record mapping's find by columns, with the matching flag: exact compares text as stored,
// otherwise text is compared without regard to case. The first row found goes into `row`.
int CopiedTrack::findInto(const std::vector<std::reference_wrapper<ValueBase>>& conditions, bool exact,
    DatabaseConnectionInterface& connection, CopiedTrack& row)
{
    std::string key = conditions.front().get().getTableName();
    for (const ValueBase& condition : conditions)
        key += condition.getTableName() + condition.getColumnName();
    key.push_back(exact ? '\1' : '\0');
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = tables::cachedStatement(
        connection, key, DatabaseConnectionInterface::FindBy,
        [&] {
            std::string sql = "SELECT ";
            bool first = true;
            for (auto it = row.getValues(); !it.atEnd(); ++it, first = false)
                sql += (first ? "" : ", ") + it->getColumnName();
            sql += " FROM " + kTableName + " WHERE ";
            first = true;
            for (const ValueBase& condition : conditions) {
                sql += first ? "" : " AND ";
                if (condition.getValueType() == ValueType::String && !exact)
                    sql += "UPPER( " + condition.getColumnName() + " ) = UPPER( ? )";
                else
                    sql += condition.getColumnName() + " = ?";
                first = false;
            }
            return sql;
        },
        statement);
    if (code != Success)
        return code;

    std::vector<std::shared_ptr<CopiedTrack>> found;
    {
        std::lock_guard<StatementInterface> lock(*statement);
        std::vector<SqlValue> values;
        for (const ValueBase& condition : conditions)
            values.push_back(condition.getSqlValue());
        code = statement->bindValues(values);
        if (code != Success)
            return code;
        while ((code = statement->executeForNextResult()) == Success) {
            auto next = std::make_shared<CopiedTrack>();
            int column = 0;
            for (auto it = next->getValues(); !it.atEnd(); ++it, ++column) {
                SqlValue value;
                code = statement->getResult(it->getValueType(), column, value);
                if (code == Success)
                    code = it->setFromSqlValue(value);
                if (code != Success)
                    return code;
                it->resetChanged();
            }
            found.push_back(std::move(next));
        }
        if (code != NoMoreRows)
            return code;
    }
    if (found.empty())
        return NoMoreRows;
    const CopiedTrack& first = *found.front();
    row._trackId.assignFrom(first._trackId);
    row._uuidOfSourceDatabase = first._uuidOfSourceDatabase;
    row._idOfTrackInSourceDatabase = first._idOfTrackInSourceDatabase;
    return Success;
}

int CopiedTrack::findByTrackId(long long trackId, DatabaseConnectionInterface& connection, CopiedTrack& row)
{
    row._trackId.setValue(trackId);
    return findInto({ row._trackId }, true, connection, row);
}

int CopiedTrack::findBy(long long idOfTrackInSourceDatabase, const std::string& uuidOfSourceDatabase,
    DatabaseConnectionInterface& connection, CopiedTrack& row)
{
    row._idOfTrackInSourceDatabase.setValue(idOfTrackInSourceDatabase);
    row._uuidOfSourceDatabase.setValue(uuidOfSourceDatabase);
    return findInto({ row._idOfTrackInSourceDatabase, row._uuidOfSourceDatabase }, true, connection, row);
}

int CopiedTrack::existsEntryWithTrackId(DatabaseConnectionInterface& connection, long long trackId, bool& exists)
{
    exists = false;
    // Asks for the row's existence only: rows whose source columns are NULL (which the migration
    // to 2.0.2 expects) still answer that the track was copied.
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = tables::cachedStatement(
        connection, kTableName + "1" + kTableName + kColumnNameTrackId, tables::kPairExists,
        [] {
            return "SELECT EXISTS ( SELECT 1 FROM " + kTableName + " WHERE " + kColumnNameTrackId
                + " = ? ) AS entryExists";
        },
        statement);
    if (code != Success)
        return code;
    std::lock_guard<StatementInterface> lock(*statement);
    code = statement->bindValue(SqlValue(trackId), 1);
    if (code == Success)
        code = statement->executeForNextResult();
    SqlValue value;
    if (code == Success)
        code = statement->getResult(ValueType::Bool, 0, value);
    bool found = false;
    if (code == Success)
        code = getValueFromSqlValue(value, found);
    if (code != Success)
        return code;
    exists = found;
    return found ? Success : NoMoreRows;
}

} // namespace librarian
