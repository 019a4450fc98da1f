#pragma once

namespace librarian {

// Direction of an ordering pair.
enum EOrder : int
{
    Ascending = 0,
    Descending = 1,
};

// Comparison of a query condition.
enum EComparison : int
{
    Less = 0,
    LessOrEqual = 1,
    Equal = 2,
    NotEqual = 3,
    Greater = 4,
    GreaterOrEqual = 5,
    Like = 6,
};

} // namespace librarian
