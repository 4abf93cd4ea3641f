// UTF-8 text as code points and back, for the writers and readers that count or encode
// characters one by one (exports, RTF).
#pragma once

#include <string>
#include <string_view>

namespace zplat {

// The code points of UTF-8 text; a byte that starts no valid sequence stands for itself as
// U+FFFD.
std::u32string Utf8CodePoints(std::string_view Text);
// The UTF-8 text of code points.
std::string CodePointsToUtf8(std::u32string_view Text);

}  // namespace zplat
