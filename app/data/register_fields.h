// The persistent fields of a register ("Gelen" or "Giden"): one field object per column of
// the register's table, in table order, so a dataset over the register shows exactly these
// columns whatever its SQL selects. The record number REF_ID is kept but hidden.
#pragma once

#include "platform/db/types/field_type.h"

namespace zplat {
class TDataSet;
}

namespace korvadin {

// Gives DataSet (closed, without fields of its own) a field per register column; the fields
// belong to DataSet. A table shows REF_ID as the auto-increment it is, a query's result as a
// plain integer: RecordNumberType says which.
void AddRegisterFields(zplat::TDataSet& DataSet, zplat::TFieldType RecordNumberType);

}  // namespace korvadin
