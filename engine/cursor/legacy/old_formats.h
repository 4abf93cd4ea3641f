// Facts shared by the old file formats: the versions at which they changed, read by the
// readers of old tables and by the upgrade that converts them, and the update stamp that
// opens every old header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeltim {

// From this version on, field definitions take 768 bytes and index headers 4096.
constexpr uint8_t FIRST_LARGE_VERSION = 3;
// From this version on, BLOB references carry a signature and the data header keeps the
// last one given.
constexpr uint8_t FIRST_BLOB_SIGNATURE_VERSION = 4;
// From this version on, records are stored as now.
constexpr uint8_t FIRST_CURRENT_RECORD_VERSION = 5;

// Every old header starts with its update stamp.
constexpr size_t UPDATE_STAMP_AT = 0;

}  // namespace zeltim
