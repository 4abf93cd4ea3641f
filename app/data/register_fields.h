// The columns of a register table ("Gelen" or "Giden") as its creation script defines them,
// with the titles and widths the register page shows them under, and the persistent fields
// made from them, so every dataset over a register shows exactly these columns whatever its
// SQL selects.
#pragma once

#include <span>

#include "app/data/data_layout.h"
#include "platform/db/types/field_type.h"

namespace zplat {
class TDataSet;
class TField;
}  // namespace zplat

namespace korvadin {

// A text that may differ between the two registers.
struct TRegisterText {
  const char* Incoming = nullptr;
  const char* Outgoing = nullptr;  // nullptr: as Incoming

  const char* For(TRegister Register) const {
    return Register == TRegister::Outgoing && Outgoing ? Outgoing : Incoming;
  }
};

struct TRegisterColumn {
  const char* Name;
  zplat::TFieldType Type;
  int Size;             // 0: the type's own
  int GridWidth;        // in characters on the register page's grid; 0: not shown there
  TRegisterText Title;  // the grid's title; the record view shows the incoming one
  TRegisterText Label;  // the field's display label; none: the field shows its name
  bool InRecordView;
};

// The register's columns in table order, the record number REF_ID first.
std::span<const TRegisterColumn> RegisterTableColumns();

// The register page's calculated field of the attachments' link text, and its grid column.
inline constexpr const char* LINK_FIELD = "filesx";
inline constexpr int LINK_FIELD_SIZE = 11;
inline constexpr int LINK_COLUMN_WIDTH = 10;
inline constexpr const char* LINK_COLUMN_TITLE = "Ekler";

// A field of DataSet (closed) for Column, typed Type; the field belongs to DataSet.
zplat::TField* AddRegisterField(zplat::TDataSet& DataSet, const TRegisterColumn& Column,
                                zplat::TFieldType Type);

// Gives DataSet (closed, without fields of its own) a field per register column, the record
// number kept but hidden. A table shows REF_ID as the auto-increment it is, a query's result
// as a plain integer: RecordNumberType says which.
void AddRegisterFields(zplat::TDataSet& DataSet, zplat::TFieldType RecordNumberType);

}  // namespace korvadin
