#include "TablesTestSupport.h"

#include "Librarian/Crate_1_8_1.h"
#include "Librarian/CraylistsMappingClass.h"
#include "Librarian/Identifier.h"
#include "Librarian/ListNotification.h"
#include "Librarian/TrackColumnValues.h"

#include "vyx/Notifier.h"

#include <unordered_set>

using namespace librarian;
using namespace librarian::tablestest;

namespace {

SqlValue blank()
{
    return SqlValue(boost::blank());
}

// The track row registers its columns when it is made; these tests register the ones they use the
// same way.
void registerTrackColumns()
{
    auto id = [](int n) { return static_cast<SchemaDataColumnID>(n); };
    SchemaData::registerAutoincrementPrimaryKey(id(75), "Track", "id", {}, "PRIMARY KEY", true);
    SchemaData::registerColumn(id(78), "Track", "bpm");
    SchemaData::registerColumn(id(80), "Track", "path", true, { "C_path" });
    SchemaData::registerColumn(id(82), "Track", "bitrate");
    SchemaData::registerColumn(id(83), "Track", "bpmAnalyzed");
    SchemaData::registerColumnWithDefault(id(91), "Track", "isBeatGridLocked", SqlValue(false), {}, true);
    SchemaData::registerColumn(id(94), "Track", "title");
    SchemaData::registerColumn(id(131), "PerformanceData", "loops");
}

using ColumnValuesTest = TablesFixture;

} // namespace

TEST_F(ColumnValuesTest, TrackColumnsFollowTheirWrappers)
{
    registerTrackColumns();
    TrackColumns::Title title;
    EXPECT_TRUE(title.isSearchable());
    EXPECT_EQ(title.setFromSqlValue(SqlValue(std::string())), Success);
    EXPECT_TRUE(title.isNull());
    EXPECT_TRUE(isNull(title.getSqlValue()));
    EXPECT_EQ(title.toString(), "");
    Crate_1_8_1::TitleValue plainText;
    EXPECT_EQ(plainText.setFromSqlValue(SqlValue(std::string())), Success);
    EXPECT_FALSE(plainText.isNull());

    TrackColumns::Bitrate bitrate;
    EXPECT_EQ(bitrate.setFromSqlValue(SqlValue(320)), Success);
    EXPECT_EQ(bitrate.setFromSqlValue(blank()), Success);
    EXPECT_TRUE(bitrate.isNull());
    EXPECT_EQ(bitrate.toString(), "0");
    EXPECT_FALSE(bitrate.isSearchable());

    Crate_1_8_1::PathValue plain;
    ASSERT_EQ(plain.setFromSqlValue(SqlValue(std::string("x;"))), Success);
    EXPECT_EQ(plain.setFromSqlValue(blank()), NullValue);
    EXPECT_EQ(plain.getValue(), "x;");

    TrackColumns::Bpm bpm;
    ASSERT_EQ(bpm.setFromSqlValue(SqlValue(128)), Success);
    EXPECT_EQ(bpm.setFromSqlValue(SqlValue(128LL)), TypeMismatch);
    EXPECT_EQ(bpm.getValue(), 0);
    EXPECT_FALSE(bpm.isChanged());

    PerformanceDataColumns::Loops loops;
    ASSERT_EQ(loops.setFromSqlValue(SqlValue(Blob { 1, 2 })), Success);
    EXPECT_EQ(loops.toString(), "");
    EXPECT_EQ(loops.setFromSqlValue(SqlValue(Blob {})), Success);
    EXPECT_FALSE(loops.isNull());

    EXPECT_EQ(TrackColumns::BpmAnalyzed().getValueType(), ValueType::Double);
    EXPECT_EQ(TrackColumns::IsBeatGridLocked().getValueType(), ValueType::Bool);
    EXPECT_EQ(loops.getValueType(), ValueType::Blob);
    EXPECT_EQ(TrackColumns::IsBeatGridLocked().getDefaultValueAsString(), "0");
    EXPECT_EQ(TrackColumns::Path().getUniqueConstraintNames(), std::vector<std::string> { "C_path" });
    EXPECT_TRUE(TrackColumns::AlbumArtId().isForeignKey());
    TrackColumns::BpmAnalyzed analyzed;
    ASSERT_EQ(analyzed.setFromSqlValue(SqlValue(127.9876543)), Success);
    EXPECT_EQ(analyzed.toString(), "127.988");

    // The highest stored key, 0 for an empty table.
    auto c = open(database());
    exec(*c, "CREATE TABLE Track ( id INTEGER PRIMARY KEY AUTOINCREMENT, bpm INTEGER)");
    TrackColumns::Id key;
    SqlValue max = blank();
    EXPECT_EQ(key.selectMax(*c, max), Success);
    EXPECT_TRUE(max == SqlValue(0LL));
    exec(*c, "INSERT INTO Track (id) VALUES (41)");
    EXPECT_EQ(key.selectMax(*c, max), Success);
    EXPECT_TRUE(max == SqlValue(41LL));
}

TEST_F(ColumnValuesTest, PlaylistColumns)
{
    CraylistsMappingClass row;
    for (ValueBase* v :
        std::vector<ValueBase*> { &row.title(), &row.parentListId(), &row.nextListId(), &row.lastEditTime() })
        EXPECT_TRUE(isNull(v->getSqlValue())) << v->getColumnName();
    EXPECT_TRUE(row.isPersisted().getSqlValue() == SqlValue(false));
    EXPECT_TRUE(row.isExplicitlyExported().getSqlValue() == SqlValue(false));
    EXPECT_TRUE(row.id().usesAutoincrement());
    EXPECT_TRUE(row.id().isNull());

    EXPECT_EQ(row.title().setFromSqlValue(SqlValue(std::string())), Success);
    EXPECT_TRUE(row.title().isNull());
    EXPECT_EQ(row.title().setFromSqlValue(SqlValue(5LL)), TypeMismatch);
    EXPECT_TRUE(row.title().isNull());
    EXPECT_EQ(row.title().toString(), "");

    EXPECT_EQ(row.isPersisted().setFromSqlValue(blank()), Success);
    EXPECT_TRUE(row.isPersisted().isNull());
    EXPECT_EQ(row.isPersisted().setFromSqlValue(SqlValue(1)), TypeMismatch);
    EXPECT_FALSE(row.isPersisted().isNull());
    EXPECT_FALSE(row.isPersisted().getValue());

    ASSERT_EQ(row.id().setFromSqlValue(SqlValue(8LL)), Success);
    EXPECT_FALSE(row.id().usesAutoincrement());
    EXPECT_FALSE(row.id().isNull());
    EXPECT_EQ(row.id().setFromSqlValue(blank()), NullValue);
    EXPECT_EQ(row.id().getValue(), 8);
    EXPECT_TRUE(row.id().usesAutoincrement());
    EXPECT_TRUE(row.id().isNull());

    CraylistEntitiesMappingClass entity;
    struct Case
    {
        ValueBase* value;
        ValueType type;
    };
    const Case types[] = { { &row.id(), ValueType::LongLong }, { &row.title(), ValueType::String },
        { &row.parentListId(), ValueType::LongLong }, { &row.isPersisted(), ValueType::Bool },
        { &row.nextListId(), ValueType::LongLong }, { &row.lastEditTime(), ValueType::String },
        { &row.isExplicitlyExported(), ValueType::Bool }, { &entity.listId(), ValueType::LongLong },
        { &entity.databaseUuid(), ValueType::String }, { &entity.membershipReference(), ValueType::LongLong } };
    for (const Case& k : types)
        EXPECT_EQ(k.value->getValueType(), k.type) << k.value->getColumnName();

    EXPECT_EQ(entity.listId().getConstraintClause(),
        "FOREIGN KEY ( [listId] ) REFERENCES Playlist ( [id] )  ON DELETE CASCADE");
    EXPECT_EQ(entity.listId().getReferencedTableName(), "Playlist");
    EXPECT_FALSE(entity.listId().isIndexed());
    EXPECT_EQ(entity.trackId().getConstraintClause(), "");
    EXPECT_EQ(row.id().getConstraintClause(), "PRIMARY KEY AUTOINCREMENT");
    EXPECT_EQ(entity.id().getConstraintClause(), "PRIMARY KEY AUTOINCREMENT");
    EXPECT_FALSE(row.id().isIndexed());
    EXPECT_EQ(row.parentListId().getUniqueConstraintNames(),
        (std::vector<std::string> { "C_NAME_UNIQUE_FOR_PARENT", "C_NEXT_LIST_ID_UNIQUE_FOR_PARENT" }));
    EXPECT_TRUE(entity.nextEntityId().getUniqueConstraintNames().empty());
    EXPECT_EQ(row.isExplicitlyExported().getDefaultValueAsString(), "0");
    EXPECT_EQ(row.title().getDefaultValueAsString(), "");
    EXPECT_EQ(row.id().getColumnKey().second, 0);
    EXPECT_NE(row.id().getColumnKey(), entity.id().getColumnKey());

    auto db = database();
    row.setDatabase(db);
    EXPECT_EQ(row.getDatabase(), db);
}

namespace {
struct Observer
{
    void added(const ListNotification::Added&)
    {
        ++calls;
        if (onCall)
            onCall();
    }
    int calls = 0;
    std::function<void()> onCall;
};
} // namespace

TEST_F(ColumnValuesTest, ListAddedNotificationReachesLivingObservers)
{
    vyx::Notifier notifier;
    notifier.notify(ListNotification::Added {});

    auto alive = std::make_shared<Observer>();
    auto dying = std::make_shared<Observer>();
    auto late = std::make_shared<Observer>();
    notifier.addHandler<ListNotification::Added>(std::weak_ptr<Observer>(alive), &Observer::added);
    notifier.addHandler<ListNotification::Added>(std::weak_ptr<Observer>(dying), &Observer::added);
    alive->onCall = [&] {
        notifier.addHandler<ListNotification::Added>(std::weak_ptr<Observer>(late), &Observer::added);
        alive->onCall = nullptr;
    };
    dying.reset();
    notifier.notify(ListNotification::Added {});
    EXPECT_EQ(alive->calls, 1);
    EXPECT_EQ(late->calls, 0);
    notifier.notify(ListNotification::Added {});
    EXPECT_EQ(alive->calls, 2);
    EXPECT_EQ(late->calls, 1);
}

namespace {
// Counts the frees of what it allocated: the control block of a std::allocate_shared object goes
// only when no weak pointer to it is left anywhere.
template<class T> struct CountingAllocator
{
    using value_type = T;
    explicit CountingAllocator(int* frees)
        : frees(frees)
    { }
    template<class U>
    CountingAllocator(const CountingAllocator<U>& other)
        : frees(other.frees)
    { }
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n)
    {
        ++*frees;
        std::allocator<T>().deallocate(p, n);
    }
    template<class U> bool operator==(const CountingAllocator<U>& other) const { return frees == other.frees; }
    template<class U> bool operator!=(const CountingAllocator<U>& other) const { return frees != other.frees; }
    int* frees;
};
} // namespace

TEST_F(ColumnValuesTest, ADeadObserverLeavesTheHandlerTableAtTheNextNotification)
{
    vyx::Notifier notifier;
    int frees = 0;
    auto observer = std::allocate_shared<Observer>(CountingAllocator<Observer>(&frees));
    notifier.addHandler<ListNotification::Added>(std::weak_ptr<Observer>(observer), &Observer::added);
    observer.reset();
    EXPECT_EQ(frees, 0) << "the handler table still holds the observer's weak pointer";
    notifier.notify(ListNotification::Added {});
    EXPECT_EQ(frees, 1) << "the dead observer's handler left the table";
}

TEST_F(ColumnValuesTest, TrackIdentifiersCompareByIdAndExactUuid)
{
    class Track;
    using TrackId = Identifier<Track>;
    const std::string uuid = "0f1e2d3c-4b5a-4978-8a9b-0c1d2e3f4a5b";
    const TrackId a(Id<Track>(5), Uuid(uuid));
    EXPECT_TRUE(a == TrackId(Id<Track>(5), Uuid(uuid)));
    EXPECT_FALSE(a == TrackId(Id<Track>(5), Uuid("0F1E2D3C-4B5A-4978-8A9B-0C1D2E3F4A5B")));
    EXPECT_FALSE(a == TrackId(Id<Track>(6), Uuid(uuid)));
    std::unordered_set<TrackId> set = { a, TrackId(Id<Track>(5), Uuid(uuid)), TrackId(Id<Track>(6), Uuid(uuid)) };
    EXPECT_EQ(set.size(), 2u);
}
