// What the maintenance tests share: the report "BS.txt" read back line by line, and an index
// damaged on purpose so that verifying finds it and repairing has work to do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvadin::test {

// The lines of the maintenance report, each ended by "\r\n" in the file.
std::vector<std::string> MaintenanceReportLines();

// Drops the key of the table's first record from the index in Slot, as a crash between
// writes could leave it.
void DropFirstKey(const std::string& Folder, const std::string& Table, uint8_t Slot);

}  // namespace korvadin::test
