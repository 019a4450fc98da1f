// Module "Quorin" and the named meta-types: what patchQuick registers is held to the table in
// data/quorin-types.tsv, through Qt's registry and a real QML engine; owners whose library is not
// in patchQuick's table yet are printed as pending.
#include "Quorin/QmlTypes.h"
#include "Quorin/QmlEnums.h"

#include <StateMapQml/QmlRegistration.h>
#include <TestSupport/QmlRegistry.h>
#include <vyx/QuitReasonWriter.h>

#include <QCoreApplication>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>
#include <map>
#include <mutex>
#include <set>

namespace {

using Row = qmlregistration::Record;

void registerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { patchQuick(); });
}

std::vector<Row> table()
{
    QFile file(QStringLiteral("data/quorin-types.tsv"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << "run from the tests folder";
    QTextStream in(&file);
    in.setCodec("UTF-8");
    std::vector<Row> rows;
    bool header = true;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.isEmpty()) {
            continue;
        }
        if (header) {
            header = false;
            continue;
        }
        const QStringList f = line.split('\t');
        EXPECT_EQ(f.size(), 6) << line.toStdString();
        if (f.size() == 6) {
            rows.push_back({ f[0], f[1], f[2], f[3] == QLatin1String("yes"), f[4], f[5] });
        }
    }
    return rows;
}

std::string describe(const Row& r)
{
    return QStringList { r.name, r.type, r.kind, r.creatable ? "yes" : "no", r.refusal, r.owner }
        .join(" | ")
        .toStdString();
}

bool same(const Row& a, const Row& b)
{
    return a.name == b.name && a.type == b.type && a.kind == b.kind && a.creatable == b.creatable
        && a.refusal == b.refusal && a.owner == b.owner;
}

std::set<QString> ownersInPatchQuick()
{
    std::set<QString> owners;
    for (const QmlTypeOwner& owner : qmlTypeOwners()) {
        owners.insert(QLatin1String(owner.library));
    }
    return owners;
}

std::vector<Row> recordedByPatchQuick()
{
    std::vector<Row> rows;
    for (const Row& r : qmlregistration::records()) {
        // The property tree's module is held to its own table by its library's tests.
        if (r.owner != QLatin1String("StateMap")) {
            rows.push_back(r);
        }
    }
    return rows;
}

QString loadError(QQmlEngine& engine, const QByteArray& body, const char* version = "1.0")
{
    return testsupport::qmlLoadError(engine, QByteArray("import QtQuick 2.15\nimport Quorin ") + version + "\n" + body);
}

TEST(QuorinTypes, RecordedRegistrationsAreExactlyTheTablesRowsOfEachOwnerInPatchQuick)
{
    registerOnce();
    const std::vector<Row> rows = table();
    const std::vector<Row> recorded = recordedByPatchQuick();
    const std::set<QString> present = ownersInPatchQuick();

    std::map<QString, const Row*> byName;
    for (const Row& r : rows) {
        EXPECT_TRUE(byName.emplace(r.name, &r).second) << "twice in the table: " << r.name.toStdString();
    }
    std::set<QString> seen;
    for (const Row& r : recorded) {
        EXPECT_TRUE(seen.insert(r.name).second) << "registered twice: " << r.name.toStdString();
        const auto found = byName.find(r.name);
        if (found == byName.end()) {
            ADD_FAILURE() << "not in the table: " << describe(r);
            continue;
        }
        EXPECT_TRUE(same(r, *found->second))
            << "registered " << describe(r) << "\n  table " << describe(*found->second);
    }
    std::map<QString, int> pending;
    for (const Row& r : rows) {
        if (present.count(r.owner)) {
            EXPECT_TRUE(seen.count(r.name)) << "not registered: " << describe(r);
        } else {
            ++pending[r.owner];
        }
    }
    std::cout << "patchQuick registers for:";
    for (const QString& owner : present) {
        std::cout << ' ' << owner.toStdString();
    }
    std::cout << "\npending owners (rows):";
    for (const auto& [owner, count] : pending) {
        std::cout << ' ' << owner.toStdString() << " (" << count << ')';
    }
    std::cout << '\n';
}

TEST(QuorinTypes, QtsRegistryAndAnEngineAgreeWithTheRecord)
{
    registerOnce();
    std::map<QString, Row> elements;
    for (const Row& r : recordedByPatchQuick()) {
        if (r.name.startsWith(QLatin1String("Quorin/"))) {
            elements[r.name.mid(7)] = r;
        }
    }
    const auto registered = testsupport::registeredQmlTypes("Quorin");
    EXPECT_EQ(registered.size(), elements.size());
    QQmlEngine engine;
    for (const auto& [name, type] : registered) {
        SCOPED_TRACE(name.toStdString());
        const auto found = elements.find(name);
        ASSERT_NE(found, elements.end()) << "registered without the helpers";
        EXPECT_EQ(type.className, found->second.type);
        EXPECT_EQ(type.creatable, found->second.creatable);
        EXPECT_EQ(type.majorVersion, 1);
        EXPECT_EQ(type.minorVersion, 0);
        if (!type.creatable) {
            const QString error = loadError(engine, name.toUtf8() + " {}\n");
            EXPECT_FALSE(error.isEmpty());
            EXPECT_TRUE(error.contains(found->second.refusal)) << error.toStdString();
        }
    }
    for (const char* version : { "1.1", "2.0" }) {
        EXPECT_FALSE(loadError(engine, "Item {}\n", version).isEmpty()) << version;
    }
}

TEST(QuorinTypes, EnumeratorsReadInQml)
{
    registerOnce();
    const std::pair<const char*, int> cases[] = {
        { "QuitReasons.Poweroff", 0 },
        { "QuitReasons.AnalyticsChange", 8 },
        { "StreamingTrackFlags.BlocksRecording", 32 },
        { "DJFxType.None", -1 },
        { "DJFxType.Size", 13 },
        { "DeviceModelRoles.ShortName", 257 },
        { "DeviceModelRoles.IsDemoDevice", 284 },
        { "DeviceModelRoles.Last", 285 },
        { "InsertListOptions.After", 2 },
        { "RemoteDeckPickerContext.KeySync", 2 },
        { "SpecialTrackFlags.ShowTrackNumber", 2 },
        { "SpecialCategoryFlags.Fetching", 1 },
        { "TrackLoadSource.Manual", 4 },
        { "SweepEffect.NoiseSweep", 5 },
    };
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport Quorin 1.0\nQtObject {}\n", QUrl("enums.qml"));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    for (const auto& [expression, value] : cases) {
        QQmlExpression read(qmlContext(root.get()), root.get(), QLatin1String(expression));
        const QVariant result = read.evaluate();
        EXPECT_FALSE(read.hasError()) << expression << ": " << read.error().toString().toStdString();
        EXPECT_EQ(result.toInt(), value) << expression;
    }
}

class Receiver : public QObject
{
    Q_OBJECT
public:
    size_t size = 0;
    Q_INVOKABLE void takeSize(size_t value) { size = value; }
};

TEST(QuorinTypes, NamedMetaTypesAliasAndCarryTheirValues)
{
    registerOnce();
    const std::pair<const char*, int> aliases[] = {
        { "int64_t", QMetaType::LongLong },
        { "uint32_t", QMetaType::UInt },
        { "size_t", qMetaTypeId<std::size_t>() },
        { "QMap<QString,QVariant>", QMetaType::QVariantMap },
        { "ItemDataMap", qMetaTypeId<QMap<int, QVariant>>() },
        { "QuitReasons", qMetaTypeId<QuitReasons::Reason>() },
        { "QuitReasons::Reason", qMetaTypeId<QuitReasons::Reason>() },
    };
    for (const auto& [name, id] : aliases) {
        EXPECT_EQ(QMetaType::type(name), id) << name;
    }

    // A size crossing threads keeps all its bits.
    Receiver receiver;
    const size_t big = (size_t(1) << 40) + 7;
    ASSERT_TRUE(QMetaObject::invokeMethod(&receiver, "takeSize", Qt::QueuedConnection, Q_ARG(size_t, big)));
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.size, big);

    const QVariant bytes = QVariant::fromValue(QVector<unsigned char> { 1, 2, 250 });
    ASSERT_TRUE(bytes.canConvert<QVariantList>());
    EXPECT_EQ(bytes.value<QVariantList>().size(), 3);
    const QVariant items = QVariant::fromValue(QMap<int, QVariant> { { 1, "a" }, { 7, "b" } });
    ASSERT_TRUE(items.canConvert<QVariantHash>());
    const QAssociativeIterable iterable = items.value<QAssociativeIterable>();
    EXPECT_EQ(iterable.value(7).toString(), QStringLiteral("b"));
}

// QML walks byte vectors as arrays. Qt 5.15's engine keeps an int-keyed map variant opaque
// (only the text-keyed variant map becomes a script object), so item data maps are walked in C++.
TEST(QuorinTypes, ByteVectorsAreWalkedFromQml)
{
    registerOnce();
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("bytes", QVariant::fromValue(QVector<unsigned char> { 1, 2, 250 }));
    QQmlExpression walk(engine.rootContext(), nullptr,
        "(function() { var sum = 0; for (var i = 0; i < bytes.length; ++i) sum += bytes[i]; return sum })()");
    const QVariant result = walk.evaluate();
    EXPECT_FALSE(walk.hasError()) << walk.error().toString().toStdString();
    EXPECT_EQ(result.toInt(), 253);
}

TEST(QuorinTypes, SortOrderSurvivesTheSettingsFile)
{
    registerOnce();
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("Collection/sortOrder", QVariant::fromValue(Qt::DescendingOrder));
    }
    QSettings settings(path, QSettings::IniFormat);
    const QVariant read = settings.value("Collection/sortOrder");
    EXPECT_EQ(read.userType(), qMetaTypeId<Qt::SortOrder>());
    EXPECT_EQ(read.value<Qt::SortOrder>(), Qt::DescendingOrder);
}

} // namespace

#include "QmlTypesTest.moc"
