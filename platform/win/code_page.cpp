#include "platform/win/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zplat {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Every character the code page lacks becomes the substitute. ICU's own substitution drops
// the default-ignorable ones (zero-width spaces, direction marks) instead, so an invisible
// character between two words of an SQL text would vanish and join them into one.
void SubstituteEveryCharacter(const void*, UConverterFromUnicodeArgs* Args, const UChar*, int32_t,
                              UChar32, UConverterCallbackReason Reason, UErrorCode* Status) {
  if (Reason > UCNV_IRREGULAR) return;
  *Status = U_ZERO_ERROR;
  ucnv_cbFromUWriteSub(Args, 0, Status);
}

// Whether the converter reads bytes 0 to 127 as the characters of the same codes and writes
// those characters back as the same bytes: then a text of such bytes alone is its own
// conversion, in either direction.
bool KeepsAscii(UConverter* Converter) {
  char bytes[128];
  UChar wide[128];
  for (int i = 0; i < 128; ++i) bytes[i] = char(i);
  UErrorCode status = U_ZERO_ERROR;
  if (ucnv_toUChars(Converter, wide, 128, bytes, 128, &status) != 128 || U_FAILURE(status)) {
    return false;
  }
  for (int i = 0; i < 128; ++i) {
    if (wide[i] != UChar(i)) return false;
  }
  char back[128];
  status = U_ZERO_ERROR;
  ucnv_reset(Converter);
  if (ucnv_fromUChars(Converter, back, 128, wide, 128, &status) != 128 || U_FAILURE(status)) {
    return false;
  }
  ucnv_reset(Converter);
  return std::memcmp(back, bytes, 128) == 0;
}

// A converter per thread and code page: ICU converters keep state and are not shared.
struct TPageConverter {
  UConverter* Converter;
  bool KeepsAscii;
};
TPageConverter ConverterFor(uint32_t CodePage) {
  thread_local uint32_t cachedPage = 0;
  thread_local ConverterPtr cached;
  thread_local bool cachedKeepsAscii = false;
  if (CodePage == 0) CodePage = ANSI_CODE_PAGE;
  if (!cached || cachedPage != CodePage) {
    UErrorCode status = U_ZERO_ERROR;
    std::string name = "windows-" + std::to_string(CodePage);
    ConverterPtr conv(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !conv) {
      throw std::runtime_error("code page " + std::to_string(CodePage) + " is not available");
    }
    // Unmappable characters become '?', as the platform's conversion did.
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(conv.get(), "?", 1, &status);
    ucnv_setFromUCallBack(conv.get(), SubstituteEveryCharacter, nullptr, nullptr, nullptr, &status);
    cached = std::move(conv);
    cachedPage = CodePage;
    cachedKeepsAscii = KeepsAscii(cached.get());
  }
  ucnv_reset(cached.get());
  return {cached.get(), cachedKeepsAscii};
}

// The UTF-8 converter of this thread, reset; nullptr when ICU cannot make one. Opening one
// per conversion cost more than most conversions.
UConverter* Utf8Converter() {
  thread_local ConverterPtr cached;
  if (!cached) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open("UTF-8", &status));
    if (U_FAILURE(status)) return nullptr;
    cached = std::move(conv);
  }
  ucnv_reset(cached.get());
  return cached.get();
}

}  // namespace

std::string CodePageToUtf8(std::string_view Text, uint32_t CodePage) {
  if (Text.empty()) return {};
  const TPageConverter page = ConverterFor(CodePage);
  if (page.KeepsAscii && IsAscii(Text)) return std::string(Text);
  std::vector<UChar> wide(Text.size() * 2 + 4);
  UErrorCode status = U_ZERO_ERROR;
  int32_t wideLen = ucnv_toUChars(page.Converter, wide.data(), static_cast<int32_t>(wide.size()),
                                  Text.data(), static_cast<int32_t>(Text.size()), &status);
  if (U_FAILURE(status)) return std::string(Text);
  UConverter* utf8 = Utf8Converter();
  if (utf8 == nullptr) return std::string(Text);
  std::string out(static_cast<size_t>(wideLen) * 3 + 4, '\0');
  status = U_ZERO_ERROR;
  int32_t outLen = ucnv_fromUChars(utf8, out.data(), static_cast<int32_t>(out.size()), wide.data(),
                                   wideLen, &status);
  if (U_FAILURE(status)) return std::string(Text);
  out.resize(static_cast<size_t>(outLen));
  return out;
}

std::string Utf8ToCodePage(std::string_view Text, uint32_t CodePage) {
  if (Text.empty()) return {};
  UConverter* utf8 = Utf8Converter();
  if (utf8 == nullptr) return std::string(Text);
  if (IsAscii(Text) && ConverterFor(CodePage).KeepsAscii) return std::string(Text);
  UErrorCode status = U_ZERO_ERROR;
  std::vector<UChar> wide(Text.size() + 4);
  int32_t wideLen = ucnv_toUChars(utf8, wide.data(), static_cast<int32_t>(wide.size()), Text.data(),
                                  static_cast<int32_t>(Text.size()), &status);
  if (U_FAILURE(status)) return std::string(Text);
  UConverter* conv = ConverterFor(CodePage).Converter;
  std::string out(static_cast<size_t>(wideLen) * 2 + 4, '\0');
  status = U_ZERO_ERROR;
  int32_t outLen = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()), wide.data(),
                                   wideLen, &status);
  if (U_FAILURE(status)) return std::string(Text);
  out.resize(static_cast<size_t>(outLen));
  return out;
}

}  // namespace zplat
