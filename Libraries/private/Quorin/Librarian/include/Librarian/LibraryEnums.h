#pragma once

namespace librarian {

// The track column selector of sorts and filters (0 to 35); the track tables name the values.
// 23 orders a list's tracks by their position in the list.
enum ETrackColumn : int
{
};

// The kind of a list: 1 playlist, 2 history list, 3 prepare list, 4 crate, 5 craylist. The list
// tables name the values.
enum EListType : int
{
};

} // namespace librarian
