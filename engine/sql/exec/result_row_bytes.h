// The byte form of a result row: equal values must be equal bytes, since DISTINCT and the set
// operations compare rows by the digest of their bytes and groups by their index keys.
#pragma once

#include <cstdint>

namespace zeltim {

class TDataCursor;

// Puts every field of Row (a record buffer of Result's table) into its one byte form: a NULL
// field's value bytes zero, a string zeroed after its end, 0.0 for -0.0, a BOOLEAN 0 or 1.
// BLOB fields are left as they are: their bytes are references, which no digest reads.
void NormalizeResultRow(TDataCursor& Result, uint8_t* Row);

}  // namespace zeltim
