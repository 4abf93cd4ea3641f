/*
 * Compares names along two paths: ASCII pairs byte by byte with A to Z folded, other pairs through
 * CompareNoCase after conversion.
 */
#include "platform/rtl/text_compare.h"

#include <algorithm>

#include "platform/win/code_page.h"
#include "platform/win/locale_text.h"

namespace zplat {
namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

int CompareText(std::string_view A, std::string_view B) {
  if (IsAscii(A) && IsAscii(B)) {
    size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
      char a = FoldAscii(A[i]), b = FoldAscii(B[i]);
      if (a != b) return uint8_t(a) < uint8_t(b) ? -1 : 1;
    }
    // The shared length matched, so the shorter text sorts first: "Field" before "Field1".
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
  }
  return CompareNoCase(Utf8ToAnsi(A), Utf8ToAnsi(B));
}

}  // namespace zplat
