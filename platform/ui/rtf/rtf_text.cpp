/*
 * Walks UTF-32 text once and appends RTF escapes to the caller's string, choosing the form by code
 * point: plain ASCII, a Windows-1254 byte, or UTF-16 units when that code page has no byte for it.
 */
#include "platform/ui/rtf/rtf_text.h"

#include "platform/win/code_page_table.h"

namespace zplat {

void AppendRtfText(std::string& Out, std::u32string_view Text) {
  static const char* const Hex = "0123456789abcdef";
  const TCodePageTable* Turkish = CodePageTable(1254);
  const auto PutUnit = [&](uint32_t Unit) {
    Out += "\\u" + std::to_string(static_cast<int16_t>(static_cast<uint16_t>(Unit))) + "?";
  };
  for (size_t I = 0; I < Text.size(); ++I) {
    const char32_t Code = Text[I];
    if (Code == '\\' || Code == '{' || Code == '}') {
      Out += '\\';
      Out += char(Code);
    } else if (Code == '\r' || Code == '\n' || Code == 0x2028) {
      if (Code == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
      Out += "\\line ";
    } else if (Code == '\t') {
      Out += "\\tab ";
    } else if (Code < 0x20 || Code == 0x7F) {
      Out += '?';
    } else if (Code < 0x80) {
      Out += char(Code);
    } else if (Code < 0x10000) {
      const int Byte = Turkish && (Code < 0xD800 || Code > 0xDFFF)
                           ? Turkish->FromUnicode(char16_t(Code))
                           : -1;
      // A byte below 0x80, or the -1 for no match, goes out as Unicode.
      if (Byte >= 0x80) {
        Out += "\\'";
        Out += Hex[Byte >> 4];
        Out += Hex[Byte & 15];
      } else {
        PutUnit(Code);
      }
    } else if (Code <= 0x10FFFF) {
      // U+1F600 less 0x10000 is 0xF600, giving the pair 0xD83D and 0xDE00.
      PutUnit(0xD800 + ((Code - 0x10000) >> 10));
      PutUnit(0xDC00 + ((Code - 0x10000) & 0x3FF));
    } else {
      Out += '?';
    }
  }
}

uint32_t RtfCharsetCodePage(int Charset) {
  switch (Charset) {
    case 0: return 1252;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

}  // namespace zplat
