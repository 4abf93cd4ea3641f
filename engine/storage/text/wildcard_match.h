// The matcher of file-name masks ("*.dat"), with which the engine lists the in-memory files
// of a folder, and its SQL-style form ("%" and "_").
#pragma once

#include <string_view>

namespace zeltim {

// "*" ("%" in SQL style) matches any run of characters, also none; in SQL style "_" matches
// exactly one character (in the plain style "?" is an ordinary character). Escape (empty for
// none) makes the next mask character literal. Without CaseSensitive letters compare by
// root case folding.
bool MatchWildcard(std::string_view Text, std::string_view Mask, bool SQLStyle,
                   std::string_view Escape, bool CaseSensitive);

}  // namespace zeltim
