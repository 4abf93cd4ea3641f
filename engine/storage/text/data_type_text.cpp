#include "engine/storage/text/data_type_text.h"

#include "engine/storage/values/field_types.h"

namespace zeltim {
namespace {

std::string Sized(const char* Name, int Length) {
  return std::string(Name) + "(" + std::to_string(Length) + ")";
}

}  // namespace

std::string DataTypeSQLText(uint8_t DataType, uint8_t SubType, uint16_t DataSize,
                            uint8_t DataDecimals) {
  switch (DataType) {
    case dtString: {
      int bytes = DataSize > 0 ? DataSize - 1 : 0;  // the terminator is not part of the length
      switch (SubType) {
        case stFixedChar:
          return Sized("CHAR", bytes);
        case stWideChar:
          // Two bytes per character: the declared length is half the character bytes.
          return Sized("WIDECHAR", bytes / 2);
        case stGUID:
          return "GUID";
        default:
          return Sized("VARCHAR", bytes);
      }
    }
    case dtDate:
      return "DATE";
    case dtBlob:
      return SubType == stMemo ? "MEMO" : SubType == stGraphic ? "GRAPHIC" : "BLOB";
    case dtBoolean:
      return "BOOLEAN";
    case dtSmallInt:
      return "SMALLINT";
    case dtInteger:
      return SubType == stAutoInc ? "AUTOINC" : "INTEGER";
    case dtFloat:
      return SubType == stCurrency ? "MONEY" : "FLOAT";
    case dtBCD:
      return "DECIMAL(0," + std::to_string(DataDecimals) + ")";
    case dtBytes:
      return Sized("BYTES", DataSize);
    case dtTime:
      return "TIME";
    case dtTimestamp:
      return "TIMESTAMP";
    case dtWord:
      return "WORD";
    case dtVarBytes:
      return Sized("VARBYTES", DataSize);
    case dtLargeInt:
      return "LARGEINT";
    default:
      return {};
  }
}

}  // namespace zeltim
