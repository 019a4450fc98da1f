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
    ReadOnlyDatabase = 16,
    UnifiedConnectionFailed = 17,
    IncompatibleDatabase = 19,
    DatabaseUnavailable = 22,
    NoPreparedStatement = 24,
    DatabaseBusy = 25,
    Interrupted = 29,
    SourceDatabaseMissing = 51,
    IoError = 79,
    CannotCreateDatabase = 82,
    NullValue = 87,
    InvalidInsertLocation = 88,
    NoMultipleConnection = 89,
    InvalidUuid = 90,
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
