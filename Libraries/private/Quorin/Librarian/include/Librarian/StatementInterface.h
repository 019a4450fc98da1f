#pragma once

#include "Librarian/ErrorCode.h"
#include "Librarian/SqlValue.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace librarian {

class ValueBase;

// A prepared statement. Parameters are bound from index 1, result columns read from index 0.
// lock/unlock make it usable with the standard scoped locks: locking does nothing, unlocking
// resets the statement and clears its bindings, so a scope around an execution leaves it ready.
class StatementInterface
{
public:
    virtual ~StatementInterface() = default;

    virtual EErrorCode bindValue(const SqlValue& value, int index) = 0;
    virtual EErrorCode bindValues(const std::vector<SqlValue>& values) = 0;
    // Binds the text or blob without copying it: it must stay unchanged until the statement is
    // reset (a scoped lock's unlock does that). An empty blob binds NULL, as bindValue does.
    virtual EErrorCode bindReference(const std::string& text, int index) { return bindValue(SqlValue(text), index); }
    virtual EErrorCode bindReference(const Blob& blob, int index) { return bindValue(SqlValue(blob), index); }
    virtual EErrorCode executeForNoResult() = 0;
    virtual EErrorCode executeForNextResult() = 0;
    virtual EErrorCode executeForNoResultWithValues(const std::vector<SqlValue>& values) = 0;
    virtual EErrorCode clearBoundValues() = 0;
    virtual EErrorCode getResult(ValueType type, int column, SqlValue& value) = 0;
    virtual EErrorCode getResult(int column, int& value) = 0;
    virtual EErrorCode getResult(int column, long long& value) = 0;
    virtual EErrorCode getResult(int column, std::string& value) = 0;
    virtual EErrorCode getResult(int column, double& value) = 0;
    virtual EErrorCode getResult(int column, float& value) = 0;
    virtual EErrorCode getResult(int column, bool& value) = 0;
    virtual EErrorCode getResult(int column, Blob& value) = 0;
    virtual EErrorCode getResultAndWriteToValueBase(ValueType type, int column, ValueBase& target) = 0;
    virtual int reset() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual bool try_lock() = 0;
    virtual void* as(const std::type_info& type) = 0;

    // Throwing forms (librarian::exception with the code).
    void bind(const SqlValue& value, int index);
    void bind(const std::vector<SqlValue>& values, int firstIndex);
    void executeAndReset(const std::vector<SqlValue>& values = {});
    // True when a row is available, false at the end; throws "Unexpected error:<code>" otherwise.
    bool step();
};

} // namespace librarian
