// The escaping of text inside RTF, shared by every RTF the program writes (letters, exports,
// report pages), and the Windows code pages the RTF character sets stand for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zplat {

// Appends Text as RTF text for a document declared "\ansicpg1254": ASCII as it is with "\",
// "{" and "}" escaped, Windows-1254 letters as \'hh, everything else as \uN? (N signed
// 16-bit, characters beyond the first plane as their two surrogates, "?" for readers that
// skip Unicode). Line breaks (CR LF, CR, LF, U+2028) become \line, tabs \tab; other control
// characters, which RTF text cannot hold, become "?".
void AppendRtfText(std::string& Out, std::u32string_view Text);

// The Windows code page of an RTF font character set (\fcharset), 0 when it names none.
uint32_t RtfCharsetCodePage(int Charset);

}  // namespace zplat
