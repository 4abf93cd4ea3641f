// Text helpers of the export writers: escaping for the markup formats (HTML and XML); the
// code points of UTF-8 text come with it for the formats that count or encode characters.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/utf8_text.h"

namespace zplat {

// "&", "<", ">" and '"' as entities. Control characters XML cannot hold become "?"; a CR is
// kept as a character reference so readers do not fold it into the line feed. In an attribute
// (where readers turn them into blanks) line feeds and tabs are references too.
std::string EscapeMarkup(std::string_view Text, bool Attribute = false);

}  // namespace zplat
