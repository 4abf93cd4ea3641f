#include "platform/win/locale_compare.h"

#include <unicode/ucol.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/code_page_table.h"
#include "platform/win/locale_case.h"
#include "platform/win/locale_table.h"

namespace zplat {
namespace {

struct TCollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

struct TLocaleCollator {
  std::unique_ptr<UCollator, TCollatorCloser> Collator;
  const TCodePageTable* CodePage = nullptr;
};

// Primary strength drops accents; the case level brings case back unless it is ignored. ICU's
// symbols are not ignorable by default, which is the string sort.
TLocaleCollator OpenCollator(int32_t LocaleID, bool IgnoreCase) {
  TLocaleCollator result;
  const TWindowsLocale* locale = FindWindowsLocale(LocaleID);
  if (locale == nullptr) return result;
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(locale->ICULocale, &status);
  if (U_FAILURE(status) || collator == nullptr) return result;
  result.Collator.reset(collator);
  ucol_setStrength(collator, UCOL_PRIMARY);
  ucol_setAttribute(collator, UCOL_CASE_LEVEL, IgnoreCase ? UCOL_OFF : UCOL_ON, &status);
  result.CodePage = CodePageTable(locale->AnsiCodePage);
  if (U_FAILURE(status) || result.CodePage == nullptr) result.Collator.reset();
  return result;
}

// Collators keep per-call state, so each thread opens its own, once per locale and case mode.
const TLocaleCollator& CollatorFor(int32_t LocaleID, bool IgnoreCase) {
  thread_local std::map<std::pair<int32_t, bool>, TLocaleCollator> collators;
  thread_local std::pair<int32_t, bool> lastKey{0, false};
  thread_local const TLocaleCollator* last = nullptr;
  const std::pair<int32_t, bool> key{LocaleID, IgnoreCase};
  if (last != nullptr && lastKey == key) return *last;
  auto it = collators.find(key);
  if (it == collators.end()) it = collators.emplace(key, OpenCollator(LocaleID, IgnoreCase)).first;
  lastKey = key;
  last = &it->second;
  return *last;
}

// UTF-16 form of 8-bit text, on the stack for the usual short texts.
class TWideText {
 public:
  TWideText(const TCodePageTable& CodePage, const char* Text, size_t Length) : FLength(Length) {
    UChar* out = FShort;
    if (Length > sizeof(FShort) / sizeof(FShort[0])) {
      FLong.resize(Length);
      out = FLong.data();
    }
    for (size_t i = 0; i < Length; ++i) {
      out[i] = CodePage.ToUnicode[static_cast<unsigned char>(Text[i])];
    }
    FData = out;
  }
  const UChar* Data() const { return FData; }
  int32_t Length() const { return static_cast<int32_t>(FLength); }

 private:
  UChar FShort[256];
  std::vector<UChar> FLong;
  const UChar* FData = nullptr;
  size_t FLength;
};

int Collate(int32_t LocaleID, const char* Text1, size_t Length1, const char* Text2, size_t Length2,
            bool IgnoreCase) {
  const TLocaleCollator& collator = CollatorFor(LocaleID, IgnoreCase);
  if (!collator.Collator) return -2;
  TWideText wide1(*collator.CodePage, Text1, Length1);
  TWideText wide2(*collator.CodePage, Text2, Length2);
  switch (ucol_strcoll(collator.Collator.get(), wide1.Data(), wide1.Length(), wide2.Data(),
                       wide2.Length())) {
    case UCOL_LESS:
      return -1;
    case UCOL_GREATER:
      return 1;
    default:
      return 0;
  }
}

int Sign(int Value) { return Value < 0 ? -1 : (Value > 0 ? 1 : 0); }

// Byte order up to Length bytes or the first terminator (Length 0: the whole texts).
int CompareBytesToTerminator(const char* Text1, const char* Text2, size_t Length) {
  return Sign(Length == 0 ? std::strcmp(Text1, Text2) : std::strncmp(Text1, Text2, Length));
}

}  // namespace

int CompareLocaleChar(int32_t LocaleID, char C1, char C2) {
  if (LocaleID == 0) {
    const auto b1 = static_cast<unsigned char>(C1), b2 = static_cast<unsigned char>(C2);
    return b1 < b2 ? -1 : (b1 > b2 ? 1 : 0);
  }
  return Collate(LocaleID, &C1, 1, &C2, 1, false);
}

int CompareLocaleText(int32_t LocaleID, const char* Text1, const char* Text2, size_t Length,
                      bool IgnoreCase) {
  if (LocaleID != 0) {
    const size_t length1 = Length == 0 ? std::strlen(Text1) : strnlen(Text1, Length);
    const size_t length2 = Length == 0 ? std::strlen(Text2) : strnlen(Text2, Length);
    return Collate(LocaleID, Text1, length1, Text2, length2, IgnoreCase);
  }
  if (!IgnoreCase) return CompareBytesToTerminator(Text1, Text2, Length);
  // Upper-case copies of both texts compared as bytes; the copies stop at the terminator or
  // after Length bytes, whichever comes first.
  const size_t length1 = Length == 0 ? std::strlen(Text1) : strnlen(Text1, Length);
  const size_t length2 = Length == 0 ? std::strlen(Text2) : strnlen(Text2, Length);
  std::string copy1(Text1, length1), copy2(Text2, length2);
  UpperLocaleText(0, copy1.data());
  UpperLocaleText(0, copy2.data());
  return CompareBytesToTerminator(copy1.c_str(), copy2.c_str(), Length);
}

}  // namespace zplat
