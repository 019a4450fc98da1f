#include "LibrarianTestSupport.h"

#include "FileFormats/vyxFileFactory.h"
#include "Librarian/DatabaseConnectionSqliteVFS.h"
#include "Librarian/Exception.h"
#include "Librarian/MultipleDatabaseConnectionPool.h"
#include "Librarian/StatementSqlite.h"
#include "Librarian/UniqueConnection.h"

#include <cstring>
#include <sqlite3.h>

using namespace librarian;
using namespace librarian::test;

namespace {

// Faults injected into the file layer, shared by every file the factory makes.
struct Faults
{
    std::atomic<bool> failSeek { false };
    std::atomic<bool> failRead { false };
    std::atomic<bool> failLock { false };
    std::atomic<int> locks { 0 };
    // Files whose name ends so open for reading only, as on a write-protected drive. Set before
    // the files are made.
    std::string readOnlyName;
};

// A file object that passes everything to a real one unless a fault is switched on.
class FaultyFile : public vyxFile
{
public:
    FaultyFile(vyx::refptr<vyxFile> real, std::shared_ptr<Faults> faults)
        : _real(std::move(real))
        , _faults(std::move(faults))
    { }
    const char* fileName() override { return _real->fileName(); }
    bool open(std::ios_base::openmode mode) override
    {
        if (writeProtected() && (mode & std::ios_base::out))
            return false;
        return _real->open(mode);
    }
    void close() override { _real->close(); }
    vyx::refptr<vyxFile> clone() override { return vyx::refptr<vyxFile>(new FaultyFile(_real->clone(), _faults)); }
    int64_t read(void* buffer, int64_t size) override { return _faults->failRead ? -1 : _real->read(buffer, size); }
    int64_t write(const void* buffer, int64_t size) override { return _real->write(buffer, size); }
    bool seek(int64_t offset) override { return _faults->failSeek ? false : _real->seek(offset); }
    int sync() override { return _real->sync(); }
    int flush() override { return _real->flush(); }
    int64_t position() override { return _real->position(); }
    int64_t length() override { return _real->length(); }
    bool canRead() override { return _real->canRead(); }
    bool canWrite() override { return !writeProtected() && _real->canWrite(); }
    bool truncate(int64_t size) override { return _real->truncate(size); }
    int remove() override { return _real->remove(); }
    vyxFileLock::LockResult lock(vyxFileLock::Level level) override
    {
        ++_faults->locks;
        return _faults->failLock ? vyxFileLock::FAILED : _real->lock(level);
    }
    vyxFileLock::Level getLockLevel() override { return _real->getLockLevel(); }
    int sectorSize() override { return _real->sectorSize(); }

private:
    bool writeProtected()
    {
        const std::string name = _real->fileName() ? _real->fileName() : "";
        const std::string& suffix = _faults->readOnlyName;
        return !suffix.empty() && name.size() >= suffix.size()
            && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    vyx::refptr<vyxFile> _real;
    std::shared_ptr<Faults> _faults;
};

class FaultyFactory : public vyxFileFactory
{
public:
    FaultyFactory()
        : vyxFileFactory(false)
    { }
    vyx::refptr<vyxFile> createFile(const char* path, bool cache) override
    {
        const std::string local = onShare(path);
        return vyx::refptr<vyxFile>(new FaultyFile(vyxFileFactory::createFile(local.c_str(), cache), faults));
    }
    bool checkAccess(const char* path, vyxFile::Access mode) override
    {
        return vyxFileFactory::checkAccess(onShare(path).c_str(), mode);
    }
    // "net://host/" names the folder shareFolder, as a mounted network share would.
    std::string onShare(const char* path) const
    {
        const std::string name = path ? path : "";
        const std::string host = "net://host/";
        if (shareFolder.empty() || name.compare(0, host.size(), host) != 0)
            return name;
        return shareFolder + name.substr(host.size());
    }
    std::string shareFolder;
    std::shared_ptr<Faults> faults = std::make_shared<Faults>();
};

sqlite3_file* mainFile(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    return file;
}

} // namespace

class VfsTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        factory = std::make_shared<FaultyFactory>();
        vfs = std::make_shared<DatabaseConnectionSqliteVFS>(log.callback(), factory);
        vfs->temporaryFolder = path("") + "/";
        librarian->vfs = vfs;
    }
    void TearDown() override
    {
        librarian->databases.clear();
        librarian->vfs.reset();
        LibraryFixture::TearDown();
    }
    sqlite3* rawOpen(const std::string& name)
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(
            sqlite3_open_v2(path(name).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs->name().c_str()),
            SQLITE_OK);
        return db;
    }

    std::shared_ptr<FaultyFactory> factory;
    std::shared_ptr<DatabaseConnectionSqliteVFS> vfs;
};

TEST_F(VfsTest, DatabasesLiveThroughTheFileLayer)
{
    auto db = database("m.db");
    {
        auto c = db->getConnection();
        EXPECT_EQ(c->executeQueryWithBindingsNoResult("INSERT INTO Track (path) VALUES ('through vfs')", {}), Success);
        EXPECT_GT(factory->faults->locks.load(), 0) << "locks go through the file layer";
    }
    db->closeAllOpenedConnections();
    // The file is an ordinary SQLite file on disk.
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open(path("m.db").c_str(), &plain), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(plain, "SELECT path FROM Track", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "through vfs");
    sqlite3_finalize(s);
    sqlite3_close(plain);
    EXPECT_EQ(sqlite3_vfs_find("NetworkVirtualFilesystem"), sqlite3_vfs_find(vfs->name().c_str()));
    EXPECT_NE(sqlite3_vfs_find(nullptr), sqlite3_vfs_find(vfs->name().c_str())) << "never SQLite's default";
}

TEST_F(VfsTest, LocksBetweenTwoConnectionsAndTheReservedCheckSeesEveryFileObject)
{
    sqlite3* a = rawOpen("m.db");
    sqlite3* b = rawOpen("m.db");
    ASSERT_EQ(sqlite3_exec(a, "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(b, "SELECT * FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
    int reserved = -1;
    sqlite3_file* fileOfB = mainFile(b);
    ASSERT_NE(fileOfB, nullptr);
    ASSERT_EQ(fileOfB->pMethods->xCheckReservedLock(fileOfB, &reserved), SQLITE_OK);
    EXPECT_EQ(reserved, 0);

    ASSERT_EQ(sqlite3_exec(a, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(fileOfB->pMethods->xCheckReservedLock(fileOfB, &reserved), SQLITE_OK);
    EXPECT_EQ(reserved, 1) << "a RESERVED lock of another connection counts";
    EXPECT_EQ(sqlite3_exec(b, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
    EXPECT_EQ(sqlite3_exec(b, "SELECT * FROM t", nullptr, nullptr, nullptr), SQLITE_OK) << "readers go on";
    ASSERT_EQ(sqlite3_exec(a, "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(a, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(fileOfB->pMethods->xCheckReservedLock(fileOfB, &reserved), SQLITE_OK);
    EXPECT_EQ(reserved, 0);
    EXPECT_EQ(
        sqlite3_exec(b, "BEGIN IMMEDIATE; INSERT INTO t VALUES (2); COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

    int state = -1;
    ASSERT_EQ(sqlite3_file_control(b, "main", SQLITE_FCNTL_LOCKSTATE, &state), SQLITE_OK);
    EXPECT_EQ(state, SQLITE_LOCK_NONE);
    sqlite3_close(a);
    sqlite3_close(b);
}

TEST_F(VfsTest, FailedLocksAreBusyFourTimesThenAnIoError)
{
    sqlite3* a = rawOpen("m.db");
    ASSERT_EQ(sqlite3_exec(a, "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_file* file = mainFile(a);
    factory->faults->failLock = true;
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(file->pMethods->xLock(file, SQLITE_LOCK_SHARED), SQLITE_BUSY) << i;
    EXPECT_EQ(file->pMethods->xLock(file, SQLITE_LOCK_SHARED), SQLITE_IOERR);
    EXPECT_EQ(log.count("so we'll say BUSY instead of FAILED (level:vyxFileLock::Level::SHARED)"), 4);
    EXPECT_TRUE(
        log.contains("File locking failed ( Error: vyxFileLock::LockResult::FAILED, file: m.db, requested level:"));
    factory->faults->failLock = false;
    EXPECT_EQ(file->pMethods->xLock(file, SQLITE_LOCK_SHARED), SQLITE_OK);
    factory->faults->failLock = true;
    EXPECT_EQ(file->pMethods->xLock(file, SQLITE_LOCK_RESERVED), SQLITE_BUSY) << "a success restarts the count";
    factory->faults->failLock = false;
    EXPECT_EQ(file->pMethods->xUnlock(file, SQLITE_LOCK_NONE), SQLITE_OK);
    EXPECT_EQ(file->pMethods->xLock(file, SQLITE_LOCK_PENDING), SQLITE_NOTFOUND);
    EXPECT_EQ(file->pMethods->xLock(file, 7), SQLITE_BUSY);
    sqlite3_close(a);
}

TEST_F(VfsTest, ReadErrorsAreIoErrorsNeverZerosThatLookCorrupt)
{
    auto db = database("m.db");
    {
        auto c = db->getConnection();
        ASSERT_EQ(c->executeQueryWithBindingsNoResult("INSERT INTO Track (path) VALUES ('x')", {}), Success);
    }
    db->closeAllOpenedConnections();
    auto c = db->getConnection();
    auto s = c->prepareStatement(std::string("SELECT COUNT(*) FROM Track"));
    // The page cache was dropped on open; a query has to read the file again.
    factory->faults->failSeek = true;
    c->executeQueryWithBindingsNoResult("PRAGMA cache_size = 0", {});
    auto fresh = c->prepareStatement(std::string("SELECT path FROM Track"));
    EXPECT_EQ(fresh->executeForNextResult(), IoError);
    factory->faults->failSeek = false;
    factory->faults->failRead = true;
    EXPECT_EQ(c->prepareStatement(std::string("SELECT path FROM Track"))->executeForNextResult(), IoError);
    factory->faults->failRead = false;
    EXPECT_EQ(librarian->handled.load(), 0);
    EXPECT_TRUE(boost::filesystem::exists(path("m.db")));

    sqlite3_file* file = mainFile(c->getConnection());
    char buffer[64];
    std::memset(buffer, 0x55, sizeof(buffer));
    const long long size = static_cast<long long>(boost::filesystem::file_size(path("m.db")));
    EXPECT_EQ(file->pMethods->xRead(file, buffer, 64, size - 32), SQLITE_IOERR_SHORT_READ);
    for (int i = 32; i < 64; ++i)
        ASSERT_EQ(buffer[i], 0) << "the missing part is zero-filled";
    factory->faults->failSeek = true;
    EXPECT_EQ(file->pMethods->xRead(file, buffer, 64, 0), SQLITE_IOERR_READ);
    factory->faults->failSeek = false;
}

TEST_F(VfsTest, OpenRulesTemporaryFilesAndEntries)
{
    std::vector<char> area(sqlite3_vfs_find(vfs->name().c_str())->szOsFile);
    int out = 0;
    EXPECT_EQ(
        vfs->open("net://host/m.db", area.data(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXCLUSIVE, &out), SQLITE_IOERR);
    EXPECT_TRUE(log.contains("Unsupported flag encountered!: 16"));
    EXPECT_EQ(
        vfs->open("net://host/m.db", area.data(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_TEMP_DB, &out), SQLITE_IOERR);
    EXPECT_TRUE(log.contains("Unsupported flag encountered!: 512"));
    EXPECT_EQ(vfs->open(path("missing.db").c_str(), area.data(), SQLITE_OPEN_READWRITE, &out), SQLITE_CANTOPEN);
    EXPECT_FALSE(boost::filesystem::exists(path("missing.db")));
    EXPECT_EQ(vfs->open(nullptr, area.data(), SQLITE_OPEN_READWRITE, &out), SQLITE_ERROR);

    // Anonymous temporary files: exclusive names, removed on close.
    ASSERT_EQ(
        vfs->open(nullptr, area.data(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_DELETEONCLOSE | SQLITE_OPEN_CREATE, &out),
        SQLITE_OK);
    EXPECT_EQ(out, SQLITE_OPEN_READWRITE);
    EXPECT_TRUE(boost::filesystem::exists(path("0.tmp")));
    EXPECT_EQ(vfs->createTemporaryFileName(), path("1.tmp"));
    EXPECT_EQ(vfs->createTemporaryFileName(), path("2.tmp"));
    auto* file = reinterpret_cast<sqlite3_file*>(area.data());
    EXPECT_EQ(file->pMethods->xWrite(file, "abc", 3, 0), SQLITE_OK);
    sqlite3_int64 size = 0;
    EXPECT_EQ(file->pMethods->xFileSize(file, &size), SQLITE_OK);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(file->pMethods->xSectorSize(file), 512);
    EXPECT_EQ(file->pMethods->xDeviceCharacteristics(file), 0xC00);
    EXPECT_EQ(file->pMethods->xClose(file), SQLITE_OK);
    EXPECT_FALSE(boost::filesystem::exists(path("0.tmp")));

    int result = 7;
    EXPECT_EQ(vfs->access(path("1.tmp").c_str(), SQLITE_ACCESS_EXISTS, &result), SQLITE_OK);
    EXPECT_EQ(result, 1);
    result = 7;
    EXPECT_EQ(vfs->access(path("1.tmp").c_str(), 99, &result), SQLITE_OK);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(vfs->deleteFile(path("1.tmp").c_str(), 0), SQLITE_OK);
    EXPECT_EQ(vfs->deleteFile(path("1.tmp").c_str(), 0), SQLITE_IOERR_DELETE_NOENT);
    char full[8];
    EXPECT_EQ(vfs->fullPathname("relative/name", sizeof(full), full), SQLITE_OK);
    EXPECT_STREQ(full, "relativ");
    double day = 0;
    EXPECT_EQ(DatabaseConnectionSqliteVFS::currentTime(&day), SQLITE_OK);
    EXPECT_GT(day, 2460000.0);
    char random[16];
    DatabaseConnectionSqliteVFS::randomness(sizeof(random), random);
    for (char c : random)
        EXPECT_LE(c, 9);
}

TEST_F(VfsTest, ATemporaryFileThatCannotBeMadeIsAnSqliteErrorNotTheEndOfTheProgram)
{
    vfs->temporaryFolder = path("no such folder") + "/";
    std::vector<char> area(sqlite3_vfs_find(vfs->name().c_str())->szOsFile);
    int out = 0;
    EXPECT_EQ(
        vfs->open(nullptr, area.data(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_DELETEONCLOSE | SQLITE_OPEN_CREATE, &out),
        SQLITE_IOERR);
    EXPECT_EQ(vfs->createTemporaryFileName(), "");
    EXPECT_TRUE(log.contains("Cannot create temporary file: "));
}

TEST_F(VfsTest, ReadOnlyDatabasesAreAttachedOnlyByAnEmbeddedLibrarian)
{
    auto writable = database("a.db");
    auto protectedDrive = database("ro.db");
    for (auto& db : { writable, protectedDrive }) {
        auto c = db->getConnection();
        ASSERT_EQ(c->executeQueryWithBindingsNoResult("INSERT INTO Track (title) VALUES ('x')", {}), Success);
    }
    protectedDrive->closeAllOpenedConnections();
    factory->faults->readOnlyName = "ro.db";
    EXPECT_TRUE(protectedDrive->isReadOnly());
    EXPECT_FALSE(writable->isReadOnly());

    for (bool embedded : { false, true }) {
        librarian->embedded = embedded;
        const size_t expected = embedded ? 2 : 1;
        auto pool = std::make_shared<MultipleDatabaseConnectionPool>(log.callback());
        pool->attach(writable);
        pool->attach(protectedDrive);
        EXPECT_EQ(pool->numberOfDatabases(), expected) << embedded;
        auto connection = std::make_shared<MultipleDatabaseConnectionSqlite>(log.callback());
        connection->attach(writable);
        connection->attach(protectedDrive);
        EXPECT_EQ(connection->getNumberOfDatabases(), expected) << embedded;
        connection->dispose();
    }
}

TEST_F(VfsTest, NetworkPathsGetNoFolderNoSchemaNoVacuumAndKeepTheirJournal)
{
    factory->shareFolder = path("share") + "/";
    ASSERT_TRUE(boost::filesystem::create_directories(path("share")));

    // No folder is made for a database on a share.
    EXPECT_THROW(DatabaseConnectionSqlite::create(librarian->addDatabase("net://host/missing/m.db"), false), exception);
    EXPECT_FALSE(boost::filesystem::exists(path("share/missing")));
    EXPECT_FALSE(boost::filesystem::exists("net:"));

    auto db = librarian->addDatabase("net://host/m.db");
    std::vector<std::string> statements;
    {
        auto c = DatabaseConnectionSqlite::create(db, false);
        // A new file on a share gets no schema at opening.
        EXPECT_FALSE(c->isTableAvailable("Information"));
        EXPECT_TRUE(boost::filesystem::exists(path("share/m.db")));
        ASSERT_EQ(c->executeQueryWithBindingsNoResult("CREATE TABLE T (x)", {}), Success);
        ASSERT_EQ(c->executeQueryWithBindingsNoResult("INSERT INTO T VALUES (1)", {}), Success);
        sqlite3_trace_v2(
            c->getConnection(), SQLITE_TRACE_STMT,
            [](unsigned, void* context, void* statement, void*) {
                static_cast<std::vector<std::string>*>(context)->push_back(
                    sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
                return 0;
            },
            &statements);
        c->dataWasRemoved();
        EXPECT_EQ(c->cleanup(), Success);
    }
    for (const std::string& sql : statements) {
        EXPECT_EQ(sql.find("VACUUM"), std::string::npos) << sql;
        EXPECT_EQ(sql.find("journal_mode"), std::string::npos) << sql;
    }
    // The journal mode stays PERSIST when the connection goes: its journal file is kept.
    EXPECT_TRUE(boost::filesystem::exists(path("share/m.db-journal")));
}
