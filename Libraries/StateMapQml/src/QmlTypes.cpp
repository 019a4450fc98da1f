#include "StateMapQml/QmlTypes.h"

#include "StateMapQml/MetaTypes.h"
#include "StateMapQml/QObjProperty.h"
#include "StateMapQml/QmlPropertyFilter.h"
#include "StateMapQml/QmlPropertyObserver.h"
#include "StateMapQml/QmlRegistration.h"
#include "StateMapQml/QmlStateNodeItem.h"
#include "StateMapQml/QmlStatePropertyItem.h"
#include "StateMapQml/StringListTranslatorPropertyModel.h"

#include <QQmlPropertyMap>

void stateMapPatchQml()
{
    using namespace qmlregistration;
    setOwner(QStringLiteral("StateMap"));
    VANTOR_QML_META_TYPE("vyx::refptr<Property>", "value", vyx::refptr<Property>);
    VANTOR_QML_META_TYPE("Property*", "pointer", Property*);
    VANTOR_QML_META_TYPE("StateMap*", "pointer", StateMap*);
    VANTOR_QML_META_TYPE("QQmlPropertyMap*", "qobject-pointer", QQmlPropertyMap*);
    // Carried by the thread-aware property's queued translator change and the node items' signal.
    VANTOR_QML_META_TYPE("vyx::refptr<Translator>", "value", vyx::refptr<Translator>);
    VANTOR_QML_META_TYPE("vyx::refptr<StateNode>", "value", vyx::refptr<StateNode>);

    constexpr const char* uri = "StateMap";
    const QString handleRefusal = QStringLiteral("QObjProperty::QObjProperty may never be called!");
    uncreatable<Translator>(uri, "Translator", QStringLiteral("Translators cannot be created"));
    uncreatable<QObjProperty>(uri, "QObjProperty", handleRefusal);
    uncreatable<QObjColorProperty>(uri, "QObjColorProperty", handleRefusal);
    creatable<QmlPropertyFilter>(uri, "QmlPropertyFilter");
    creatable<QmlSimplePropertyFilter>(uri, "QmlSimplePropertyFilter");
    creatable<QmlPropertyObserver>(uri, "QmlPropertyObserver");
    creatable<QmlStateNodeItem>(uri, "StateNode");
    creatable<QmlRedirectStateNodeItem>(uri, "RedirectStateNode");
    creatable<QmlStatePropertyItem>(uri, "StateProperty");
    creatable<StringListTranslatorPropertyModel>(uri, "StringListTranslatorPropertyModel");
    creatable<SelectableStringListTranslatorPropertyModel>(uri, "SelectableStringListTranslatorPropertyModel");
}
