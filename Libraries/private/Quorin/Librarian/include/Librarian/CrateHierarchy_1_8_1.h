#pragma once

#include "Librarian/MappingClass.h"
#include "Librarian/SchemaData.h"
#include "Librarian/Value.h"

#include <string>
#include <vector>

namespace librarian {

class Crate_1_8_1;

// A row of the crate tree table "CrateHierarchy" as schema 1.8.1 stored it: the pair (crate,
// child crate). The table itself is never made here. Caller's thread, caller's connection.
class CrateHierarchy_1_8_1 : public MappingClass<CrateHierarchy_1_8_1>
{
public:
    static const std::string kTableName;
    static const std::string kColumnNameCrateId;
    static const std::string kColumnNameCrateIdChild;

    using CrateIdValue = ValueForeignKey<long long, Crate_1_8_1, SchemaData, static_cast<SchemaDataColumnID>(138)>;
    using CrateIdChildValue = ValueForeignKey<long long, Crate_1_8_1, SchemaData, static_cast<SchemaDataColumnID>(139)>;

    CrateHierarchy_1_8_1();
    ~CrateHierarchy_1_8_1() override;

    const std::string& getTableName() const override;
    // Stores the pair unless it is stored already.
    EErrorCode save(DatabaseConnectionInterface& connection) override;

    void setCrateId(long long id) { _crateId.setValue(id); }
    void setCrateIdChild(long long id) { _crateIdChild.setValue(id); }
    const CrateIdValue& crateId() const { return _crateId; }
    const CrateIdChildValue& crateIdChild() const { return _crateIdChild; }

    // Deletes the pairs of the child crate except the one with `crateId`.
    static int removeByCrateIdChildAndNotCrateId(
        DatabaseConnectionInterface& connection, long long crateIdChild, long long crateId);
    // The child crates of the crate; `children` is emptied first.
    static int findAllChildrenOfCrateById(
        DatabaseConnectionInterface& connection, long long crateId, std::vector<long long>& children);
    static int removeByCrateIdChild(DatabaseConnectionInterface& connection, long long crateIdChild);
    // Adds (crateId, id) for every other id of the list that is not stored yet.
    static int addCrateByCrateIdToCratesByCrateIds(
        DatabaseConnectionInterface& connection, long long crateId, const std::vector<long long>& crateIds);
    // The crates that have the given crate as child; `crateIds` is replaced only on success.
    static int findAllCrateIdsWhereCrateIdChildIs(
        DatabaseConnectionInterface& connection, long long crateIdChild, std::vector<long long>& crateIds);

private:
    friend std::vector<int> initOffsetsCrateHierarchy_1_8_1(const CrateHierarchy_1_8_1& row);

    CrateIdValue _crateId;
    CrateIdChildValue _crateIdChild;
};

std::vector<int> initOffsetsCrateHierarchy_1_8_1(const CrateHierarchy_1_8_1& row);

} // namespace librarian
