#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace vyxNetworkExchange {

// One service the unit offers: its name and whether its connections want low delay.
struct ServiceInfo
{
    QString name;
    bool lowDelay = false;
};

using ServiceList = QList<ServiceInfo>;

} // namespace vyxNetworkExchange

Q_DECLARE_METATYPE(vyxNetworkExchange::ServiceInfo)
