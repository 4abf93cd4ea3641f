// The dataset framework's field types, in the platform's order (ranges of them are compared),
// the kinds of field objects and the attributes a field definition carries.
#pragma once

#include <cstdint>
#include <string_view>

namespace zplat {

enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp
};

// The BLOB kinds, ftBlob to ftTypedBinary, plus the two later BLOB types.
constexpr bool IsBlobFieldType(TFieldType Type) {
  return (Type >= ftBlob && Type <= ftTypedBinary) || Type == ftOraBlob || Type == ftOraClob;
}

// The platform's name of a type as messages show it ("String", "Integer", ...).
std::string_view FieldTypeName(TFieldType Type);

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

// Attributes of a field definition, as bits of TFieldAttributes.
enum TFieldAttribute : uint8_t {
  faHiddenCol = 1,
  faReadonly = 2,
  faRequired = 4,
  faLink = 8,
  faUnNamed = 16,
  faFixed = 32
};
using TFieldAttributes = uint8_t;

}  // namespace zplat
