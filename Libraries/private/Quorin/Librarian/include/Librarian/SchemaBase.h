#pragma once

#include "Librarian/SqlValue.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace librarian {

// The referential action of a foreign key.
enum class EForeignKeyAction : int
{
    None = 0,
    Restrict = 1,
    SetNull = 2,
    SetDefault = 3,
    Cascade = 4,
};

// Flag bits of registerFlaggedColumn.
enum EColumnFlag : unsigned
{
    DateColumn = 1,
    DateTimeColumn = 2,
    ExactMatchColumn = 8,
};

using ForeignKeyColumnPairs = std::vector<std::pair<std::string, std::string>>;

// The description of one column, kept once per column id in its schema's registry.
struct ColumnData
{
    ColumnData() = default;
    ColumnData(std::string table, std::string column, std::vector<std::string> uniqueConstraints)
        : tableName(std::move(table))
        , columnName(std::move(column))
        , uniqueConstraintNames(std::move(uniqueConstraints))
    { }

    std::string tableName;
    std::string columnName;
    SqlValue defaultValue;
    bool hasDefault = false;
    bool indexed = false;
    bool isDate = false;
    bool isDateTime = false;
    std::vector<std::string> uniqueConstraintNames;
    bool autoincrement = false;
    std::string constraintClause;
    std::string referencedTableName;
    std::string referencedColumnName;
    ForeignKeyColumnPairs foreignKeyColumnPairs;
    bool exactMatch = false;
    bool notNull = false;
};

// " ON DELETE <action>" and " ON UPDATE <action>" for the actions that are not None.
std::string foreignKeyActionClause(const EForeignKeyAction& onDelete, const EForeignKeyAction& onUpdate);
std::string foreignKeyClause(const std::string& columnName, const std::string& referencedTableName,
    const std::string& referencedColumnName, const ForeignKeyColumnPairs& furtherPairs,
    const EForeignKeyAction& onDelete, const EForeignKeyAction& onUpdate);

// The registry of the columns of one column-id enumeration. Any thread: the first registration of
// an id wins; descriptions are never changed or removed, so references into the map stay valid.
template<typename ColumnId> class SchemaBase
{
public:
    using ColumnIdType = ColumnId;

    static void registerColumn(ColumnId id, const std::string& tableName, const std::string& columnName,
        const std::vector<std::string>& uniqueConstraintNames = {})
    {
        registerColumn(id, tableName, columnName, false, uniqueConstraintNames);
    }

    static void registerColumn(ColumnId id, const std::string& tableName, const std::string& columnName, bool indexed,
        const std::vector<std::string>& uniqueConstraintNames)
    {
        if (isRegistered(id))
            return;
        ColumnData data(tableName, columnName, uniqueConstraintNames);
        data.indexed = indexed;
        insert(id, std::move(data));
    }

    static void registerColumnWithDefault(ColumnId id, const std::string& tableName, const std::string& columnName,
        const SqlValue& defaultValue, const std::vector<std::string>& uniqueConstraintNames, bool hasDefault)
    {
        if (isRegistered(id))
            return;
        ColumnData data(tableName, columnName, uniqueConstraintNames);
        data.defaultValue = defaultValue;
        data.hasDefault = hasDefault;
        insert(id, std::move(data));
    }

    static void registerAutoincrementPrimaryKey(ColumnId id, const std::string& tableName,
        const std::string& columnName, const std::vector<std::string>& uniqueConstraintNames,
        const std::string& primaryKeyText, bool indexed)
    {
        if (isRegistered(id))
            return;
        ColumnData data(tableName, columnName, uniqueConstraintNames);
        data.indexed = indexed;
        data.autoincrement = true;
        data.constraintClause = primaryKeyText + " AUTOINCREMENT";
        insert(id, std::move(data));
    }

    static void registerForeignKey(ColumnId id, const std::string& tableName, const std::string& columnName,
        const std::string& referencedTableName, const std::string& referencedColumnName,
        const EForeignKeyAction& onDelete, const EForeignKeyAction& onUpdate, bool indexed)
    {
        if (isRegistered(id))
            return;
        ColumnData data(tableName, columnName, {});
        data.referencedTableName = referencedTableName;
        data.referencedColumnName = referencedColumnName;
        data.indexed = indexed;
        data.constraintClause
            = foreignKeyClause(columnName, referencedTableName, referencedColumnName, {}, onDelete, onUpdate);
        insert(id, std::move(data));
    }

    static void registerForeignKeyTuple(ColumnId id, const std::string& tableName, const std::string& columnName,
        const std::string& referencedTableName, const std::string& referencedColumnName,
        const EForeignKeyAction& onDelete, const EForeignKeyAction& onUpdate,
        const ForeignKeyColumnPairs& furtherColumnPairs)
    {
        if (isRegistered(id))
            return;
        ColumnData data(tableName, columnName, {});
        data.referencedTableName = referencedTableName;
        data.referencedColumnName = referencedColumnName;
        data.indexed = true;
        data.foreignKeyColumnPairs = furtherColumnPairs;
        data.constraintClause = foreignKeyClause(
            columnName, referencedTableName, referencedColumnName, furtherColumnPairs, onDelete, onUpdate);
        insert(id, std::move(data));
    }

    static void registerFlaggedColumn(
        ColumnId id, const std::string& tableName, const std::string& columnName, unsigned flags)
    {
        if (isRegistered(id))
            return;
        ColumnData data(tableName, columnName, {});
        data.isDate = (flags & DateColumn) != 0;
        data.isDateTime = (flags & DateTimeColumn) != 0;
        data.exactMatch = (flags & ExactMatchColumn) != 0;
        insert(id, std::move(data));
    }

    // The description of `id`; an id nobody registered gets an empty description from now on.
    static const ColumnData& lookup(ColumnId id)
    {
        std::lock_guard<std::mutex> lock(_schemaDataMapMutex());
        return _schemaDataMap()[id];
    }

    static bool isRegistered(ColumnId id)
    {
        std::lock_guard<std::mutex> lock(_schemaDataMapMutex());
        return _schemaDataMap().count(id) != 0;
    }

    // Row classes register from static initialisers of any translation unit, so the registry is
    // made on first use rather than in an unordered static initialisation.
    static std::map<ColumnId, ColumnData>& _schemaDataMap()
    {
        static std::map<ColumnId, ColumnData> map;
        return map;
    }
    static std::mutex& _schemaDataMapMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

private:
    static void insert(ColumnId id, ColumnData data)
    {
        std::lock_guard<std::mutex> lock(_schemaDataMapMutex());
        _schemaDataMap().emplace(id, std::move(data));
    }
};

} // namespace librarian
