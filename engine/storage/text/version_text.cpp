/*
 * Maps a version byte to its text by using it as an index into one table.
 */
#include "engine/storage/text/version_text.h"

#include <array>

namespace zeltim {
namespace {

// The order is the mapping, and the size sets the limit in ValidVersion.
constexpr std::array<const char*, 7> kVersionTexts = {"1.00", "1.02", "1.04", "1.08",
                                                      "2.00", "3.00", "4.00"};

}  // namespace

bool ValidVersion(uint8_t VersionByte) { return VersionByte < kVersionTexts.size(); }

std::string VersionToStr(uint8_t VersionByte) {
  return ValidVersion(VersionByte) ? kVersionTexts[VersionByte] : "";
}

}  // namespace zeltim
