// SQL string literals: quoting a text so that SQL reads it back unchanged, and undoubling
// the quote characters of a literal's inside.
#pragma once

#include <string>
#include <string_view>

namespace zeltim {

// 'a''b' for a'b; control characters go outside the quotes as #code joined with "+":
// "a", CR, LF, "b" gives 'a'+#13+#10+'b'.
std::string QuoteSQLString(std::string_view Text);

// Every pair of equal quote characters becomes one, scanning from the end. A QuoteChar of
// '"' or '\'' restricts this to that character; any other QuoteChar undoubles both kinds.
// Enclosing quotes stay.
std::string UndoubleQuotes(char QuoteChar, std::string_view Text);

}  // namespace zeltim
