// The message format and constant name of every engine error code, and the order in which
// a format's placeholders take the context of the last-error record.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace zeltim {

// Which part of the last-error record fills a placeholder.
enum class TErrorPlaceholder : uint8_t {
  Table,
  Database,
  Field,
  Index,
  Message,
  Line,
  Column,
  OSError
};

struct TErrorText {
  uint16_t Code;
  std::string_view Constant;  // empty for a code without a constant name
  std::string_view Format;    // empty for a code without a text of its own
  std::vector<TErrorPlaceholder> Placeholders;
};

// The entry of a code, or nullptr for a code the engine does not know.
const TErrorText* FindErrorText(uint16_t Code);

}  // namespace zeltim
