#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantMap>

// The dragged items handed from a library view to the list and collection controllers' drop
// slots, which read them from the payload's keys.
class vyxMimeData : public QObject
{
    Q_OBJECT

public:
    explicit vyxMimeData(QVariantMap payload = {}, QObject* parent = nullptr);

public slots:
    QVariant toVariant() const;

private:
    QVariantMap m_payload;
};
