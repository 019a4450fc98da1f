#include "vyx/vyxMimeData.h"

vyxMimeData::vyxMimeData(QVariantMap payload, QObject* parent)
    : QObject(parent)
    , m_payload(std::move(payload))
{ }

QVariant vyxMimeData::toVariant() const
{
    return m_payload;
}

#include "vyx/moc_vyxMimeData.cpp"
