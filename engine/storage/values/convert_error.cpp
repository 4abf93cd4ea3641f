/*
 * Fills a message format from left to right and throws the result, so callers never get control
 * back.
 */
#include "engine/storage/values/convert_error.h"

#include <string>

#include "platform/win/code_page.h"

namespace zeltim {

void RaiseConvertError(std::string_view Format, std::initializer_list<std::string_view> Arguments) {
  std::string message;
  auto argument = Arguments.begin();
  for (size_t i = 0; i < Format.size(); ++i) {
    char c = Format[i];
    if (c == '%' && i + 1 < Format.size()) {
      char kind = Format[i + 1];
      if (kind == '%') {
        message += '%';
        ++i;
        continue;
      }
      // "%s" and "%d" act alike, as arguments are already text. Once they run out, a placeholder
      // is written as it stands.
      if ((kind == 's' || kind == 'd') && argument != Arguments.end()) {
        message += *argument++;
        ++i;
        continue;
      }
    }
    message += c;
  }
  throw EZELTIMConvertError(zplat::AnsiToUtf8(message));
}

}  // namespace zeltim
