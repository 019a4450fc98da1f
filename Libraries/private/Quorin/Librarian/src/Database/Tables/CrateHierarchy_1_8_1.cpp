#include "Librarian/CrateHierarchy_1_8_1.h"

#include "LegacyPairRow.h"
#include "Librarian/Crate_1_8_1.h"

#include <mutex>

namespace librarian {

const std::string CrateHierarchy_1_8_1::kTableName = "CrateHierarchy";
const std::string CrateHierarchy_1_8_1::kColumnNameCrateId = "crateId";
const std::string CrateHierarchy_1_8_1::kColumnNameCrateIdChild = "crateIdChild";

std::vector<int> initOffsetsCrateHierarchy_1_8_1(const CrateHierarchy_1_8_1& row)
{
    using M = MappingClass<CrateHierarchy_1_8_1>;
    return { M::offsetOfMember(row, row._crateId), M::offsetOfMember(row, row._crateIdChild) };
}

CrateHierarchy_1_8_1::CrateHierarchy_1_8_1()
{
    static std::once_flag offsets;
    std::call_once(offsets, [&] {
        SchemaData::registerForeignKey(tables::columnOf<CrateIdValue>(), kTableName, kColumnNameCrateId,
            Crate_1_8_1::kTableName, Crate_1_8_1::kColumnNameId, EForeignKeyAction::Cascade, EForeignKeyAction::None,
            true);
        SchemaData::registerForeignKey(tables::columnOf<CrateIdChildValue>(), kTableName, kColumnNameCrateIdChild,
            Crate_1_8_1::kTableName, Crate_1_8_1::kColumnNameId, EForeignKeyAction::Cascade, EForeignKeyAction::None,
            true);
        _offsets = initOffsetsCrateHierarchy_1_8_1(*this);
    });
}

CrateHierarchy_1_8_1::~CrateHierarchy_1_8_1() = default;

const std::string& CrateHierarchy_1_8_1::getTableName() const
{
    return kTableName;
}

EErrorCode CrateHierarchy_1_8_1::save(DatabaseConnectionInterface& connection)
{
    return tables::savePair(*this, connection);
}

int CrateHierarchy_1_8_1::removeByCrateIdChildAndNotCrateId(
    DatabaseConnectionInterface& connection, long long crateIdChild, long long crateId)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = tables::cachedStatement(
        connection, kTableName, tables::kCrateHierarchyRemoveOtherParents,
        [] {
            return "DELETE FROM " + kTableName + " WHERE " + kColumnNameCrateIdChild + " = ? AND " + kColumnNameCrateId
                + " <> ?";
        },
        statement);
    if (code != Success)
        return code;
    std::lock_guard<StatementInterface> lock(*statement);
    code = statement->bindValues({ SqlValue(crateIdChild), SqlValue(crateId) });
    if (code != Success)
        return code;
    return statement->executeForNoResult();
}

int CrateHierarchy_1_8_1::findAllChildrenOfCrateById(
    DatabaseConnectionInterface& connection, long long crateId, std::vector<long long>& children)
{
    std::shared_ptr<StatementInterface> statement;
    EErrorCode code = tables::cachedStatement(
        connection, kTableName, tables::kCrateHierarchyChildren,
        [] {
            return "SELECT " + kColumnNameCrateIdChild + " FROM " + kTableName + " WHERE " + kColumnNameCrateId
                + " = ?";
        },
        statement);
    if (code != Success)
        return code;
    children.clear();
    std::lock_guard<StatementInterface> lock(*statement);
    code = statement->bindValues({ SqlValue(crateId) });
    if (code != Success)
        return code;
    while ((code = statement->executeForNextResult()) == Success) {
        SqlValue value;
        if (statement->getResult(ValueType::LongLong, 0, value) != Success || isNull(value))
            continue;
        if (const long long* child = boost::get<long long>(&value))
            children.push_back(*child);
    }
    return code == NoMoreRows ? Success : code;
}

int CrateHierarchy_1_8_1::removeByCrateIdChild(DatabaseConnectionInterface& connection, long long crateIdChild)
{
    CrateHierarchy_1_8_1 row;
    return tables::removeById(
        connection, row._crateIdChild.getTableName(), row._crateIdChild.getColumnName(), crateIdChild);
}

int CrateHierarchy_1_8_1::addCrateByCrateIdToCratesByCrateIds(
    DatabaseConnectionInterface& connection, long long crateId, const std::vector<long long>& crateIds)
{
    for (const long long id : crateIds) {
        if (id == crateId)
            continue;
        CrateHierarchy_1_8_1 row;
        row.setCrateId(crateId);
        row.setCrateIdChild(id);
        bool exists = false;
        EErrorCode code = tables::pairExists(row, connection, exists);
        if (code != Success)
            return code;
        if (exists)
            continue;
        code = row.defaultSave(connection);
        if (code != Success)
            return code;
    }
    return Success;
}

int CrateHierarchy_1_8_1::findAllCrateIdsWhereCrateIdChildIs(
    DatabaseConnectionInterface& connection, long long crateIdChild, std::vector<long long>& crateIds)
{
    CrateHierarchy_1_8_1 condition;
    condition.setCrateIdChild(crateIdChild);
    std::vector<std::shared_ptr<CrateHierarchy_1_8_1>> rows;
    const EErrorCode code = findWhere(
        connection, { { condition._crateIdChild, Equal, condition._crateIdChild.getSqlValue() } }, {}, rows);
    if (code != Success)
        return code;
    crateIds.clear();
    for (const auto& row : rows)
        crateIds.push_back(row->_crateId.getValue());
    return Success;
}

} // namespace librarian
