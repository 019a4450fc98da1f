#pragma once

// The one way the program declares QML elements and named meta-types: each helper performs the
// registration with Qt and records it, so a test can hold what was really registered to the
// table the skins and the queued signals rely on. Main thread, before any QML engine exists.
#include <QMetaType>
#include <QString>
#include <QtQml>

#include <vector>

namespace qmlregistration {

struct Record
{
    // Elements as "<module>/<element>", meta-types by their registered name.
    QString name;
    // The meta-object's class name for elements, the C++ type as written for meta-types.
    QString type;
    // "type", "enum-namespace" or "gadget" for elements; for meta-types what Qt learns: "value",
    // "enum", "meta-enum", "alias", "sequence", "map", "pair", "pointer", "qobject-pointer".
    QString kind;
    bool creatable = false;
    QString refusal;
    QString owner;
};

// Every registration made through these helpers so far, in order.
std::vector<Record> records();
// The library whose registrations follow; recorded with each of them.
void setOwner(const QString& owner);
void record(Record entry);

template<class T> void creatable(const char* uri, const char* name)
{
    qmlRegisterType<T>(uri, 1, 0, name);
    record({ QStringLiteral("%1/%2").arg(QLatin1String(uri), QLatin1String(name)),
        QLatin1String(T::staticMetaObject.className()), QStringLiteral("type"), true, QString(), QString() });
}

template<class T> void uncreatable(const char* uri, const char* name, const QString& refusal)
{
    qmlRegisterUncreatableType<T>(uri, 1, 0, name, refusal);
    record({ QStringLiteral("%1/%2").arg(QLatin1String(uri), QLatin1String(name)),
        QLatin1String(T::staticMetaObject.className()), QStringLiteral("type"), false, refusal, QString() });
}

// A namespace or gadget whose only use in QML is its enumerations.
inline void enumerations(
    const QMetaObject& meta, const char* uri, const char* name, const QString& refusal, const char* kind)
{
    qmlRegisterUncreatableMetaObject(meta, uri, 1, 0, name, refusal);
    record({ QStringLiteral("%1/%2").arg(QLatin1String(uri), QLatin1String(name)), QLatin1String(meta.className()),
        QLatin1String(kind), false, refusal, QString() });
}

template<class T> int metaType(const char* name, const char* kind, const char* type)
{
    const int id = qRegisterMetaType<T>(name);
    record({ QLatin1String(name), QLatin1String(type), QLatin1String(kind), false, QString(), QString() });
    return id;
}

} // namespace qmlregistration

// The type (last, as it may hold commas) is recorded as written here, so the table names types
// as the code does.
#define VANTOR_QML_META_TYPE(NAME, KIND, ...) ::qmlregistration::metaType<__VA_ARGS__>(NAME, KIND, #__VA_ARGS__)
