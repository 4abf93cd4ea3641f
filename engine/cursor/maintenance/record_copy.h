// Copying one record's values from a cursor into a new record of another table, field by
// field: the shared step of optimising and copying a table, which rebuild a table record by
// record through a second cursor.
#pragma once

#include <cstdint>
#include <span>

namespace zeltim {

class TDataCursor;

// Each target field I (1-based, of Target's table) takes the value of source field
// SourceFields[I - 1]: a physical field of Source with SourcePhysical, else a visible one.
// NULL stays NULL, a BLOB value is copied whole (left open on TargetRecord for the append to
// write), any other value as it is. TargetRecord starts initialised by the caller.
void CopyRecordValues(TDataCursor& Source, uint8_t* SourceRecord, bool SourcePhysical,
                      std::span<const uint16_t> SourceFields, TDataCursor& Target,
                      uint8_t* TargetRecord);

}  // namespace zeltim
