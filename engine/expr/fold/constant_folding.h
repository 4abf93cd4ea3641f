// The prepared copy of a verified tree that cursor filters, joins and WHERE clauses evaluate:
// field-free sub-trees evaluated once into constants of the type they meet, string equality
// with trailing wildcards and LIKE with a literal prefix turned into partial comparisons,
// comparisons without case flagged. The source tree is only read (and evaluated).
#pragma once

#include <cstdint>

#include "engine/expr/tree/exp_callbacks.h"
#include "engine/expr/tree/exp_token.h"

namespace zeltim {

// A new tree the caller owns and frees with FreeExpTokens; nullptr for nullptr and for a
// root of kind etNULL, etCOMPARE or etTUPLE (inside a tree such nodes are copied whole).
// NoPartialMatch keeps = 'abc*' a comparison of the whole text; CaseInsensitive compares
// String constants, and LIKE patterns, without regard to case: every LIKE is marked, the
// partial comparison a trailing '%' makes included, and a field-free sub-tree is folded as
// if its LIKEs were marked too. The copy's parent links point
// into the copy; its root has none. Whatever evaluating a field-free sub-tree raises passes
// on, and nothing of the copy is left.
//
// With NoPartialMatch set and CaseInsensitive clear (the SQL settings) the copy answers as
// the source tree, or both raise; only a field-free sub-tree is evaluated once even where the
// source would skip it, and one that depends on the moment keeps the value it had then. So:
// - a constant that does not convert exactly into the compared type keeps its own type and
//   value, flagged InvalidValue, and the comparison stays exact;
// - LIKE with a pattern of nothing but '%' becomes <> NULL (NOT LIKE: = NULL), since NULL
//   is LIKE nothing, where = '*' keeps its meaning of a test true for every record;
// - a LIKE node takes its CaseInsensitive flag from the option (or keeps its own) and never
//   from UPPER or LOWER on both sides: the evaluator matches a flagged LIKE ignoring case,
//   which would change the answer of LOWER(Name) LIKE LOWER(x).
TExpToken* CopyFoldedExpTokens(TExpToken* ExpToken, void* ClientData,
                               pEvaluateFieldCallback FieldCallback, bool NoPartialMatch,
                               bool CaseInsensitive, int32_t LocaleID);

// A new etCONST node (the caller owns it) holding SubTree's value for the record (nullptr
// when folding), in Reference's type when the value converts into it exactly (see
// ConvertConstantValue). A String value, a value of Reference's type, a NULL met by a text,
// and a pair without a conversion rule keep their own type; a value that does not convert
// exactly keeps its own type and value and is flagged InvalidValue. Any other NULL takes
// Reference's type with zeroed bytes. SubTree is evaluated in place.
TExpToken* EvaluateConstantExpToken(const TExpToken& Reference, TExpToken& SubTree,
                                    const void* RecordData, int32_t LocaleID,
                                    pEvaluateFieldCallback FieldCallback, void* ClientData);

}  // namespace zeltim
