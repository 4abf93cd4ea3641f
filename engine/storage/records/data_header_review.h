// The consistency rules of a data file's header and field definitions and their repair: each
// problem found becomes one log line and, when repairing, is mended in memory. TDataFile's
// CheckHeader and RepairHeader run them on the header, the definitions and the file's size.
#pragma once

#include <cstdint>
#include <span>

#include "engine/storage/records/repair_log.h"

namespace zeltim {

struct TDataHeader;
struct TFieldDefinition;

enum class TDataHeaderReview : uint8_t {
  // Stops at the first problem: the log raises. The BLOB field count is not looked at; the
  // recomputed value sizes of a sound header are kept.
  Check,
  // Logs every problem and changes nothing.
  Verify,
  // Logs every problem with its outcome and mends it; the free-record list is emptied and
  // the header marked dirty in any case.
  Repair,
};

// Definitions are the header's fields in position order. FileSize is the data file's size;
// a repair sets it to the size that holds whole records only, which the caller cuts the file
// to. Verifying reports exactly the problems that repairing would mend. True when nothing was
// wrong.
bool ReviewDataHeader(TDataHeaderReview Review, TDataHeader& Header,
                      std::span<TFieldDefinition* const> Definitions, int64_t& FileSize,
                      const TRepairLog& Log);

}  // namespace zeltim
