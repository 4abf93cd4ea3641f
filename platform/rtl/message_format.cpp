/*
 * Copies a message in one pass, so a "%" inside an argument is not expanded; surplus arguments are
 * ignored.
 */
#include "platform/rtl/message_format.h"

namespace zplat {

std::string FormatMessage(std::string_view Format, std::initializer_list<std::string_view> Args) {
  std::string out;
  auto next = Args.begin();
  for (size_t i = 0; i < Format.size(); ++i) {
    char c = Format[i];
    // A "%" that ends the text is copied as it is.
    if (c == '%' && i + 1 < Format.size()) {
      char k = Format[i + 1];
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
      if ((k == 's' || k == 'd' || k == 'u') && next != Args.end()) {
        out += *next++;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace zplat
