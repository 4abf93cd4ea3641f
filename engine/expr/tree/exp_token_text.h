// Writes an expression tree back as SQL-like text, for query plans and the SQL engine's
// messages.
#pragma once

#include <string>

#include "engine/expr/tree/exp_token.h"

namespace zeltim {

// The empty text for nullptr. Operands are put in parentheses where the parser would not read
// them back in their place, so (a OR b) AND c and a - (b - c) keep their meaning.
std::string ExpTokensToText(const TExpToken* ExpToken);

}  // namespace zeltim
