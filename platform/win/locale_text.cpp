#include "platform/win/locale_text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/win/code_page.h"

namespace zplat {

int CompareNoCase(std::string_view A, std::string_view B) {
  icu::UnicodeString a = icu::UnicodeString::fromUTF8(AnsiToUtf8(A));
  icu::UnicodeString b = icu::UnicodeString::fromUTF8(AnsiToUtf8(B));
  int8_t r = a.caseCompare(b, U_FOLD_CASE_DEFAULT);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

}  // namespace zplat
