/*
 * Gives each field type its display name by a table lookup.
 */
#include "platform/db/types/field_type.h"

#include <array>

namespace zplat {

std::string_view FieldTypeName(TFieldType Type) {
  // Entries are indexed by the enumeration's value, so both orders must match. A surplus entry
  // fails to compile, but a lacking one would leave an empty name at the end.
  static constexpr std::array<std::string_view, ftTimeStamp + 1> names = {
      "Unknown",     "String",   "SmallInt",  "Integer",    "Word",     "Boolean",    "Float",
      "Currency",    "BCD",      "Date",      "Time",       "DateTime", "Bytes",      "VarBytes",
      "AutoInc",     "Blob",     "Memo",      "Graphic",    "FmtMemo",  "ParadoxOle", "dBaseOle",
      "TypedBinary", "Cursor",   "FixedChar", "WideString", "Largeint", "ADT",        "Array",
      "Reference",   "DataSet",  "BLOB",      "CLOB",       "Variant",  "Interface",  "IDispatch",
      "Guid",        "TimeStamp"};
  // Values past ftTimeStamp read as "Unknown".
  return Type <= ftTimeStamp ? names[Type] : names[0];
}

}  // namespace zplat
