#pragma once

// The history of plays kept in a drive's history database (type 256): one list per playing
// session in table "Historylist", one row per play in "HistorylistEntity". Caller's thread; a row
// object belongs to one thread at a time.

#include "Librarian/MappingClass.h"
#include "Librarian/SchemaData.h"
#include "Librarian/Value.h"

#include <memory>
#include <string>

namespace librarian {

class DatabaseConnectionInterface;

class HistorylistMappingClass : public MappingClass<HistorylistMappingClass>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNameId;
    static const std::string kColumnNameTitle;
    static const std::string kColumnNameStartTime;
    static const std::string kColumnNameSessionId;
    static const std::string kColumnNameTimezone;
    static const std::string kColumnNameOriginDriveName;
    static const std::string kColumnNameOriginDatabaseUuid;
    static const std::string kColumnNameOriginListId;
    static const std::string kColumnNameIsDeleted;
    static const std::string kColumnNameEditTime;
    static const std::string uniqueOriginUuidAndId;
    // The browser's node for lists without a start time.
    static const std::string kOldListsTitle;

    using IdValue = ValuePrimaryKey<long long, SchemaData, static_cast<SchemaDataColumnID>(20)>;
    using SessionIdValue = ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(23)>;
    using TitleValue = ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(21)>;
    // Unix time in whole seconds, UTC.
    using StartTimeValue = ValueNullable<long long, SchemaData, static_cast<SchemaDataColumnID>(22)>;
    using TimezoneValue = ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(24)>;
    using OriginDriveNameValue = ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(25)>;
    using OriginDatabaseUuidValue = ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(26)>;
    using OriginListIdValue = ValueNullable<long long, SchemaData, static_cast<SchemaDataColumnID>(27)>;
    using IsDeletedValue = ValueNullable<bool, SchemaData, static_cast<SchemaDataColumnID>(28)>;
    using EditTimeValue = ValueNullable<long long, SchemaData, static_cast<SchemaDataColumnID>(29)>;

    HistorylistMappingClass();
    ~HistorylistMappingClass() override;
    const std::string& getTableName() const override;

    // Steps of a new database file: only a history database gets the table and its trigger; a
    // connection without a database throws DatabaseUnavailable.
    static int checkAndCreateSchema(DatabaseConnectionInterface& connection);
    static int createTriggers(DatabaseConnectionInterface& connection);
    // Deletes every list without a play except the current session's list (`keepListId`, 0 for
    // none), which the next play needs.
    static EErrorCode removeAllEmpty(
        const std::shared_ptr<DatabaseConnectionInterface>& connection, long long keepListId = 0);

    IdValue& id() { return _id; }
    SessionIdValue& sessionId() { return _sessionId; }
    TitleValue& title() { return _title; }
    StartTimeValue& startTime() { return _startTime; }
    TimezoneValue& timezone() { return _timezone; }
    OriginDriveNameValue& originDriveName() { return _originDriveName; }
    OriginDatabaseUuidValue& originDatabaseUuid() { return _originDatabaseUuid; }
    OriginListIdValue& originListId() { return _originListId; }
    IsDeletedValue& isDeleted() { return _isDeleted; }
    EditTimeValue& editTime() { return _editTime; }

private:
    friend std::vector<int> initOffsetsHistorylistMappingClass(const HistorylistMappingClass& row);
    IdValue _id;
    SessionIdValue _sessionId;
    TitleValue _title;
    StartTimeValue _startTime;
    TimezoneValue _timezone;
    OriginDriveNameValue _originDriveName;
    OriginDatabaseUuidValue _originDatabaseUuid;
    OriginListIdValue _originListId;
    IsDeletedValue _isDeleted { false };
    EditTimeValue _editTime;
};

class HistorylistEntityMappingClass : public MappingClass<HistorylistEntityMappingClass>
{
public:
    enum ColumnId : int
    {
        IdColumn = 0,
        ListIdColumn = 1,
        TrackIdColumn = 2,
        StartTimeColumn = 3,
    };
    using Schema = SchemaBase<ColumnId>;

    static const std::string kTableName;
    static const std::string kColumnNameId;
    static const std::string kColumnNameListId;
    static const std::string kColumnNameTrackId;
    static const std::string kColumnNameStartTime;

    using IdValue = ValuePrimaryKey<long long, Schema, IdColumn>;
    using ListIdValue = ValueForeignKey<long long, void, Schema, ListIdColumn>;
    using TrackIdValue = ValueForeignKey<long long, void, Schema, TrackIdColumn>;
    using StartTimeValue = Value<long long, Schema, StartTimeColumn>;

    HistorylistEntityMappingClass();
    ~HistorylistEntityMappingClass() override;
    const std::string& getTableName() const override;

    // The table and its two indexes, only in a history database.
    static int checkAndCreateSchema(DatabaseConnectionInterface& connection);

    IdValue& id() { return _id; }
    ListIdValue& listId() { return _listId; }
    TrackIdValue& trackId() { return _trackId; }
    StartTimeValue& startTime() { return _startTime; }

private:
    IdValue _id;
    ListIdValue _listId;
    TrackIdValue _trackId;
    StartTimeValue _startTime { 0 };
};

} // namespace librarian
