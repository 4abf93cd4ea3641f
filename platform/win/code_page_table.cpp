/*
 * Builds a two-way map between the 256 byte values and UTF-16 for a single-byte code page by
 * decoding each byte through an ICU converter. The first request for a page does this under a
 * mutex and stores the result in a static map, which answers later requests. FromUnicode searches
 * the sorted pairs without a lock, as a finished table no longer changes.
 */
#include "platform/win/code_page_table.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win/code_page.h"

namespace zplat {

int TCodePageTable::FromUnicode(char16_t Character) const {
  // Byte 0 in the key sorts before every pair of the same character, so the search lands on its
  // lowest byte.
  auto it =
      std::lower_bound(FSorted.begin(), FSorted.end(), std::pair<char16_t, uint8_t>(Character, 0));
  if (it == FSorted.end() || it->first != Character) return -1;
  return it->second;
}

const TCodePageTable* CodePageTable(uint32_t CodePage) {
  if (CodePage == 0) CodePage = ANSI_CODE_PAGE;
  // Tables are built once and never freed, so the pointers handed out stay valid.
  static std::mutex section;
  static std::map<uint32_t, std::unique_ptr<TCodePageTable>> tables;
  std::lock_guard guard(section);
  auto found = tables.find(CodePage);
  if (found != tables.end()) return found->second.get();

  UErrorCode status = U_ZERO_ERROR;
  std::string name = "windows-" + std::to_string(CodePage);
  UConverter* converter = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || converter == nullptr || ucnv_getMaxCharSize(converter) != 1) {
    if (converter) ucnv_close(converter);
    // The null entry records the failure, so later calls return nullptr without trying ICU again.
    tables.emplace(CodePage, nullptr);
    return nullptr;
  }
  auto table = std::make_unique<TCodePageTable>();
  table->CodePage = CodePage;
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    UChar out[4] = {};
    status = U_ZERO_ERROR;
    ucnv_reset(converter);
    int32_t n = ucnv_toUChars(converter, out, 4, &in, 1, &status);
    char16_t c = static_cast<char16_t>(b);
    // A failed decode, U+FFFD, or a 0x1A from another byte leaves c at the byte's own value: an
    // undefined 0x81 becomes U+0081.
    if (U_SUCCESS(status) && n == 1 && out[0] != 0xFFFD && (out[0] != 0x1A || b == 0x1A)) {
      c = out[0];
    }
    table->ToUnicode[b] = c;
    table->FSorted[b] = {c, static_cast<uint8_t>(b)};
  }
  ucnv_close(converter);
  // Where two bytes decode to one character, the lower byte wins.
  std::stable_sort(table->FSorted.begin(), table->FSorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const TCodePageTable* result = table.get();
  tables.emplace(CodePage, std::move(table));
  return result;
}

}  // namespace zplat
