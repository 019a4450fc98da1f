#include "Quorin/QmlTypes.h"

#include "Quorin/QmlEnums.h"

#include <Network/QmlTypes.h>
#include <StateMap/BPCLaneTranslator.h>
#include <StateMapQml/QmlRegistration.h>
#include <StateMapQml/QmlTypes.h>
#include <vyx/QuitReasonWriter.h>

#include <QAbstractItemModel>
#include <QDataStream>
#include <QItemSelectionModel>
#include <QMap>
#include <QVector>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr const char* kUri = "Quorin";

// The column sorting of the collection views is kept in the user settings as a variant, which
// needs these to be written and read; the value travels as one 32-bit signed integer.
void saveSortOrder(QDataStream& stream, const void* value)
{
    stream << static_cast<qint32>(*static_cast<const Qt::SortOrder*>(value));
}

void loadSortOrder(QDataStream& stream, void* value)
{
    qint32 raw = 0;
    stream >> raw;
    *static_cast<Qt::SortOrder*>(value) = static_cast<Qt::SortOrder>(raw);
}

} // namespace

void registerQuorinQmlTypes()
{
    using namespace qmlregistration;
    VANTOR_QML_META_TYPE("QuitReasons", "meta-enum", QuitReasons::Reason);
    enumerations(
        QuitReasons::staticMetaObject, kUri, "QuitReasons", QStringLiteral("Can't create an enum."), "enum-namespace");

    uncreatable<Step>(kUri, "Step", QStringLiteral("Step can't be created as it's a pure virtual class!"));
    uncreatable<QAbstractItemModel>(kUri, "QAbstractItemModel",
        QStringLiteral("QAbstractItemModel can't be created as it's a pure virtual class!"));
    uncreatable<QItemSelectionModel>(kUri, "QItemSelectionModel",
        QStringLiteral("QItemSelectionModel can't be created as it's a pure virtual class!"));

    enumerations(InsertListOptions::staticMetaObject, kUri, "InsertListOptions", QString(), "gadget");
    enumerations(RemoteDeckPickerContext::staticMetaObject, kUri, "RemoteDeckPickerContext", QString(), "gadget");
    enumerations(SpecialTrackFlags::staticMetaObject, kUri, "SpecialTrackFlags", QString(), "gadget");
    enumerations(StreamingTrackFlags::staticMetaObject, kUri, "StreamingTrackFlags", QString(), "gadget");
    enumerations(SpecialCategoryFlags::staticMetaObject, kUri, "SpecialCategoryFlags", QString(), "gadget");
    enumerations(TrackLoadSource::staticMetaObject, kUri, "TrackLoadSource", QString(), "gadget");
    enumerations(DeviceModelRoles::staticMetaObject, kUri, "DeviceModelRoles", QString(), "gadget");
    enumerations(DJFxType::staticMetaObject, kUri, "DJFxType", QString(), "gadget");
    enumerations(SweepEffect::staticMetaObject, kUri, "SweepEffect", QString(), "gadget");

    VANTOR_QML_META_TYPE("DeviceModelRoles::Role", "meta-enum", DeviceModelRoles::Role);
    VANTOR_QML_META_TYPE("QItemSelectionModel::SelectionFlag", "enum", QItemSelectionModel::SelectionFlag);
    const int sortOrder = VANTOR_QML_META_TYPE("Qt::SortOrder", "meta-enum", Qt::SortOrder);
    QMetaType::registerStreamOperators(sortOrder, &saveSortOrder, &loadSortOrder);
    VANTOR_QML_META_TYPE("std::string", "value", std::string);
    // Both are 64 bits wide on every platform the program runs on.
    VANTOR_QML_META_TYPE("int64_t", "alias", qlonglong);
    VANTOR_QML_META_TYPE("uint32_t", "alias", uint);
    // The real width: 64 bits on a 64-bit platform, where a 32-bit alias would cut values.
    VANTOR_QML_META_TYPE("size_t", "alias", std::size_t);
    VANTOR_QML_META_TYPE("QVector<float>", "sequence", QVector<float>);
    VANTOR_QML_META_TYPE("QVector<int>", "sequence", QVector<int>);
    VANTOR_QML_META_TYPE("QMap<int,QVariant>", "map", QMap<int, QVariant>);
    VANTOR_QML_META_TYPE("QMap<QString,QString>", "map", QMap<QString, QString>);
    VANTOR_QML_META_TYPE("QMap<QString,QVariant>", "alias", QVariantMap);
    VANTOR_QML_META_TYPE("QVector<int64_t>", "sequence", QVector<int64_t>);
    VANTOR_QML_META_TYPE("QVector<unsigned char>", "sequence", QVector<unsigned char>);
    VANTOR_QML_META_TYPE("ItemDataMap", "alias", QMap<int, QVariant>);
}

const std::vector<QmlTypeOwner>& qmlTypeOwners()
{
    // A library adds its line here when its types exist, with its own register<Library>QmlTypes
    // in its <Library>/QmlTypes.h.
    static const std::vector<QmlTypeOwner> owners = {
        { "Quorin", &registerQuorinQmlTypes },
        { "Network", &registerNetworkQmlTypes },
    };
    return owners;
}

void patchQuick()
{
    stateMapPatchQml();
    for (const QmlTypeOwner& owner : qmlTypeOwners()) {
        qmlregistration::setOwner(QLatin1String(owner.library));
        owner.registerTypes();
    }
    qmlregistration::setOwner(QString());
}
