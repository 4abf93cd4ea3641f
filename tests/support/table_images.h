// The three files of a closed table read straight from disk for the table census: the data
// file's header, field definitions and records, the BLOB file's blocks and the index file's
// definitions and page entries. Headers and definitions go through the engine's byte codecs;
// chains, free lists and the packed entries of index pages are walked and unpacked here,
// apart from the engine's caches and B-tree code, so that a census does not trust the code
// it checks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_header.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_header.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/records/data_header.h"
#include "engine/storage/records/field_definition.h"

namespace zeltim::test {

// One entry of an index page: the key and the pointer (a record number on a leaf, a child
// page above it).
struct TPageEntry {
  std::vector<uint8_t> Key;
  int32_t Pointer = 0;
};

struct TPageImage {
  TPageHeader Header;
  std::vector<TPageEntry> Entries;
  bool IsLeaf() const { return Header.PageType == PAGE_LEAF || Header.PageType == PAGE_ROOT_LEAF; }
};

class TTableImages {
 public:
  // Reads the data file at DataPath and the index and BLOB files beside it (same name, the
  // engine's default extensions). Problems that keep the files from being read at all go to
  // Findings; the table is then not Readable.
  TTableImages(const std::string& DataPath, std::vector<std::string>& Findings);

  bool Readable() const { return FReadable; }
  const TDataHeader& Data() const { return FData; }
  const std::vector<TFieldDefinition>& Fields() const { return FFields; }
  // Records 1 to RecordsUsed.
  int32_t RecordsUsed() const { return FRecordsUsed; }
  const uint8_t* Record(int32_t Number) const;
  const TFieldDefinition* FieldByNumber(uint16_t FieldNum) const;

  bool HasBlobFile() const { return FBlob.has_value(); }
  const TBlobHeader& BlobHeader() const { return *FBlob; }
  // Blocks 1 to BlocksUsed.
  int32_t BlocksUsed() const { return FBlocksUsed; }
  TBlockHeader Block(int32_t Number) const;
  const uint8_t* BlockPayload(int32_t Number) const;
  int32_t BlockPayloadSize() const { return FData.BlobBlockSize - BLOCK_HEADER_SIZE; }
  // The stored bytes of the value whose chain starts at First, walked by NextNumber as far as
  // its TotalLength reaches; nullopt for a chain that cannot give them.
  std::optional<std::vector<uint8_t>> StoredValue(int32_t First) const;

  bool HasIndexFile() const { return FIndex.has_value(); }
  const TIndexHeader& IndexHeader() const { return *FIndex; }
  const TIndexDefinition& IndexDefinition(int32_t Slot) const { return FDefinitions[Slot]; }
  int32_t PagesUsed() const { return FPagesUsed; }
  // The index file's size, and the stored bytes of one definition slot (0 to 31).
  int64_t IndexFileSize() const { return static_cast<int64_t>(FIndexBytes.size()); }
  std::span<const uint8_t> IndexDefinitionImage(int32_t Slot) const;
  // Page Number unpacked with the key parameters of Slot's definition (none for a data page);
  // nullopt for a number outside the file or entries that do not fit the page.
  std::optional<TPageImage> Page(int32_t Number, int32_t Slot) const;
  // The payload of page Number, the bytes after its header.
  const uint8_t* PagePayload(int32_t Number) const;
  int32_t PagePayloadSize() const { return FData.IndexPageSize - PAGE_HEADER_SIZE; }

 private:
  bool FReadable = false;
  std::string FDataBytes;
  TDataHeader FData;
  std::vector<TFieldDefinition> FFields;
  int64_t FRecordsStart = 0;
  int32_t FRecordsUsed = 0;

  std::optional<TBlobHeader> FBlob;
  std::string FBlobBytes;
  int32_t FBlocksUsed = 0;

  std::optional<TIndexHeader> FIndex;
  std::array<TIndexDefinition, INDEX_SLOT_COUNT> FDefinitions{};
  std::string FIndexBytes;
  int32_t FPagesUsed = 0;
};

}  // namespace zeltim::test
