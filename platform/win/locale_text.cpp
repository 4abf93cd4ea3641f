#include "platform/win/locale_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>

#include "platform/win/code_page_table.h"

namespace zplat {
namespace {

// The root case folding of one byte of the ANSI code page: one to three UTF-16 units
// ("ß" folds to "ss").
struct TFolded {
  uint8_t Length;
  char16_t Units[3];
};

using TFoldTable = std::array<TFolded, 256>;

TFoldTable BuildFoldTable() {
  TFoldTable table{};
  const TCodePageTable* codePage = CodePageTable(0);
  for (int b = 0; b < 256; ++b) {
    const UChar c = codePage ? codePage->ToUnicode[b] : static_cast<UChar>(b);
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_strFoldCase(folded, 8, &c, 1, U_FOLD_CASE_DEFAULT, &status);
    TFolded& entry = table[b];
    if (U_FAILURE(status) || n < 1 || n > 3) {
      entry = {1, {c, 0, 0}};
    } else {
      entry.Length = static_cast<uint8_t>(n);
      for (int32_t i = 0; i < n; ++i) entry.Units[i] = folded[i];
    }
  }
  return table;
}

const TFoldTable& FoldTable() {
  static const TFoldTable table = BuildFoldTable();
  return table;
}

// Walks the folded units of a text one at a time.
class TFoldedReader {
 public:
  TFoldedReader(const TFoldTable& Table, std::string_view Text) : FTable(Table), FText(Text) {}
  bool AtEnd() const { return FUnit == 0 && FPos == FText.size(); }
  char16_t Next() {
    const TFolded& f = FTable[static_cast<unsigned char>(FText[FPos])];
    char16_t unit = f.Units[FUnit];
    if (++FUnit == f.Length) {
      FUnit = 0;
      ++FPos;
    }
    return unit;
  }

 private:
  const TFoldTable& FTable;
  std::string_view FText;
  size_t FPos = 0;
  uint8_t FUnit = 0;
};

}  // namespace

int CompareNoCase(std::string_view A, std::string_view B) {
  // Names are mostly ASCII: fold those bytes directly, and hand the rest of both texts to the
  // table walk at the first byte that is not.
  const size_t shorter = std::min(A.size(), B.size());
  size_t i = 0;
  for (; i < shorter; ++i) {
    const auto a = static_cast<unsigned char>(A[i]), b = static_cast<unsigned char>(B[i]);
    if (a == b) continue;
    if ((a | b) >= 0x80) break;
    const unsigned char fa = a >= 'A' && a <= 'Z' ? a + 32 : a;
    const unsigned char fb = b >= 'A' && b <= 'Z' ? b + 32 : b;
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  if (i == shorter && A.size() == B.size()) return 0;
  const TFoldTable& table = FoldTable();
  TFoldedReader a(table, A.substr(i)), b(table, B.substr(i));
  while (!a.AtEnd() && !b.AtEnd()) {
    const char16_t ca = a.Next(), cb = b.Next();
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.AtEnd() && b.AtEnd()) return 0;
  return a.AtEnd() ? -1 : 1;
}

}  // namespace zplat
