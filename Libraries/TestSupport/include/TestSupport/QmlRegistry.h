#pragma once

// What the process-wide QML type registry holds for one module, read from Qt's own registry so a
// test sees registrations nobody recorded, and what QML reports for a document. Header only: a test using it links
// Qt5::QmlPrivate.
#include <private/qqmlmetatype_p.h>
#include <private/qqmltype_p.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QString>

#include <memory>

#include <map>

namespace testsupport {

struct RegisteredQmlType
{
    QString className;
    bool creatable = false;
    QString refusal;
    int majorVersion = 0;
    int minorVersion = 0;
};

// Element name -> what is registered under it in `module`.
inline std::map<QString, RegisteredQmlType> registeredQmlTypes(const QString& module)
{
    std::map<QString, RegisteredQmlType> types;
    for (const QQmlType& type : QQmlMetaType::qmlTypes()) {
        if (!type.qmlTypeName().startsWith(module + QLatin1Char('/'))) {
            continue;
        }
        const QMetaObject* meta = type.metaObject();
        types[type.elementName()] = { meta ? QString::fromLatin1(meta->className()) : QString(), type.isCreatable(),
            type.noCreationReason(), type.majorVersion(), type.minorVersion() };
    }
    return types;
}

// Loads a QML document; the errors QML reports, or empty when it loads and creates its object.
inline QString qmlLoadError(QQmlEngine& engine, const QByteArray& document)
{
    QQmlComponent component(&engine);
    component.setData(document, QUrl(QStringLiteral("test.qml")));
    if (component.isError()) {
        return component.errorString();
    }
    std::unique_ptr<QObject> object(component.create());
    return object ? QString() : component.errorString();
}

} // namespace testsupport
