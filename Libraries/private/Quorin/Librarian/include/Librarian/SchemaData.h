#pragma once

#include "Librarian/SchemaBase.h"

namespace librarian {

// The library-wide column enumeration: the tables of the library (tracks, the older list model,
// the information and album-art tables and the frozen layouts of old schemas) number their
// columns in this one space and share one registry. Numbers are fixed; each table documents its
// own.
enum SchemaDataColumnID : int
{
};

// The schema of every column numbered by SchemaDataColumnID.
class SchemaData : public SchemaBase<SchemaDataColumnID>
{ };

} // namespace librarian
