#include "LibrarianTestSupport.h"

#include "Librarian/Exception.h"
#include "Librarian/MappingClass.h"
#include "Librarian/UniqueConnection.h"
#include "Librarian/Value.h"

#include <algorithm>
#include <mutex>
#include <sqlite3.h>

using namespace librarian;
using namespace librarian::test;

namespace {

enum class RowColumn : int
{
    Id,
    Title,
    Count,
    Big,
    Rating,
    Flag,
    Art,
    Plain,
    Added
};
using RowSchema = SchemaBase<RowColumn>;

// A row with a column of every stored type.
class Row : public MappingClass<Row>
{
public:
    static inline const std::string kTableName = "Row";

    Row()
    {
        RowSchema::registerAutoincrementPrimaryKey(RowColumn::Id, kTableName, "id", {}, "PRIMARY KEY", false);
        RowSchema::registerColumn(RowColumn::Title, kTableName, "title", true, { "C_TITLE_COUNT" });
        RowSchema::registerColumn(RowColumn::Count, kTableName, "count", false, { "C_TITLE_COUNT" });
        RowSchema::registerColumn(RowColumn::Big, kTableName, "big");
        RowSchema::registerColumn(RowColumn::Rating, kTableName, "rating");
        RowSchema::registerColumnWithDefault(RowColumn::Flag, kTableName, "flag", SqlValue(true), {}, true);
        RowSchema::registerColumn(RowColumn::Art, kTableName, "art");
        RowSchema::registerColumn(RowColumn::Plain, kTableName, "plain");
        RowSchema::registerFlaggedColumn(RowColumn::Added, kTableName, "added", DateTimeColumn);
        static std::once_flag once;
        std::call_once(once, [this] {
            _offsets = { offsetOfMember(*this, id), offsetOfMember(*this, title), offsetOfMember(*this, count),
                offsetOfMember(*this, big), offsetOfMember(*this, rating), offsetOfMember(*this, flag),
                offsetOfMember(*this, art), offsetOfMember(*this, plain), offsetOfMember(*this, added) };
        });
    }
    const std::string& getTableName() const override { return kTableName; }

    ValuePrimaryKey<long long, RowSchema, RowColumn::Id> id;
    ValueNullable<std::string, RowSchema, RowColumn::Title> title;
    SearchableValue<ValueNullable<int, RowSchema, RowColumn::Count>> count;
    ValueNullable<long long, RowSchema, RowColumn::Big> big;
    ValueNullable<double, RowSchema, RowColumn::Rating> rating;
    ValueNullable<bool, RowSchema, RowColumn::Flag> flag { false };
    ValueNullable<Blob, RowSchema, RowColumn::Art> art;
    Value<std::string, RowSchema, RowColumn::Plain> plain;
    ValueNullable<long long, RowSchema, RowColumn::Added> added;
};

enum class PairColumn : int
{
    Id,
    Kind,
    Name
};
using PairSchema = SchemaBase<PairColumn>;

// Two key columns: the library numbers new rows itself.
class PairRow : public MappingClass<PairRow>
{
public:
    static inline const std::string kTableName = "PairRow";
    PairRow()
    {
        PairSchema::registerAutoincrementPrimaryKey(PairColumn::Id, kTableName, "id", {}, "PRIMARY KEY", false);
        PairSchema::registerAutoincrementPrimaryKey(PairColumn::Kind, kTableName, "kind", {}, "PRIMARY KEY", false);
        PairSchema::registerColumn(PairColumn::Name, kTableName, "name");
        static std::once_flag once;
        std::call_once(once, [this] {
            _offsets = { offsetOfMember(*this, id), offsetOfMember(*this, kind), offsetOfMember(*this, name) };
        });
    }
    const std::string& getTableName() const override { return kTableName; }

    ValuePrimaryKey<long long, PairSchema, PairColumn::Id> id;
    ValuePrimaryKey<int, PairSchema, PairColumn::Kind> kind;
    Value<std::string, PairSchema, PairColumn::Name> name;
};

enum class LinkColumn : int
{
    Track,
    Note,
    ListId,
    ListKind
};
using LinkSchema = SchemaBase<LinkColumn>;
class Track;
class List;

// A key that is also a foreign key: never numbered by anyone.
class LinkRow : public MappingClass<LinkRow>
{
public:
    static inline const std::string kTableName = "LinkRow";
    LinkRow()
    {
        LinkSchema::registerForeignKey(LinkColumn::Track, kTableName, "trackId", "Row", "id",
            EForeignKeyAction::Cascade, EForeignKeyAction::None, false);
        LinkSchema::registerColumn(LinkColumn::Note, kTableName, "note");
        LinkSchema::registerForeignKeyTuple(LinkColumn::ListId, kTableName, "listId", "PairRow", "id",
            EForeignKeyAction::Cascade, EForeignKeyAction::None, { { "listKind", "kind" } });
        LinkSchema::registerForeignKeyTuple(LinkColumn::ListKind, kTableName, "listKind", "PairRow", "kind",
            EForeignKeyAction::Cascade, EForeignKeyAction::None, {});
        static std::once_flag once;
        std::call_once(once, [this] {
            _offsets = { offsetOfMember(*this, trackId), offsetOfMember(*this, note), offsetOfMember(*this, listId),
                offsetOfMember(*this, listKind) };
        });
    }
    const std::string& getTableName() const override { return kTableName; }

    ValuePrimaryKeyForeignKey<long long, Track, LinkSchema, LinkColumn::Track> trackId;
    ValueNullable<std::string, LinkSchema, LinkColumn::Note> note;
    ValueForeignKeyTuple<long long, List, LinkSchema, LinkColumn::ListId> listId;
    ValueForeignKeyTuple<int, List, LinkSchema, LinkColumn::ListKind> listKind;
};

enum class QuadColumn : int
{
    Id,
    A,
    B,
    C
};
using QuadSchema = SchemaBase<QuadColumn>;

// Four columns: 800 bound values make chunks of 200 rows.
class QuadRow : public MappingClass<QuadRow>
{
public:
    static inline const std::string kTableName = "QuadRow";
    QuadRow()
    {
        static std::once_flag once;
        std::call_once(once, [this] {
            QuadSchema::registerAutoincrementPrimaryKey(QuadColumn::Id, kTableName, "id", {}, "PRIMARY KEY", false);
            QuadSchema::registerColumn(QuadColumn::A, kTableName, "a");
            QuadSchema::registerColumn(QuadColumn::B, kTableName, "b");
            QuadSchema::registerColumn(QuadColumn::C, kTableName, "c");
            _offsets = { offsetOfMember(*this, id), offsetOfMember(*this, a), offsetOfMember(*this, b),
                offsetOfMember(*this, c) };
        });
    }
    const std::string& getTableName() const override { return kTableName; }

    ValuePrimaryKey<long long, QuadSchema, QuadColumn::Id> id;
    ValueNullable<std::string, QuadSchema, QuadColumn::A> a;
    ValueNullable<long long, QuadSchema, QuadColumn::B> b;
    ValueNullable<double, QuadSchema, QuadColumn::C> c;
};

std::string text(const SqlValue& v)
{
    const std::string* s = boost::get<std::string>(&v);
    return s ? *s : std::string("<not text>");
}

// The number of rows of every INSERT run on a connection (bound values / columns).
struct InsertTrace
{
    explicit InsertTrace(sqlite3* handle, size_t columns)
        : handle(handle)
        , columns(columns)
    {
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &InsertTrace::traced, this);
    }
    ~InsertTrace() { sqlite3_trace_v2(handle, 0, nullptr, nullptr); }
    static int traced(unsigned, void* context, void* statement, void*)
    {
        auto* self = static_cast<InsertTrace*>(context);
        const std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql.rfind("INSERT", 0) == 0)
            self->rows.push_back(static_cast<size_t>(std::count(sql.begin(), sql.end(), '?')) / self->columns);
        return 0;
    }
    sqlite3* handle;
    size_t columns;
    std::vector<size_t> rows;
};

} // namespace

TEST(ColumnValueTest, NullableChangedAndKeyStates)
{
    ValueNullable<long long, RowSchema, RowColumn::Big> v;
    EXPECT_TRUE(v.isNull());
    EXPECT_FALSE(v.isChanged());
    EXPECT_TRUE(isNull(v.getSqlValue()));
    v.setValue(5);
    EXPECT_FALSE(v.isNull());
    EXPECT_TRUE(v.isChanged());
    EXPECT_TRUE(v.getSqlValue() == SqlValue(5LL));
    v.resetChanged();
    v.setValue(5);
    EXPECT_FALSE(v.isChanged());
    v.setValue(9);
    v.resetChanged();
    EXPECT_EQ(v.setFromSqlValue(SqlValue(boost::blank())), Success);
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(v.getValue(), 0);
    EXPECT_FALSE(v.isChanged());
    EXPECT_EQ(v.setFromSqlValue(SqlValue(5)), TypeMismatch);
    EXPECT_FALSE(v.isNull());
    EXPECT_EQ(v.getValue(), 0);

    ValueNullable<std::string, RowSchema, RowColumn::Title> text;
    EXPECT_EQ(text.setFromSqlValue(SqlValue(std::string())), Success);
    EXPECT_TRUE(text.isNull());
    text.setValue("");
    EXPECT_TRUE(text.isNull());
    EXPECT_TRUE(text.isChanged());
    ValueNullableBase<std::string, RowSchema, RowColumn::Title> base;
    EXPECT_EQ(base.setFromSqlValue(SqlValue(std::string())), Success);
    EXPECT_FALSE(base.isNull());

    ValuePrimaryKey<long long, RowSchema, RowColumn::Id> key;
    EXPECT_TRUE(key.isPrimaryKey());
    EXPECT_TRUE(key.isNull());
    EXPECT_TRUE(key.usesAutoincrement());
    EXPECT_TRUE(key.isAutoincrement());
    EXPECT_TRUE(key.getSqlValue() == SqlValue(0LL));
    EXPECT_EQ(key.setFromSqlValue(SqlValue(7LL)), Success);
    EXPECT_FALSE(key.isNull());
    EXPECT_FALSE(key.isAutoincrement());
    EXPECT_EQ(key.setFromSqlValue(SqlValue(boost::blank())), NullValue);
    EXPECT_TRUE(key.isNull());
    EXPECT_TRUE(key.isAutoincrement());
    EXPECT_EQ(key.getValue(), 7);
    EXPECT_EQ(key.setFromSqlValue(SqlValue(std::string("7"))), TypeMismatch);
    EXPECT_EQ(key.getValue(), 0);
    EXPECT_FALSE(key.isAutoincrement());

    Value<std::string, RowSchema, RowColumn::Plain> plain;
    plain.setValue("x");
    EXPECT_EQ(plain.setFromSqlValue(SqlValue(boost::blank())), NullValue);
    EXPECT_EQ(plain.getValue(), "x");

    LinkRow link;
    EXPECT_TRUE(link.trackId.isPrimaryKey());
    EXPECT_TRUE(link.trackId.isForeignKey());
    EXPECT_TRUE(link.trackId.isNullable());
    EXPECT_FALSE(link.trackId.isAutoincrement());
    EXPECT_TRUE(link.listId.isForeignKeyTuple());
    Row row;
    EXPECT_TRUE(row.flag.isNumeric());
    EXPECT_TRUE(row.rating.isNumeric());
    EXPECT_FALSE(row.title.isNumeric());
    EXPECT_FALSE(row.art.isNumeric());
    EXPECT_TRUE(row.count.isSearchable());
    EXPECT_EQ(row.added.getValueType(), ValueType::DateTime);
    EXPECT_EQ(row.art.getValueType(), ValueType::Blob);
    Row other;
    EXPECT_TRUE(row.title.getColumnKey() == other.title.getColumnKey());
    EXPECT_FALSE(row.title.getColumnKey() == PairRow().kind.getColumnKey());
}

TEST(ColumnValueTest, ToStringTable)
{
    ValueNullable<double, RowSchema, RowColumn::Rating> d;
    const std::vector<std::pair<double, std::string>> doubles
        = { { 0.1, "0.1" }, { 100.0, "100" }, { 10000000.0, "1e+07" }, { 0.0001, "0.0001" }, { 0.00001, "1e-05" } };
    for (const auto& [value, text] : doubles) {
        d.setValue(value);
        EXPECT_EQ(d.toString(), text);
    }
    ValueNullable<bool, RowSchema, RowColumn::Flag> b;
    b.setValue(true);
    EXPECT_EQ(b.toString(), "1");
    ValueNullable<int, RowSchema, RowColumn::Count> i;
    i.setValue(-42);
    EXPECT_EQ(i.toString(), "-42");
    ValueNullable<Blob, RowSchema, RowColumn::Art> blob;
    blob.setValue({ 65, 66 });
    EXPECT_EQ(blob.toString(), "");
}

TEST(SchemaRegistryTest, DescriptionsAndClauses)
{
    enum class Id : int
    {
        A,
        B,
        C,
        D,
        E,
        F,
        G
    };
    using S = SchemaBase<Id>;
    S::registerColumn(Id::A, "T1", "a");
    S::registerColumn(Id::A, "T2", "other");
    EXPECT_EQ(S::lookup(Id::A).tableName, "T1");
    S::registerAutoincrementPrimaryKey(Id::B, "T1", "id", {}, "PRIMARY KEY", true);
    EXPECT_EQ(S::lookup(Id::B).constraintClause, "PRIMARY KEY AUTOINCREMENT");
    EXPECT_TRUE(S::lookup(Id::B).indexed);
    S::registerForeignKey(Id::C, "T1", "c", "R", "id", EForeignKeyAction::None, EForeignKeyAction::None, true);
    EXPECT_EQ(S::lookup(Id::C).constraintClause, "FOREIGN KEY ( [c] ) REFERENCES R ( [id] ) ");
    S::registerForeignKey(Id::D, "T1", "d", "R", "id", EForeignKeyAction::Cascade, EForeignKeyAction::SetNull, true);
    EXPECT_EQ(S::lookup(Id::D).constraintClause,
        "FOREIGN KEY ( [d] ) REFERENCES R ( [id] )  ON DELETE CASCADE ON UPDATE SET NULL");
    S::registerForeignKeyTuple(Id::E, "T1", "e", "R", "id", EForeignKeyAction::None, EForeignKeyAction::Restrict,
        { { "e2", "k2" }, { "e3", "k3" } });
    EXPECT_EQ(S::lookup(Id::E).constraintClause,
        "FOREIGN KEY ( [e], [e2], [e3] ) REFERENCES R ( [id], [k2], [k3] )  ON UPDATE RESTRICT");
    S::registerFlaggedColumn(Id::F, "T1", "f", 8);
    EXPECT_TRUE(S::lookup(Id::F).exactMatch);
    EXPECT_FALSE(S::lookup(Id::F).isDate);
    S::registerColumnWithDefault(Id::G, "T1", "g", SqlValue(-1LL), {}, false);
    EXPECT_FALSE(S::lookup(Id::G).hasDefault);
    EXPECT_FALSE(S::isRegistered(static_cast<Id>(99)));
    EXPECT_EQ(S::lookup(static_cast<Id>(99)).tableName, "");
    EXPECT_TRUE(S::isRegistered(static_cast<Id>(99)));
}

class MappingTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        db = database("m.db");
        connection = db->getConnection();
        Row row;
        ASSERT_EQ(connection->createTableWithColumnsAndIndexes(Row::kTableName, row.columnValues()), Success);
        PairRow pair;
        ASSERT_EQ(connection->createTableWithColumnsAndIndexes(PairRow::kTableName, pair.columnValues()), Success);
    }

    std::shared_ptr<TestDatabase> db;
    std::shared_ptr<DatabaseConnectionInterface> connection;
};

TEST_F(MappingTest, TableDefinitionsFromColumnDescriptions)
{
    Row row;
    const std::string sql = connection->getCreateTableSchemaQuery("Row", row.columnValues());
    EXPECT_EQ(sql,
        "CREATE TABLE Row ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [title] TEXT, [count] INTEGER, [big] INTEGER, "
        "[rating] REAL, [flag] BOOLEAN DEFAULT 1, [art] BLOB, [plain] TEXT, [added] DATETIME, "
        "CONSTRAINT C_TITLE_COUNT UNIQUE ([title],[count]))");
    PairRow pair;
    EXPECT_EQ(connection->getCreateTableSchemaQuery("PairRow", pair.columnValues()),
        "CREATE TABLE PairRow ( [id] INTEGER, [kind] INTEGER, [name] TEXT, PRIMARY KEY ( [id], [kind] ) )");
    LinkRow link;
    const std::string linkSql = connection->getCreateTableSchemaQuery("LinkRow", link.columnValues());
    EXPECT_EQ(linkSql.find("FOREIGN KEY ( [listId], [listKind] )"), linkSql.rfind("FOREIGN KEY ( [listId]"));
    EXPECT_NE(
        linkSql.find(", FOREIGN KEY ( [trackId] ) REFERENCES Row ( [id] )  ON DELETE CASCADE"), std::string::npos);
    EXPECT_EQ(connection->createTableWithColumnsAndIndexes("LinkRow", link.columnValues()), Success);

    EXPECT_TRUE(connection->isTableAvailable("Row"));
    EXPECT_TRUE(connection->isColumnAvailableInTable("Row", row.title));
    ValueNullable<std::string, RowSchema, static_cast<RowColumn>(50)> upper;
    RowSchema::registerColumn(static_cast<RowColumn>(50), "Row", "Title");
    EXPECT_FALSE(connection->isColumnAvailableInTable("Row", upper)) << "column names are compared case-sensitively";
    ValueNullable<long long, RowSchema, static_cast<RowColumn>(51)> extra;
    RowSchema::registerColumn(static_cast<RowColumn>(51), "Row", "extra");
    EXPECT_FALSE(connection->isColumnAvailableInTable("Row", extra));
    EXPECT_EQ(connection->createColumnInTable("Row", extra), Success);
    EXPECT_TRUE(connection->isColumnAvailableInTable("Row", extra));
    EXPECT_FALSE(connection->isColumnAvailableInTable("Row; DROP TABLE Row", extra));
    EXPECT_TRUE(connection->isTableAvailable("Row"));
    EXPECT_EQ(connection->createTableWithColumnsAndIndexes("Bad Name", row.columnValues()), PrepareFailed);
    EXPECT_TRUE(connection->isTableOrViewAvailable("Row"));
    auto index = connection->prepareStatement(
        std::string("SELECT COUNT(*) FROM sqlite_master WHERE name = 'index_Row_title'"));
    ASSERT_TRUE(index->step());
    long long n = 0;
    index->getResult(0, n);
    EXPECT_EQ(n, 1);
}

TEST_F(MappingTest, DefaultsAreReadFromTheRegistry)
{
    Row row;
    EXPECT_TRUE(row.flag.hasDefaultValue());
    EXPECT_EQ(row.flag.getDefaultValueAsString(), "1");
    EXPECT_FALSE(row.title.hasDefaultValue());
    EXPECT_EQ(row.title.getDefaultValueAsString(), "");
    row.title.setValue("x");
    row.title.resetToDefaultValue();
    EXPECT_EQ(row.title.getValue(), "x");
    row.flag.resetChanged();
    row.flag.resetToDefaultValue();
    EXPECT_TRUE(row.flag.getValue());
    EXPECT_FALSE(row.flag.isChanged());
}

TEST_F(MappingTest, SaveAndFindEveryValueType)
{
    Row row;
    row.title.setValue("Blue Monday");
    row.count.setValue(-3);
    row.big.setValue(1LL << 42);
    row.rating.setValue(4.5);
    row.flag.setValue(true);
    row.art.setValue({ 0, 9, 255 });
    row.plain.setValue("plain");
    row.added.setValue(1700000000);
    EXPECT_TRUE(row.isChanged());
    ASSERT_EQ(row.save(*connection), Success);
    EXPECT_EQ(row.id.getValue(), 1);
    EXPECT_FALSE(row.id.isNull());
    EXPECT_FALSE(row.isChanged());

    Row empty;
    ASSERT_EQ(empty.save(*connection), Success);
    EXPECT_EQ(empty.id.getValue(), 2);

    Row probe;
    probe.title.setValue("BLUE monday");
    std::vector<std::shared_ptr<Row>> found;
    ASSERT_EQ(Row::findBy({ probe.title }, *connection, found), Success);
    ASSERT_EQ(found.size(), 1u);
    const Row& back = *found[0];
    EXPECT_EQ(back.id.getValue(), 1);
    EXPECT_EQ(back.title.getValue(), "Blue Monday");
    EXPECT_EQ(back.count.getValue(), -3);
    EXPECT_EQ(back.big.getValue(), 1LL << 42);
    EXPECT_DOUBLE_EQ(back.rating.getValue(), 4.5);
    EXPECT_TRUE(back.flag.getValue());
    EXPECT_EQ(back.art.getValue(), (Blob { 0, 9, 255 }));
    EXPECT_EQ(back.plain.getValue(), "plain");
    EXPECT_FALSE(back.isChanged());
    // Date columns are read as text: the generic readers leave their numbers alone.
    ASSERT_EQ(Row::findBy({ probe.title }, *connection, found), Success);
    EXPECT_EQ(found.size(), 2u) << "findBy appends";

    std::vector<std::shared_ptr<Row>> none;
    EXPECT_EQ(Row::findBy({}, *connection, none), Success);
    EXPECT_TRUE(none.empty());

    Row second;
    second.id.setFromSqlValue(SqlValue(2LL));
    ASSERT_EQ(Row::findBy({ second.id }, *connection, none), Success);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0]->title.isNull());
    EXPECT_TRUE(none[0]->flag.getValue() == false);
}

TEST_F(MappingTest, SelectMaxPerColumnAndFromEmptyTables)
{
    PairRow pair;
    SqlValue max = 99;
    ASSERT_EQ(pair.id.selectMax(*connection, max), Success);
    EXPECT_TRUE(max == SqlValue(0LL));
    ASSERT_EQ(connection->executeQueryWithBindingsNoResult("INSERT INTO PairRow VALUES (5, 2, 'a'), (3, 7, 'b')", {}),
        Success);
    ASSERT_EQ(pair.id.selectMax(*connection, max), Success);
    EXPECT_TRUE(max == SqlValue(5LL));
    ASSERT_EQ(pair.kind.selectMax(*connection, max), Success);
    EXPECT_TRUE(max == SqlValue(7));
    ASSERT_EQ(connection->executeQueryWithBindingsNoResult("INSERT INTO PairRow VALUES (9, 1, 'c')", {}), Success);
    ASSERT_EQ(pair.id.selectMax(*connection, max), Success);
    EXPECT_TRUE(max == SqlValue(9LL)) << "the cached statement sees new rows";

    LinkRow link;
    max = 42;
    EXPECT_NE(link.note.selectMax(*connection, max), Success) << "LinkRow does not exist";
    EXPECT_TRUE(max == SqlValue(42));
}

TEST_F(MappingTest, SaveNumbersRowsWithSeveralKeyColumnsItself)
{
    ASSERT_EQ(connection->executeQueryWithBindingsNoResult("INSERT INTO PairRow VALUES (5, 2, 'a')", {}), Success);
    PairRow pair;
    pair.name.setValue("new");
    ASSERT_EQ(pair.save(*connection), Success);
    EXPECT_EQ(pair.id.getValue(), 6);
    EXPECT_EQ(pair.kind.getValue(), 3);
    EXPECT_FALSE(pair.id.isNull());

    LinkRow link;
    Row rowTable;
    ASSERT_EQ(connection->createTableWithColumnsAndIndexes("LinkRow", link.columnValues()), Success);
    EXPECT_EQ(link.save(*connection), PrimaryKeyMissing);
}

TEST_F(MappingTest, InsertRowsInChunksAndTellsEveryRowItsKey)
{
    std::vector<std::shared_ptr<Row>> rows;
    for (int i = 0; i < 250; ++i) {
        auto row = std::make_shared<Row>();
        row->title.setValue("t" + std::to_string(i));
        row->count.setValue(i);
        rows.push_back(row);
    }
    ASSERT_EQ(Row::insertRows(*connection, rows.begin(), rows.end()), Success);
    for (int i = 0; i < 250; ++i) {
        EXPECT_EQ(rows[i]->id.getValue(), i + 1);
        EXPECT_FALSE(rows[i]->isChanged());
    }
    // Every row brings its key: INSERT OR REPLACE.
    rows[0]->title.setValue("replaced");
    ASSERT_EQ(Row::insertRows(*connection, rows.begin(), rows.begin() + 1), Success);
    Row probe;
    probe.id.setFromSqlValue(SqlValue(1LL));
    std::vector<std::shared_ptr<Row>> found;
    ASSERT_EQ(Row::findBy({ probe.id }, *connection, found), Success);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->title.getValue(), "replaced");
    std::vector<std::shared_ptr<Row>> nothing;
    EXPECT_EQ(Row::insertRows(*connection, nothing.begin(), nothing.end()), Success);
}

TEST_F(MappingTest, MixedRangeGivesEveryRowItsOwnKey)
{
    std::vector<std::shared_ptr<Row>> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(std::make_shared<Row>());
        rows.back()->title.setValue("r" + std::to_string(i));
    }
    rows[1]->id.setFromSqlValue(SqlValue(100LL));
    ASSERT_EQ(insertEntities<Row>(*connection, rows.begin(), rows.end(), false), Success);
    for (const auto& row : rows) {
        std::vector<std::shared_ptr<Row>> found;
        ASSERT_EQ(Row::findBy({ row->title }, *connection, found), Success);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->id.getValue(), row->id.getValue()) << row->title.getValue();
    }
    EXPECT_EQ(rows[1]->id.getValue(), 100);
    EXPECT_NE(rows[0]->id.getValue(), rows[2]->id.getValue());
}

TEST_F(MappingTest, FetchRowsAndFindWhere)
{
    for (const char* title : { "100% Pure", "100 Purest", "a_b", "axb" }) {
        Row row;
        row.title.setValue(title);
        row.count.setValue(static_cast<int>(std::string(title).size()));
        ASSERT_EQ(row.save(*connection), Success);
    }
    Row nullTitle;
    ASSERT_EQ(nullTitle.save(*connection), Success);

    auto statement = connection->prepareStatement(std::string("SELECT id, title FROM Row WHERE id >= ? ORDER BY id"));
    auto rows = fetchRows<long long, std::string>(*statement, { SqlValue(4LL) });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::get<0>(rows[0]), 4);
    EXPECT_EQ(std::get<1>(rows[0]), std::string("axb"));
    EXPECT_FALSE(std::get<1>(rows[1]).has_value());
    EXPECT_TRUE(fetchRows<long long>(*statement, { SqlValue(100LL) }).empty());
    EXPECT_THROW(fetchRows<long long>(*statement, { SqlValue(1LL), SqlValue(2LL) }), exception);

    Row sample;
    std::vector<std::shared_ptr<Row>> found;
    // The value is bound as given: a caller's pattern keeps its wildcards; user text goes through
    // the connection's escaping and matches literally.
    struct LikeCase
    {
        const char* text;
        bool literal;
        std::vector<std::string> titles;
    };
    const LikeCase likeCases[] = {
        { "100%", false, { "100 Purest", "100% Pure" } },
        { "100%", true, {} },
        { "100% pure", true, { "100% Pure" } },
        { "a_b", false, { "a_b", "axb" } },
        { "a_b", true, { "a_b" } },
        { "a\\_b", true, {} },
    };
    for (const LikeCase& c : likeCases) {
        found.clear();
        const Row::Condition condition = c.literal
            ? Row::likeLiteral(*connection, sample.title, c.text)
            : Row::Condition { sample.title, Like, SqlValue(std::string(c.text)) };
        ASSERT_EQ(Row::findWhere(*connection, { condition }, { { sample.title, Ascending } }, found), Success);
        std::vector<std::string> titles;
        for (const auto& row : found)
            titles.push_back(row->title.getValue());
        EXPECT_EQ(titles, c.titles) << c.text << (c.literal ? " (literal)" : "");
    }
    found.clear();
    ASSERT_EQ(Row::findWhere(*connection, { { sample.count, GreaterOrEqual, SqlValue(4) } },
                  { { sample.count, Descending } }, found, "main"),
        Success);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->title.getValue(), "100 Purest");
    EXPECT_EQ(found[1]->title.getValue(), "100% Pure");
    EXPECT_EQ(Row::findWhere(*connection, {}, {}, found, "main; DROP TABLE Row"), PrepareFailed);

    EXPECT_EQ(comparisonToSql(Like), "LIKE");
    EXPECT_EQ(comparisonToSql(static_cast<EComparison>(7)), "");
    EXPECT_EQ(comparisonToSql(static_cast<EComparison>(-1)), "");
}

TEST_F(MappingTest, KeysOfDeletedRowsAreNeverGivenOutAgain)
{
    std::vector<std::shared_ptr<Row>> rows;
    for (int i = 0; i < 10; ++i) {
        rows.push_back(std::make_shared<Row>());
        rows.back()->title.setValue("row " + std::to_string(i));
    }
    ASSERT_EQ(Row::insertRows(*connection, rows.begin(), rows.end()), Success);
    ASSERT_EQ(rows.back()->id.getValue(), 10);
    ASSERT_EQ(connection->executeQueryWithBindingsNoResult("DELETE FROM Row WHERE id >= 8", {}), Success);

    // One row brings a free key, the other leaves its key to be numbered.
    std::vector<std::shared_ptr<Row>> mixed { std::make_shared<Row>(), std::make_shared<Row>() };
    ASSERT_EQ(mixed[0]->id.setFromSqlValue(SqlValue(8LL)), Success);
    mixed[0]->title.setValue("brought");
    mixed[1]->title.setValue("numbered");
    ASSERT_EQ(Row::insertRows(*connection, mixed.begin(), mixed.end()), Success);
    EXPECT_EQ(mixed[0]->id.getValue(), 8);
    EXPECT_EQ(mixed[1]->id.getValue(), 11) << "9 and 10 belonged to deleted rows";
    EXPECT_EQ(text(queryValue(*connection, "SELECT title FROM Row WHERE id = 11")), "numbered");
    EXPECT_TRUE(isNull(queryValue(*connection, "SELECT title FROM Row WHERE id = 9")));
}

TEST_F(MappingTest, FindWhereOfAnAttachedDatabaseReadsThatDatabase)
{
    Row local;
    local.title.setValue("main row");
    ASSERT_EQ(local.save(*connection), Success);
    {
        auto otherDatabase = database("other.db");
        auto other = otherDatabase->getConnection();
        Row sample;
        ASSERT_EQ(other->createTableWithColumnsAndIndexes(Row::kTableName, sample.columnValues()), Success);
        Row remote;
        remote.title.setValue("attached row");
        ASSERT_EQ(remote.save(*other), Success);
    }
    ASSERT_EQ(connection->executeQueryWithBindingsNoResult("ATTACH DATABASE ? AS db1", { SqlValue(path("other.db")) }),
        Success);
    for (const auto& [prefix, title] : std::vector<std::pair<std::string, std::string>> {
             { "", "main row" }, { "db1", "attached row" }, { "main", "main row" }, { "db1", "attached row" } }) {
        std::vector<std::shared_ptr<Row>> found;
        ASSERT_EQ(Row::findWhere(*connection, {}, {}, found, prefix), Success);
        ASSERT_EQ(found.size(), 1u) << prefix;
        EXPECT_EQ(found[0]->title.getValue(), title) << prefix;
    }
}

TEST_F(MappingTest, InsertRowsBindsAtMost800ValuesPerStatement)
{
    QuadRow sample;
    ASSERT_EQ(connection->createTableWithColumnsAndIndexes(QuadRow::kTableName, sample.columnValues()), Success);
    struct Case
    {
        int rows;
        std::vector<size_t> statements;
    };
    const Case cases[] = { { 200, { 200 } }, { 201, { 200, 1 } }, { 401, { 200, 200, 1 } } };
    long long next = 1;
    for (const Case& k : cases) {
        std::vector<std::shared_ptr<QuadRow>> rows;
        for (int i = 0; i < k.rows; ++i) {
            rows.push_back(std::make_shared<QuadRow>());
            rows.back()->a.setValue("text " + std::to_string(i));
            rows.back()->b.setValue(i);
        }
        InsertTrace trace(connection->getConnection(), 4);
        ASSERT_EQ(QuadRow::insertRows(*connection, rows.begin(), rows.end()), Success) << k.rows;
        EXPECT_EQ(trace.rows, k.statements) << k.rows;
        // Every row learned its own key, in order, and its texts were stored as bound.
        for (int i = 0; i < k.rows; ++i)
            ASSERT_EQ(rows[static_cast<size_t>(i)]->id.getValue(), next + i) << k.rows;
        next += k.rows;
        std::vector<std::shared_ptr<QuadRow>> back;
        ASSERT_EQ(QuadRow::findWhere(*connection, { { sample.id, GreaterOrEqual, SqlValue(next - k.rows) } },
                      { { sample.id, Ascending } }, back),
            Success);
        ASSERT_EQ(back.size(), static_cast<size_t>(k.rows));
        EXPECT_EQ(back.back()->a.getValue(), "text " + std::to_string(k.rows - 1));
        EXPECT_FALSE(back.back()->a.isChanged());
    }
}
