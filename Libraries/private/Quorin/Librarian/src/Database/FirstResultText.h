#pragma once

#include "Librarian/ErrorCode.h"
#include "Librarian/SqlValue.h"
#include "Librarian/StatementInterface.h"

#include <string>

namespace librarian {

// Steps the prepared (and bound) statement to its next row and reads that row's first column as
// text. A statement that yields no row returns NoMoreRows and leaves `text` as it was.
inline EErrorCode readFirstResultText(StatementInterface& statement, std::string& text)
{
    EErrorCode code = statement.executeForNextResult();
    if (code != Success)
        return code;
    SqlValue value;
    code = statement.getResult(ValueType::String, 0, value);
    if (code != Success)
        return code;
    return getValueFromSqlValue(value, text);
}

} // namespace librarian
