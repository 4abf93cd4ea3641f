#include "engine/storage/text/data_type_text.h"

#include "engine/storage/values/data_type_names.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

std::string DataTypeSQLText(uint8_t DataType, uint8_t SubType, uint16_t DataSize,
                            uint8_t DataDecimals) {
  const TDataTypeName* name = FindDataTypeName(DataType, SubType);
  if (name == nullptr) return {};
  std::string text(name->SQLWord);
  switch (name->SQLSize) {
    case TSQLSize::None:
      break;
    case TSQLSize::Length: {
      int length = DataSize;
      if (DataType == dtString) {
        length = DataSize > 0 ? DataSize - 1 : 0;  // the terminator is not part of the length
        // Two bytes per character: the declared length is half the character bytes.
        if (SubType == stWideChar) length /= 2;
      }
      text += "(" + std::to_string(length) + ")";
      break;
    }
    case TSQLSize::Scale:
      text += "(0," + std::to_string(DataDecimals) + ")";
      break;
  }
  return text;
}

}  // namespace zeltim
