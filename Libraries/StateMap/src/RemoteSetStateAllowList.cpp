#include "StateMap/RemoteSetStateAllowList.h"

namespace RemoteSetStateAllowList {

QSet<QString> paths()
{
    // Exact property paths, one per line. Nothing lets a peer set a value yet.
    static const QSet<QString> allowed {};
    return allowed;
}

} // namespace RemoteSetStateAllowList
