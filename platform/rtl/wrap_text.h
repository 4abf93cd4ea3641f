// Word wrapping of display text: long lines broken after a space, comma or hyphen, each break
// a CR LF inserted into the text, so that the wrapped text stays one string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zplat {

// Greedy wrapping at MaxColumn characters. A line longer than MaxColumn breaks after the last
// space, comma or hyphen at or before column MaxColumn; the character stays at the line's
// end. A run without one stays whole and breaks after the first that follows. A CR or LF in
// the text ends a line and starts the count again. Removing the inserted CR LF pairs gives
// the text back.
std::string WrapText(std::string_view Text, size_t MaxColumn);

}  // namespace zplat
