#pragma once

// The prepare list: a queue of tracks of a drive's main database (type 1) in table
// "PreparelistEntity", ordered by a running track number. Caller's thread.

#include "Librarian/MappingClass.h"
#include "Librarian/SchemaBase.h"
#include "Librarian/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;

class PreparelistEntityMappingClass : public MappingClass<PreparelistEntityMappingClass>
{
public:
    enum ColumnId : int
    {
        IdColumn = 0,
        TrackIdColumn = 1,
        TrackNumberColumn = 2,
    };
    using Schema = SchemaBase<ColumnId>;

    static const std::string kTableName;
    static const std::string kColumnNameId;
    static const std::string kColumnNameTrackId;
    static const std::string kColumnNameTrackNumber;

    using IdValue = ValuePrimaryKey<long long, Schema, IdColumn>;
    using TrackIdValue = ValueNullable<long long, Schema, TrackIdColumn>;
    using TrackNumberValue = ValueNullable<int, Schema, TrackNumberColumn>;

    PreparelistEntityMappingClass();
    ~PreparelistEntityMappingClass() override;
    const std::string& getTableName() const override;

    // The table and its index, only in a main database; a connection without a database throws
    // DatabaseUnavailable.
    static int checkAndCreateSchema(DatabaseConnectionInterface& connection);

    IdValue& id() { return _id; }
    TrackIdValue& trackId() { return _trackId; }
    TrackNumberValue& trackNumber() { return _trackNumber; }

private:
    IdValue _id;
    TrackIdValue _trackId;
    TrackNumberValue _trackNumber;
};

} // namespace librarian
