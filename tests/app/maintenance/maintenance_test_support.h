// What the maintenance tests share: the report "BS.txt" read back line by line, and an index
// damaged on purpose so that verifying finds it and repairing has work to do.
#pragma once

#include <string>
#include <vector>

#include "tests/components/dropped_index_key.h"

namespace korvadin::test {

// The lines of the maintenance report, each ended by "\r\n" in the file.
std::vector<std::string> MaintenanceReportLines();

using zeltim::test::DropFirstKey;

}  // namespace korvadin::test
