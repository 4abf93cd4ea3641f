// The columns of a register table ("Gelen" or "Giden") as its creation script defines them,
// and the persistent fields made from them, so every dataset over a register shows exactly
// these columns whatever its SQL selects.
#pragma once

#include <span>

#include "platform/db/types/field_type.h"

namespace zplat {
class TDataSet;
class TField;
}  // namespace zplat

namespace korvadin {

struct TRegisterColumn {
  const char* Name;
  zplat::TFieldType Type;
  int Size;  // 0: the type's own
};

// The register's columns in table order, the record number REF_ID first.
std::span<const TRegisterColumn> RegisterTableColumns();

// A field of DataSet (closed) for Column, typed Type; the field belongs to DataSet.
zplat::TField* AddRegisterField(zplat::TDataSet& DataSet, const TRegisterColumn& Column,
                                zplat::TFieldType Type);

// Gives DataSet (closed, without fields of its own) a field per register column, the record
// number kept but hidden. A table shows REF_ID as the auto-increment it is, a query's result
// as a plain integer: RecordNumberType says which.
void AddRegisterFields(zplat::TDataSet& DataSet, zplat::TFieldType RecordNumberType);

}  // namespace korvadin
