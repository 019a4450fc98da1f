#pragma once

#include "Librarian/MappingClass.h"
#include "Librarian/SchemaBase.h"
#include "Librarian/Value.h"

#include <memory>
#include <string>

namespace librarian {
class DatabaseConnectionInterface;
}

namespace librarian {

class Database;

// A row of the table "Playlist" of the current list model, where crates and playlists form one
// tree. Holds its column values and a weak link to its database. Caller's thread.
class CraylistsMappingClass : public MappingClass<CraylistsMappingClass>
{
public:
    enum ColumnId : int
    {
        IdColumn = 0,
        TitleColumn = 1,
        ParentListIdColumn = 2,
        IsPersistedColumn = 3,
        NextListIdColumn = 4,
        LastEditTimeColumn = 5,
        IsExplicitlyExportedColumn = 6,
    };
    using Schema = SchemaBase<ColumnId>;

    static const std::string kTableName;
    static const std::string kColumnNameId;
    static const std::string kColumnNameTitle;
    static const std::string kColumnNameParentListId;
    static const std::string kColumnNameIsPersisted;
    static const std::string kColumnNameNextListId;
    static const std::string kColumnNameLastEditTime;
    static const std::string kColumnNameIsExplicitlyExported;
    static const std::string kUniqueNameForParent;
    static const std::string kUniqueNextListIdForParent;

    using IdValue = ValuePrimaryKey<long long, Schema, IdColumn>;
    using TitleValue = ValueNullable<std::string, Schema, TitleColumn>;
    using ParentListIdValue = ValueNullable<long long, Schema, ParentListIdColumn>;
    using IsPersistedValue = ValueNullable<bool, Schema, IsPersistedColumn>;
    using NextListIdValue = ValueNullable<long long, Schema, NextListIdColumn>;
    using LastEditTimeValue = ValueNullable<std::string, Schema, LastEditTimeColumn>;
    using IsExplicitlyExportedValue = ValueNullable<bool, Schema, IsExplicitlyExportedColumn>;

    static const std::string kCraylistsPathViewName;

    CraylistsMappingClass();
    // Touches no database, sends nothing and saves nothing.
    ~CraylistsMappingClass() override;

    const std::string& getTableName() const override;
    void setDatabase(const std::shared_ptr<Database>& database);
    std::shared_ptr<Database> getDatabase() const;

    // A new database file's table; a failure is thrown.
    static int checkAndCreateSchema(DatabaseConnectionInterface& connection);
    // Loads the row `id` into `row`: NoMoreRows when there is none (the row keeps the id).
    static int findById(long long id, DatabaseConnectionInterface& connection, CraylistsMappingClass& row);
    // The library-wide list id of this row, -1 without a live database.
    long long getUniversalID() const;
    // Deletes every list of the local database that holds no entry in its whole subtree.
    static int removeAllEmpty(const std::shared_ptr<DatabaseConnectionInterface>& connection);

    IdValue& id() { return _id; }
    TitleValue& title() { return _title; }
    ParentListIdValue& parentListId() { return _parentListId; }
    IsPersistedValue& isPersisted() { return _isPersisted; }
    NextListIdValue& nextListId() { return _nextListId; }
    LastEditTimeValue& lastEditTime() { return _lastEditTime; }
    IsExplicitlyExportedValue& isExplicitlyExported() { return _isExplicitlyExported; }

private:
    IdValue _id;
    TitleValue _title;
    ParentListIdValue _parentListId;
    IsPersistedValue _isPersisted { false };
    NextListIdValue _nextListId;
    LastEditTimeValue _lastEditTime;
    IsExplicitlyExportedValue _isExplicitlyExported { false };
    std::weak_ptr<Database> _database;
};

// A row of the table "PlaylistEntity": one entry of a crate or playlist, the entries of a list
// forming a linked list. Caller's thread.
class CraylistEntitiesMappingClass : public MappingClass<CraylistEntitiesMappingClass>
{
public:
    enum ColumnId : int
    {
        IdColumn = 0,
        ListIdColumn = 1,
        TrackIdColumn = 2,
        DatabaseUuidColumn = 3,
        NextEntityIdColumn = 4,
        MembershipReferenceColumn = 5,
    };
    using Schema = SchemaBase<ColumnId>;

    static const std::string kTableName;
    static const std::string kColumnNameEntityId;
    static const std::string kColumnNameCraylistId;
    static const std::string kColumnNameTrackId;
    static const std::string kColumnNameDatabaseUuid;
    static const std::string kColumnNameNextEntityId;
    static const std::string kColumnNameMembershipReference;

    using IdValue = ValuePrimaryKey<long long, Schema, IdColumn>;
    using ListIdValue = ValueForeignKey<long long, void, Schema, ListIdColumn>;
    using TrackIdValue = ValueNullable<long long, Schema, TrackIdColumn>;
    using DatabaseUuidValue = ValueNullable<std::string, Schema, DatabaseUuidColumn>;
    using NextEntityIdValue = ValueNullable<long long, Schema, NextEntityIdColumn>;
    using MembershipReferenceValue = ValueNullable<long long, Schema, MembershipReferenceColumn>;

    CraylistEntitiesMappingClass();
    ~CraylistEntitiesMappingClass() override;

    const std::string& getTableName() const override;

    // A new database file's table; a failure is thrown.
    static int checkAndCreateSchema(DatabaseConnectionInterface& connection);

    IdValue& id() { return _id; }
    ListIdValue& listId() { return _listId; }
    TrackIdValue& trackId() { return _trackId; }
    DatabaseUuidValue& databaseUuid() { return _databaseUuid; }
    NextEntityIdValue& nextEntityId() { return _nextEntityId; }
    MembershipReferenceValue& membershipReference() { return _membershipReference; }

private:
    IdValue _id;
    ListIdValue _listId;
    TrackIdValue _trackId;
    DatabaseUuidValue _databaseUuid;
    NextEntityIdValue _nextEntityId;
    MembershipReferenceValue _membershipReference;
};

} // namespace librarian
