#pragma once

// The network layer's QML face: the creatable exchange host model of module "Quorin" and, through
// the exchange's registerMetaTypes, the host pointer types and module "Network" 1.0 with its
// service filter. Main thread, once, before any QML engine exists.
void registerNetworkQmlTypes();
