// A stand-in for the open table that owns an index file, for the fuzz targets and the seed
// tool: the tests' stand-in index owner, shared, not in a transaction, with strict change
// detection, a fixed set of fields of every key type, the page size the input chooses, and a
// fixed key when the input says the table is encrypted.
#pragma once

#include <cstdint>

#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/index/index_file.h"
#include "tests/support/stand_in_index_owner.h"

namespace zeltim::fuzz {

class TFuzzIndexTable : public test::TStandInIndexOwner {
 public:
  // The first byte of an index file input: bits 0 and 1 choose the page size (1,024, 2,048,
  // 4,096 or 16,384 bytes), bit 2 encrypts.
  explicit TFuzzIndexTable(uint8_t Settings);
};

// The key path a cursor sets up for the slot of File, under a fixed locale.
void SetKeyPath(TIndexFile& File, uint8_t Slot, TCursorKeyPath& Path);

}  // namespace zeltim::fuzz
