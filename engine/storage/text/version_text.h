// The format versions of table files: the version byte in each file header and the
// release text it stands for. Byte 6 is the current format.
#pragma once

#include <cstdint>
#include <string>

namespace zeltim {

constexpr uint8_t CURRENT_TABLE_VERSION = 6;

// True for the known formats, 0 to 6.
bool ValidVersion(uint8_t VersionByte);
// "1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00" for 0 to 6; empty for other bytes.
std::string VersionToStr(uint8_t VersionByte);

}  // namespace zeltim
