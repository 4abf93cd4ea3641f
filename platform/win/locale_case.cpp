/*
 * Changes 8-bit text to upper or lower case in place through two 256-byte tables per locale. A
 * call finds the locale's slot, builds its tables from the code page and ICU's simple mappings if
 * they are not there yet, then replaces the bytes up to the terminator. Built tables stay
 * unchanged, so threads share them without a lock.
 */
#include "platform/win/locale_case.h"

#include <unicode/uchar.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/code_page_table.h"
#include "platform/win/locale_table.h"

namespace zplat {
namespace {

bool IsTurkic(const char* ICULocale) {
  return std::strncmp(ICULocale, "tr", 2) == 0 || std::strncmp(ICULocale, "az", 2) == 0;
}

char16_t UpperOf(char16_t c, bool Turkic) {
  // u_toupper takes no locale and would give a plain "I" here.
  if (Turkic && c == u'i') return u'\u0130';
  return static_cast<char16_t>(u_toupper(c));
}

char16_t LowerOf(char16_t c, bool Turkic) {
  if (Turkic && c == u'I') return u'\u0131';
  return static_cast<char16_t>(u_tolower(c));
}

void BuildTables(const TCodePageTable& CodePage, bool Turkic, TCaseTables& Tables) {
  for (int b = 0; b < 256; ++b) {
    const char16_t c = CodePage.ToUnicode[b];
    const int upper = CodePage.FromUnicode(UpperOf(c, Turkic));
    const int lower = CodePage.FromUnicode(LowerOf(c, Turkic));
    Tables.Upper[b] = static_cast<uint8_t>(upper < 0 ? b : upper);
    Tables.Lower[b] = static_cast<uint8_t>(lower < 0 ? b : lower);
  }
}

// One slot per offered locale plus one for locale 0, each built once on first use.
struct TCaseSlot {
  std::once_flag Once;
  std::unique_ptr<TCaseTables> Tables;
};

TCaseSlot* Slots() {
  // Sized once and never grown: a once_flag can be neither copied nor moved, and callers hold
  // references into the array.
  static std::vector<TCaseSlot> slots(WindowsLocaleCount() + 1);
  return slots.data();
}

void MapInPlace(char* Text, const uint8_t* Map) {
  // Read as unsigned because plain char may be signed: byte 0xE9 would then index the table at
  // -23.
  for (auto* p = reinterpret_cast<unsigned char*>(Text); *p != 0; ++p) *p = Map[*p];
}

}  // namespace

const TCaseTables* LocaleCaseTables(int32_t LocaleID) {
  const TWindowsLocale* locale = nullptr;
  size_t index = WindowsLocaleCount();  // the slot of locale 0
  if (LocaleID != 0) {
    locale = FindWindowsLocale(LocaleID);
    if (locale == nullptr) return nullptr;
    index = WindowsLocaleIndex(*locale);
  }
  TCaseSlot& slot = Slots()[index];
  std::call_once(slot.Once, [&] {
    const TCodePageTable* codePage = CodePageTable(locale ? locale->AnsiCodePage : 0);
    // Returning here still completes the call_once, so the slot stays empty and later calls get
    // nullptr without another try.
    if (codePage == nullptr) return;
    auto tables = std::make_unique<TCaseTables>();
    BuildTables(*codePage, locale != nullptr && IsTurkic(locale->ICULocale), *tables);
    slot.Tables = std::move(tables);
  });
  return slot.Tables.get();
}

void UpperLocaleText(int32_t LocaleID, char* Text) {
  if (const TCaseTables* tables = LocaleCaseTables(LocaleID)) MapInPlace(Text, tables->Upper);
}

void LowerLocaleText(int32_t LocaleID, char* Text) {
  if (const TCaseTables* tables = LocaleCaseTables(LocaleID)) MapInPlace(Text, tables->Lower);
}

}  // namespace zplat
