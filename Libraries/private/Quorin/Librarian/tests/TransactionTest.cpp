#include "LibrarianTestSupport.h"

#include "Librarian/Exception.h"
#include "Librarian/Transaction.h"
#include "Librarian/UniqueConnection.h"

using namespace librarian;
using namespace librarian::test;

class TransactionTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        db = database("m.db");
        connection = db->getConnection();
    }
    long long tracks()
    {
        auto s = connection->prepareStatement(std::string("SELECT COUNT(*) FROM Track"));
        long long n = -1;
        if (s->step())
            s->getResult(0, n);
        return n;
    }
    void insert(const std::string& p)
    {
        connection->prepareStatement(std::string("INSERT INTO Track (path) VALUES (?)"))
            ->executeAndReset({ SqlValue(p) });
    }
    unsigned long long queueId() const
    {
        return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(connection.get()));
    }

    std::shared_ptr<TestDatabase> db;
    std::shared_ptr<DatabaseConnectionInterface> connection;
};

TEST_F(TransactionTest, NestedTransactionsUseSavepointsAndNotifyOnceAfterTheOuterCommit)
{
    {
        RollbackTransaction outer(connection);
        insert("a");
        {
            RollbackTransaction inner(connection);
            insert("b");
            inner.commit();
        }
        {
            RollbackTransaction dropped(connection);
            insert("c");
        } // rolled back to its savepoint
        EXPECT_TRUE(librarian->ran.empty());
        outer.commit();
    }
    EXPECT_EQ(tracks(), 2);
    EXPECT_EQ(librarian->ran, (std::vector<unsigned long long> { queueId() }));
    EXPECT_TRUE(librarian->cancelled.empty());
    EXPECT_FALSE(connection->isInTransaction());
}

TEST_F(TransactionTest, DestructionWithoutCommitRollsBackAndDropsNotifications)
{
    {
        RollbackTransaction transaction(connection);
        insert("a");
    }
    EXPECT_EQ(tracks(), 0);
    EXPECT_EQ(librarian->cancelled, (std::vector<unsigned long long> { queueId() }));
    EXPECT_TRUE(librarian->ran.empty());
}

TEST_F(TransactionTest, CommitTwiceIsAProgrammingError)
{
    RollbackTransaction transaction(connection);
    insert("a");
    transaction.commit();
    try {
        transaction.commit();
        FAIL();
    } catch (const std::logic_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(
            text.rfind(
                "_connection\nPrecondition failed\nLibraries/private/Quorin/Librarian/src/Database/Transaction:98\n",
                0),
            0u);
        EXPECT_NE(text.find("commiting transaction/releasing savepoint more than once is a bug"), std::string::npos);
    }
    EXPECT_EQ(tracks(), 1);
    EXPECT_THROW(RollbackTransaction(nullptr), std::logic_error);
}

TEST_F(TransactionTest, AFailedCommitIsRolledBackAndLaterWritesAreReallyCommitted)
{
    ASSERT_EQ(
        connection->executeQueryWithBindingsNoResult("CREATE TABLE Parent (id INTEGER PRIMARY KEY)", {}), Success);
    ASSERT_EQ(connection->executeQueryWithBindingsNoResult(
                  "CREATE TABLE Child (parent INTEGER REFERENCES Parent(id) DEFERRABLE INITIALLY DEFERRED)", {}),
        Success);
    {
        RollbackTransaction transaction(connection);
        insert("lost with the failed commit");
        connection->prepareStatement(std::string("INSERT INTO Child VALUES (42)"))->executeAndReset();
        try {
            transaction.commit();
            FAIL() << "the deferred foreign key must fail the commit";
        } catch (const exception& e) {
            EXPECT_EQ(e.code, ConstraintViolation);
        }
    }
    EXPECT_FALSE(connection->isInTransaction());
    EXPECT_EQ(librarian->cancelled, (std::vector<unsigned long long> { queueId() }));
    EXPECT_EQ(tracks(), 0);

    // The next transaction is a transaction of its own, not a savepoint of a dead one.
    {
        RollbackTransaction next(connection);
        insert("kept");
        next.commit();
    }
    auto other = std::make_shared<TestDatabase>(log.callback(), path("m.db"), MainDatabase, librarian);
    auto fresh = other->getConnection();
    auto s = fresh->prepareStatement(std::string("SELECT COUNT(*) FROM Track WHERE path = 'kept'"));
    ASSERT_TRUE(s->step());
    long long n = 0;
    s->getResult(0, n);
    EXPECT_EQ(n, 1);
}
