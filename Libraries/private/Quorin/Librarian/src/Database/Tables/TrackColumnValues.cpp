#include "Librarian/TrackColumnValues.h"

// Every column class is made once here, so that a column whose row class is not built yet still
// compiles whole.
namespace librarian {

template class ValuePrimaryKey<long long, SchemaData, static_cast<SchemaDataColumnID>(75)>;
template class SearchableValue<ValueNullable<int, SchemaData, static_cast<SchemaDataColumnID>(76)>>;
template class SearchableValue<ValueNullable<int, SchemaData, static_cast<SchemaDataColumnID>(77)>>;
template class SearchableValue<ValueNullable<int, SchemaData, static_cast<SchemaDataColumnID>(78)>>;
template class SearchableValue<ValueNullable<int, SchemaData, static_cast<SchemaDataColumnID>(79)>>;
template class ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(80)>;
template class SearchableValue<ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(81)>>;
template class ValueNullable<int, SchemaData, static_cast<SchemaDataColumnID>(82)>;
template class SearchableValue<ValueNullable<double, SchemaData, static_cast<SchemaDataColumnID>(83)>>;
template class ValueForeignKey<long long, AlbumArt, SchemaData, static_cast<SchemaDataColumnID>(88)>;
template class ValueNullable<long long, SchemaData, static_cast<SchemaDataColumnID>(89)>;
template class ValueNullable<bool, SchemaData, static_cast<SchemaDataColumnID>(91)>;
template class ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(92)>;
template class SearchableValue<ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(94)>>;
template class SearchableValue<ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(95)>>;
template class SearchableValue<ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(96)>>;
template class SearchableValue<ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(97)>>;
template class SearchableValue<ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(98)>>;
template class SearchableValue<ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(99)>>;
template class SearchableValue<ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(100)>>;
template class SearchableValue<ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(101)>>;
template class ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(104)>;
template class SearchableValue<ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(107)>>;
template class SearchableValue<ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(108)>>;
template class SearchableValue<ValueNullable<std::string, SchemaData, static_cast<SchemaDataColumnID>(120)>>;
template class ValueNullable<Blob, SchemaData, static_cast<SchemaDataColumnID>(127)>;
template class ValueNullable<Blob, SchemaData, static_cast<SchemaDataColumnID>(128)>;
template class ValueNullable<Blob, SchemaData, static_cast<SchemaDataColumnID>(129)>;
template class ValueNullable<Blob, SchemaData, static_cast<SchemaDataColumnID>(130)>;
template class ValueNullable<Blob, SchemaData, static_cast<SchemaDataColumnID>(131)>;

} // namespace librarian
