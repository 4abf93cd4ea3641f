// Reading a record's BLOB field whole through its cursor: the step that copying records,
// building result rows and comparing merged rows share, each of which needs the value's
// bytes rather than an open handle.
#pragma once

#include <cstdint>
#include <vector>

namespace zeltim {

class TDataCursor;

// The whole value of field Field of Record (a physical field with Physical, else a visible
// one), read through a handle opened and freed here, also when the read fails. SystemBlob
// marks that open as the engine's own, one a user's read-write open of the same value may
// take over while it lasts. Callers tell a NULL field from an empty value beforehand.
std::vector<uint8_t> ReadBlobValue(TDataCursor& Cursor, uint16_t Field, uint8_t* Record,
                                   bool Physical, bool SystemBlob);

}  // namespace zeltim
