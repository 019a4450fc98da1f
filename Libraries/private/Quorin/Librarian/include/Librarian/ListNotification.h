#pragma once

namespace librarian::ListNotification {

// A list was added (a list entry under a parent, a drive's prepare list, entries added to a crate
// or playlist, list metadata copied to an export drive). Delivered through vyx::Notifier, which
// reads none of its fields; the library core gives it its contents.
struct Added
{ };

} // namespace librarian::ListNotification
