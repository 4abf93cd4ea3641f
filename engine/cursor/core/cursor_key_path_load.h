// Loading one index slot's definition into a key path, for the code that works on an index
// other than the cursor's current one (rebuilding, key checks and key upkeep of changes).
#pragma once

#include <cstdint>

#include "engine/storage/cache/cursor_key_path.h"

namespace zeltim {

class TDataTable;

// Copies the slot's definition, with the table's definitions of its key fields, into Path;
// physical order (or a slot without a definition) clears it.
void LoadKeyPath(TDataTable& Table, uint8_t IndexPos, TCursorKeyPath& Path);

}  // namespace zeltim
