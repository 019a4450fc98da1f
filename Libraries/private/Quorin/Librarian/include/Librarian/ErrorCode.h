#pragma once

namespace librarian {

// Result code of library operations; 0 is success. The values are stored in logs and compared by
// callers, so they never change.
enum EErrorCode : int
{
    Success = 0,
    LogicError = 1,
    TypeMismatch = 2,
    PrepareFailed = 3,
    StepFailed = 4,
    UnsupportedValueType = 6,
    BindFailed = 7,
    NoMoreRows = 9,
    IndexCreationFailed = 10,
    // The track or connection has no database.
    NoDatabase = 12,
    // No connection, or the origin database is unknown.
    NoConnection = 14,
    ReadOnlyDatabase = 16,
    UnifiedConnectionFailed = 17,
    IncompatibleDatabase = 19,
    NoDatabaseAtIndex = 21,
    DatabaseUnavailable = 22,
    NoPreparedStatement = 24,
    DatabaseBusy = 25,
    Interrupted = 29,
    // A move target beyond the collection.
    MoveTargetOutOfRange = 36,
    // The track was removed or replaced since it was loaded.
    TrackNoLongerValid = 38,
    NothingToMove = 39,
    NoLibrarian = 44,
    NoDatabaseConnection = 46,
    SourceDatabaseMissing = 51,
    // No row for a lookup of one row.
    RowNotFound = 59,
    IoError = 79,
    CannotCreateDatabase = 82,
    // In the track layer: the database has no drive.
    NoDrive = 82,
    NoTargetCollection = 86,
    NullValue = 87,
    InvalidInsertLocation = 88,
    NoMultipleConnection = 89,
    InvalidUuid = 90,
    InvalidArgument = 90,
    ConstraintViolation = 92,
    PrimaryKeyMissing = 93,
    NotNumeric = 94,
    CorruptDatabase = 97,
    CannotOpenDatabase = 98,
    NotConnected = 100,
    MultipleConnectionUnavailable = 106,
    CannotCreateDirectory = 109,
    NoConnectionAvailable = 113,
    PoolUnavailable = 114,
    InvalidListPath = 115,
    DuplicateListTitle = 116,
    UnexpectedSchemaVersion = 123,
    SelfReferencingEntity = 143,
    ListNotFound = 144,
    ClearBindingsFailed = 145,
    InvalidLastInsertedId = 146,
};

} // namespace librarian
