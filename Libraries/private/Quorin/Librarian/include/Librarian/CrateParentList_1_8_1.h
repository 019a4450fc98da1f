#pragma once

#include "Librarian/MappingClass.h"
#include "Librarian/SchemaData.h"
#include "Librarian/Value.h"

#include <string>
#include <vector>

namespace librarian {

class Crate_1_8_1;

// A row of "CrateParentList" as schema 1.8.1 stored it: a crate and its parent crate. The table
// itself is never made here. Caller's thread, caller's connection.
class CrateParentList_1_8_1 : public MappingClass<CrateParentList_1_8_1>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNameCrateOriginId;
    static const std::string kColumnNameCrateParentId;

    // More than one row where one was expected.
    static constexpr EErrorCode kMoreThanOneRow = static_cast<EErrorCode>(45);

    using CrateOriginIdValue
        = ValueForeignKey<long long, Crate_1_8_1, SchemaData, static_cast<SchemaDataColumnID>(136)>;
    using CrateParentIdValue
        = ValueForeignKey<long long, Crate_1_8_1, SchemaData, static_cast<SchemaDataColumnID>(137)>;

    CrateParentList_1_8_1();
    ~CrateParentList_1_8_1() override;

    const std::string& getTableName() const override;
    // Stores the pair unless it is stored already.
    EErrorCode save(DatabaseConnectionInterface& connection) override;

    void setCrateOriginId(long long id) { _crateOriginId.setValue(id); }
    void setCrateParentId(long long id) { _crateParentId.setValue(id); }
    const CrateOriginIdValue& crateOriginId() const { return _crateOriginId; }
    const CrateParentIdValue& crateParentId() const { return _crateParentId; }

    // Copies the one row of the crate into `row`: NoMoreRows without a row, kMoreThanOneRow with
    // several; `row` is touched only on success.
    static int findByCrateOriginId(
        DatabaseConnectionInterface& connection, long long crateOriginId, CrateParentList_1_8_1& row);
    static int removeByCrateOriginId(DatabaseConnectionInterface& connection, long long crateOriginId);

private:
    friend std::vector<int> initOffsetsCrateParentList_1_8_1(const CrateParentList_1_8_1& row);

    CrateOriginIdValue _crateOriginId;
    CrateParentIdValue _crateParentId;
};

std::vector<int> initOffsetsCrateParentList_1_8_1(const CrateParentList_1_8_1& row);

} // namespace librarian
