// The table the table-stream fuzz target loads into and its seeds are written from: a field
// of every type, an index, a full-text field and a few records, made afresh in memory the
// same way every time, so that record numbers, IDs and hashes of its seeds stay valid.
#pragma once

namespace zeltim {
class TDataCursor;
}

namespace zeltim::fuzz {

// The open, exclusive cursor on the table, made again (records included) on every call.
TDataCursor& FreshStreamTable();

}  // namespace zeltim::fuzz
