// The field definition a SELECT column gets in a result: a copy of the source field for a
// plain column, a field of the column's result type otherwise. The canned result table and
// the field mapping of a live result build their fields from these.
#pragma once

#include "engine/sql/query/query_items.h"
#include "engine/storage/records/field_definition.h"

namespace zeltim {

// A plain column (no expression, no aggregate) over a field of its source table.
bool IsPlainResultColumn(const TResultField& Column);

// The source field's definition (the table's own, its offset included) named and numbered
// as the column, with the column's origin; the source table must be open.
TFieldDefinition SourceFieldCopy(const TResultField& Column);

// A field of the column's result type, named and numbered as the column: a string's length
// from its data size, a DECIMAL's scale, a BYTES length; nothing else set.
TFieldDefinition ResultTypeField(const TResultField& Column);

// The origin a column that is no expression records: its source table name, ".", the field
// name, and the source directory's name.
void SetColumnOrigin(const TResultField& Column, TFieldDefinition& Field);

}  // namespace zeltim
