// Text helpers of the export writers: escaping for the markup formats (HTML and XML) and the
// code points of UTF-8 text for the formats that count or encode characters.
#pragma once

#include <string>
#include <string_view>

namespace zplat {

// "&", "<", ">" and '"' as entities. Control characters XML cannot hold become "?"; a CR is
// kept as a character reference so readers do not fold it into the line feed.
std::string EscapeMarkup(std::string_view Text);

// The code points of UTF-8 text; a byte that starts no valid sequence stands for itself as
// U+FFFD.
std::u32string Utf8CodePoints(std::string_view Text);
// The UTF-8 text of code points.
std::string CodePointsToUtf8(std::u32string_view Text);

}  // namespace zplat
