#include "app/text/turkish_case.h"

#include <cstdint>

#include "platform/win/code_page.h"
#include "platform/win/locale_case.h"

namespace korvadin {

namespace {

// Turkish (Turkey): its case rules pair "i" with "İ" and "ı" with "I".
constexpr int32_t TURKISH_LOCALE = 0x041F;

}  // namespace

std::string TurkishUpper(const std::string& Text) {
  std::string ansi = zplat::Utf8ToAnsi(Text);
  zplat::UpperLocaleText(TURKISH_LOCALE, ansi.data());
  return zplat::AnsiToUtf8(ansi);
}

bool SameTurkishText(const std::string& A, const std::string& B) {
  return TurkishUpper(A) == TurkishUpper(B);
}

}  // namespace korvadin
