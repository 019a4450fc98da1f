#include "Librarian/CrateParentList_1_8_1.h"

#include "LegacyPairRow.h"
#include "Librarian/Crate_1_8_1.h"
#include "Librarian/Database.h"

#include <mutex>

namespace librarian {

const std::string CrateParentList_1_8_1::kTableName = "CrateParentList";
const std::string CrateParentList_1_8_1::kColumnNameCrateOriginId = "crateOriginId";
const std::string CrateParentList_1_8_1::kColumnNameCrateParentId = "crateParentId";

std::vector<int> initOffsetsCrateParentList_1_8_1(const CrateParentList_1_8_1& row)
{
    using M = MappingClass<CrateParentList_1_8_1>;
    return { M::offsetOfMember(row, row._crateOriginId), M::offsetOfMember(row, row._crateParentId) };
}

CrateParentList_1_8_1::CrateParentList_1_8_1()
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        SchemaData::registerForeignKey(tables::columnOf<CrateOriginIdValue>(), kTableName, kColumnNameCrateOriginId,
            Crate_1_8_1::kTableName, Crate_1_8_1::kColumnNameId, EForeignKeyAction::Cascade, EForeignKeyAction::None,
            true);
        SchemaData::registerForeignKey(tables::columnOf<CrateParentIdValue>(), kTableName, kColumnNameCrateParentId,
            Crate_1_8_1::kTableName, Crate_1_8_1::kColumnNameId, EForeignKeyAction::Cascade, EForeignKeyAction::None,
            true);
        _offsets = initOffsetsCrateParentList_1_8_1(*this);
    });
}

CrateParentList_1_8_1::~CrateParentList_1_8_1() = default;

const std::string& CrateParentList_1_8_1::getTableName() const
{
    return kTableName;
}

EErrorCode CrateParentList_1_8_1::save(DatabaseConnectionInterface& connection)
{
    return tables::savePair(*this, connection);
}

int CrateParentList_1_8_1::findByCrateOriginId(
    DatabaseConnectionInterface& connection, long long crateOriginId, CrateParentList_1_8_1& row)
{
    if (!connection.getDatabase())
        return DatabaseUnavailable;
    CrateParentList_1_8_1 condition;
    condition.setCrateOriginId(crateOriginId);
    std::vector<std::shared_ptr<CrateParentList_1_8_1>> rows;
    const EErrorCode code = findWhere(
        connection, { { condition._crateOriginId, Equal, condition._crateOriginId.getSqlValue() } }, {}, rows);
    if (code != Success)
        return code;
    if (rows.empty())
        return NoMoreRows;
    if (rows.size() > 1)
        return kMoreThanOneRow;
    row._crateOriginId.setValue(rows.front()->_crateOriginId.getValue());
    row._crateParentId.setValue(rows.front()->_crateParentId.getValue());
    return Success;
}

int CrateParentList_1_8_1::removeByCrateOriginId(DatabaseConnectionInterface& connection, long long crateOriginId)
{
    CrateParentList_1_8_1 row;
    return tables::removeById(
        connection, row._crateOriginId.getTableName(), row._crateOriginId.getColumnName(), crateOriginId);
}

} // namespace librarian
