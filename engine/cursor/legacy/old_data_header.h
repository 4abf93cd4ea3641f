// The 127-byte data header of the older table formats (versions 0 to 5): its image, the
// scrambling that hides an encrypted table's password and description in it, and the
// current header it stands for. Reading a closed table's information and upgrading a table
// both read old headers through this.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/storage/records/data_header.h"

namespace zeltim {

constexpr size_t OLD_DATA_HEADER_SIZE = 127;
// The last format version with the old header.
constexpr uint8_t LAST_OLD_TABLE_VERSION = 5;
// Text slots: a length byte, then room for this many characters.
constexpr size_t OLD_DESCRIPTION_CAPACITY = 50;
constexpr size_t OLD_PASSWORD_CAPACITY = 15;
// The seeds with which an encrypted old header's password and description slots (length
// byte included) are scrambled, each slot on its own.
constexpr uint8_t OLD_HEADER_UP_SEED = 0x3D;
constexpr uint8_t OLD_HEADER_DOWN_SEED = 0xA7;
// Scrambles (and unscrambles) one unit of an encrypted old table with the header's seeds,
// from the unit's first byte: each field definition, record, index header, index page and
// BLOB block on its own.
void ScrambleOldImage(uint8_t* Image, size_t Size);

// The index page size every old table had.
constexpr int32_t OLD_INDEX_PAGE_SIZE = 4096;

struct TOldDataHeader {
  int32_t UpdateStamp = 0;
  int32_t BlobBlockSize = 0;
  uint8_t VersionNum = 0;
  int32_t NextFreeRecord = 0;
  int32_t NextEndingRecord = 0;
  // Record IDs and auto-increment values shared one counter.
  int32_t LastID = 0;
  uint16_t RecordLength = 0;
  uint16_t FieldCount = 0;
  uint16_t BlobFieldCount = 0;
  double LastUpdated = 0;   // stored as the current header stores it
  std::string Description;  // plain text, at most 50 characters
  bool Encrypted = false;
  std::string Password;  // plain text, at most 15 characters
  uint16_t LanguageID = 0;
  uint16_t SortID = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  int32_t LastBlobSignature = 0;  // kept by versions 4 and 5 only; 0 for the others
};

// The header of an image. An encrypted header's password and description are unscrambled;
// length bytes are clamped to their slots.
void DecodeOldDataHeader(std::span<const uint8_t, OLD_DATA_HEADER_SIZE> Image,
                         TOldDataHeader& Header);

// The current header an old one stands for while the table is read as it is: the counters,
// sizes and texts taken over, the one ID counter as both LastRecordID and LastAutoIncID, no
// record count, 4,096-byte index pages, the engine's signature digest, no password digest,
// and the locale built from the sort and language identifiers. The version stays the old.
TDataHeader ConvertOldDataHeader(const TOldDataHeader& Header);

}  // namespace zeltim
