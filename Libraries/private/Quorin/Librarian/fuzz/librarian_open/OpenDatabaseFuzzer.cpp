// Opens arbitrary bytes as a library database through the access layer, either with SQLite's own
// file access or through the VFS over the in-house files (the first byte chooses), and runs the
// statements a freshly found drive database meets.

#include "FileFormats/vyxFileFactory.h"
#include "Librarian/Database.h"
#include "Librarian/DatabaseConnectionSqlite.h"
#include "Librarian/DatabaseConnectionSqliteVFS.h"
#include "Librarian/Exception.h"
#include "Librarian/Librarian.h"
#include "Librarian/StatementInterface.h"

#include "../../tests/support/MinimalLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace librarian;

using minimal::ignoreLine;
using minimal::MinimalDatabase;
using minimal::MinimalLibrarian;

std::string temporaryPath()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/librarian_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder + "/m.db";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = temporaryPath();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (size > 1)
            file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    std::remove((path + "-journal").c_str());
    auto owner = std::make_shared<MinimalLibrarian>();
    owner->answersCorruptionHandled = true;
    if (size > 0 && (data[0] & 1))
        owner->vfs
            = std::make_shared<DatabaseConnectionSqliteVFS>(&ignoreLine, std::make_shared<vyxFileFactory>(false));
    {
        auto database = std::make_shared<MinimalDatabase>(path, owner);
        try {
            auto connection = database->getConnection();
            for (const char* sql : { "SELECT type, name, tbl_name, sql FROM sqlite_master",
                     "SELECT uuid, schemaVersionMajor, schemaVersionMinor FROM Information WHERE id = 1",
                     "PRAGMA quick_check", "SELECT COUNT(*) FROM Track" }) {
                std::shared_ptr<StatementInterface> statement;
                if (connection->prepareStatement(sql, statement) != Success)
                    continue;
                for (int row = 0; row < 64 && statement->executeForNextResult() == Success; ++row) {
                    SqlValue value;
                    statement->getResult(ValueType::String, 0, value);
                }
            }
            connection->getVersion();
        } catch (const librarian::exception&) { }
        if (owner->corruptionReports > 1)
            std::abort(); // one open, one report
    }
    return 0;
}
