#include "Network/QmlTypes.h"

#include "Network/ExchangeHostModel.h"
#include "Network/Network.h"

#include <StateMapQml/QmlRegistration.h>

void registerNetworkQmlTypes()
{
    vyxNetworkExchange::registerMetaTypes();
    qmlregistration::creatable<vyxNetworkExchange::HostModel>("Quorin", "HostModel");
}
