// What the text-based report filters share: millimetre numbers written without the C
// library's locale, and the texts of a document grouped into lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/display/display_list.h"

namespace zplat::report_filters {

// Micrometres as millimetres with up to three decimals: 10600 gives "10.6".
std::string Millimetres(int32_t Micrometres);

// The texts of one page that share a line's top, left to right.
struct TTextRow {
  size_t Page = 0;
  std::vector<const TDisplayText*> Texts;
};
std::vector<TTextRow> TextRows(const TDisplayDocument& Document);

}  // namespace zplat::report_filters
