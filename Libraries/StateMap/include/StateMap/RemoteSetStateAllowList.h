#pragma once

#include <QSet>
#include <QString>

// The one list of local property paths that another unit may set with eSetState. Any unit on the
// network can send that message, so everything not named here is refused. A subsystem that needs
// a peer to set one of its values adds the path in RemoteSetStateAllowList.cpp, nowhere else.
namespace RemoteSetStateAllowList {

QSet<QString> paths();

} // namespace RemoteSetStateAllowList
