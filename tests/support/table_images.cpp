/*
 * Loads a closed table's files whole into memory and gives out records, BLOB blocks and index
 * pages by number, counted from 1. The constructor does the loading: it decodes the headers and
 * definitions and compares each file's length with the counts in its header, and the accessors
 * then compute places in those bytes from the sizes found there. They depend on that work, so a
 * caller asks Readable before using them. StoredValue and Page also guard against broken links and
 * contents, answering nullopt where the bytes make no sense.
 */
#include "tests/support/table_images.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <span>

#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/text/path_routines.h"
#include "engine/storage/text/version_text.h"
#include "engine/storage/values/sort_keys.h"
#include "tests/support/file_contents.h"

namespace zeltim::test {

namespace {

int32_t GetLE32(const uint8_t* Bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | Bytes[i];
  return static_cast<int32_t>(value);
}

// The result points into the string's own bytes and is good as long as the string lives unchanged.
const uint8_t* BytesOf(const std::string& Text) {
  return reinterpret_cast<const uint8_t*>(Text.data());
}

// Tries to open the file for reading, so one that is there but cannot be opened counts as absent.
bool FileExists(const std::string& Path) {
  FILE* file = std::fopen(Path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

// FReadable is set in the last line, so each early return leaves the table unreadable. Tables that
// are passed over return without a finding; damaged ones add a line first.
TTableImages::TTableImages(const std::string& DataPath, std::vector<std::string>& Findings) {
  FDataBytes = ReadFileContents(DataPath);
  // A file shorter than a current header is no table of this format (an older header is
  // shorter): it waits for an upgrade, as older formats do.
  if (static_cast<int64_t>(FDataBytes.size()) < DATA_HEADER_SIZE) return;
  DecodeDataHeader(
      std::span<const uint8_t, DATA_HEADER_SIZE>(BytesOf(FDataBytes), DATA_HEADER_SIZE), FData);
  // Older formats wait for an upgrade, and an encrypted table's images need its password:
  // neither is read here.
  if (FData.VersionNum != CURRENT_TABLE_VERSION || FData.Encrypted) return;

  FRecordsStart = DataHeaderSize(FData.FieldCount);
  // Record places are multiples of RecordLength, so a length of zero is refused along with a file
  // that ends inside its field definitions.
  if (static_cast<int64_t>(FDataBytes.size()) < FRecordsStart || FData.RecordLength == 0) {
    Findings.push_back("data file shorter than its field definitions");
    return;
  }
  for (uint16_t i = 0; i < FData.FieldCount; ++i) {
    TFieldDefinition field;
    DecodeFieldDefinition(std::span<const uint8_t, FIELD_DEFINITION_SIZE>(
                              BytesOf(FDataBytes) + DATA_HEADER_SIZE + i * FIELD_DEFINITION_SIZE,
                              FIELD_DEFINITION_SIZE),
                          field);
    FFields.push_back(field);
  }
  // The header keeps the number the next record at the end will get: 8 means 7 records are in use.
  // The lower limit of 0 keeps a header with 0 there from giving a negative count.
  FRecordsUsed = std::max(FData.NextEndingRecord - 1, 0);
  const int64_t recordBytes = int64_t{FRecordsUsed} * FData.RecordLength;
  if (static_cast<int64_t>(FDataBytes.size()) - FRecordsStart < recordBytes) {
    Findings.push_back("data file holds fewer records than its header counts");
    return;
  }

  // Takes the last four characters for the extension, dot included, so DataPath must end in a dot
  // and three characters.
  const std::string base = DataPath.substr(0, DataPath.size() - 4);
  const std::string blobPath = base + GetDataEngine()->BlobExtension();
  // A missing BLOB file is not a finding here; the table can still become readable without it.
  if (FData.BlobFieldCount > 0 && FileExists(blobPath)) {
    FBlobBytes = ReadFileContents(blobPath);
    if (static_cast<int64_t>(FBlobBytes.size()) < BLOB_HEADER_SIZE ||
        FData.BlobBlockSize <= BLOCK_HEADER_SIZE) {
      Findings.push_back("BLOB file shorter than its header");
      return;
    }
    TBlobHeader header;
    DecodeBlobHeader(std::span<const uint8_t, BLOB_HEADER_IMAGE_SIZE>(BytesOf(FBlobBytes),
                                                                      BLOB_HEADER_IMAGE_SIZE),
                     header);
    FBlob = header;
    FBlocksUsed = std::max(header.NextEndingBlock - 1, 0);
    if (static_cast<int64_t>(FBlobBytes.size()) - BLOB_HEADER_SIZE <
        int64_t{FBlocksUsed} * FData.BlobBlockSize) {
      Findings.push_back("BLOB file holds fewer blocks than its header counts");
      return;
    }
  }

  const std::string indexPath = base + GetDataEngine()->IndexExtension();
  if (FileExists(indexPath)) {
    FIndexBytes = ReadFileContents(indexPath);
    if (static_cast<int64_t>(FIndexBytes.size()) < INDEX_PAGES_START ||
        FData.IndexPageSize <= PAGE_HEADER_SIZE) {
      Findings.push_back("index file shorter than its header and definitions");
      return;
    }
    TIndexHeader header;
    DecodeIndexHeader(
        std::span<const uint8_t, INDEX_HEADER_SIZE>(BytesOf(FIndexBytes), INDEX_HEADER_SIZE),
        header);
    FIndex = header;
    // Decodes the definitions of all slots, used or not, so that Page can look up the key layout
    // by slot number.
    for (size_t slot = 0; slot < INDEX_SLOT_COUNT; ++slot) {
      DecodeIndexDefinition(
          std::span<const uint8_t, INDEX_DEFINITION_SIZE>(
              BytesOf(FIndexBytes) + INDEX_HEADER_SIZE + slot * INDEX_DEFINITION_SIZE,
              INDEX_DEFINITION_SIZE),
          FDefinitions[slot]);
    }
    FPagesUsed = std::max(header.NextEndingPage - 1, 0);
    if (static_cast<int64_t>(FIndexBytes.size()) - INDEX_PAGES_START <
        int64_t{FPagesUsed} * FData.IndexPageSize) {
      Findings.push_back("index file holds fewer pages than its header counts");
      return;
    }
  }
  FReadable = true;
}

// A view of the stored bytes, not a copy. Slot is not checked and must be below INDEX_SLOT_COUNT.
std::span<const uint8_t> TTableImages::IndexDefinitionImage(int32_t Slot) const {
  return {BytesOf(FIndexBytes) + INDEX_HEADER_SIZE + size_t(Slot) * INDEX_DEFINITION_SIZE,
          INDEX_DEFINITION_SIZE};
}

// Number is not checked here; callers keep it from 1 to RecordsUsed. With records of 100 bytes,
// record 3 starts 200 bytes after the first.
const uint8_t* TTableImages::Record(int32_t Number) const {
  return BytesOf(FDataBytes) + FRecordsStart + int64_t{Number - 1} * FData.RecordLength;
}

// Searches by the stored field number, which need not match the field's place in the list; nullptr
// when no field has it.
const TFieldDefinition* TTableImages::FieldByNumber(uint16_t FieldNum) const {
  for (const TFieldDefinition& field : FFields) {
    if (field.FieldNum == FieldNum) return &field;
  }
  return nullptr;
}

TBlockHeader TTableImages::Block(int32_t Number) const {
  TBlockHeader header;
  DecodeBlockHeader(
      std::span<const uint8_t, BLOCK_HEADER_IMAGE_SIZE>(
          BytesOf(FBlobBytes) + BLOB_HEADER_SIZE + int64_t{Number - 1} * FData.BlobBlockSize,
          BLOCK_HEADER_IMAGE_SIZE),
      header);
  return header;
}

const uint8_t* TTableImages::BlockPayload(int32_t Number) const {
  return BytesOf(FBlobBytes) + BLOB_HEADER_SIZE + int64_t{Number - 1} * FData.BlobBlockSize +
         BLOCK_HEADER_SIZE;
}

// Follows the chain from First and joins the payloads up to the length kept in the first block.
// With payloads of 500 bytes and a length of 1200 it takes 500, 500 and 200. First 0 is an empty
// value, while nullopt means the chain cannot give what it promises.
std::optional<std::vector<uint8_t>> TTableImages::StoredValue(int32_t First) const {
  std::vector<uint8_t> value;
  if (First == 0) return value;
  if (First < 1 || First > FBlocksUsed) return std::nullopt;
  const int32_t total = Block(First).TotalLength;
  if (total < 0) return std::nullopt;
  std::set<int32_t> passed;
  int32_t number = First;
  while (static_cast<int32_t>(value.size()) < total) {
    // A block met twice would otherwise let a ring of blocks fill the value with repeated bytes.
    if (number < 1 || number > FBlocksUsed || !passed.insert(number).second) return std::nullopt;
    const TBlockHeader block = Block(number);
    const int32_t wanted =
        std::min<int32_t>(BlockPayloadSize(), total - static_cast<int32_t>(value.size()));
    // A block may hold more than is wanted from it, but not less: a short block in mid-chain would
    // shift all the bytes after it.
    if (block.Length < wanted) return std::nullopt;
    const uint8_t* payload = BlockPayload(number);
    value.insert(value.end(), payload, payload + wanted);
    number = block.NextNumber;
    if (number == 0) break;
  }
  if (static_cast<int32_t>(value.size()) != total) return std::nullopt;
  return value;
}

const uint8_t* TTableImages::PagePayload(int32_t Number) const {
  return BytesOf(FIndexBytes) + INDEX_PAGES_START + int64_t{Number - 1} * FData.IndexPageSize +
         PAGE_HEADER_SIZE;
}

// Decodes a page with the key layout of the index in Slot, which the page itself does not name, so
// the caller must pass the slot the page belongs to. A page outside the file, of an unknown type
// or with entries that do not fit gives nullopt.
std::optional<TPageImage> TTableImages::Page(int32_t Number, int32_t Slot) const {
  if (Number < 1 || Number > FPagesUsed) return std::nullopt;
  TPageImage page;
  const uint8_t* area = PagePayload(Number);
  DecodePageHeader(std::span<const uint8_t, PAGE_HEADER_IMAGE_SIZE>(area - PAGE_HEADER_SIZE,
                                                                    PAGE_HEADER_IMAGE_SIZE),
                   page.Header);
  // Data pages hold a plain payload and no keys, so just the header is filled in.
  if (page.Header.PageType == PAGE_DATA) return page;
  if (page.Header.PageType > PAGE_DATA) return std::nullopt;

  // Entry forms (K the key size, L the lead count, T the trail count): uncompressed a key and
  // a pointer (above the leaves also the lower-key count unless the index keeps none);
  // compressed leaves store L (forms 1 and 3), T (forms 2 and 3), the key bytes the counts
  // leave out and the pointer, and in a non-unique index of forms 2 and 3 the record ID apart
  // after the left-out zeros whenever five or more key bytes follow the lead.
  const TIndexDefinition& definition = FDefinitions[Slot];
  const int32_t keySize = definition.KeySize;
  const bool leaf = page.IsLeaf();
  // Pages above the leaves are stored uncompressed, whatever the definition says.
  const uint8_t compression = leaf ? definition.KeyCompressionType : KEY_COMPRESSION_NONE;
  if (compression > KEY_COMPRESSION_BOTH || keySize <= 0) return std::nullopt;
  const int32_t areaSize = PagePayloadSize();
  int32_t at = 0;
  bool fits = true;
  // Hands out the next Bytes of the page and moves on. When they would run past the payload it
  // clears fits and stays where it is, so a later, smaller request could still succeed; that is
  // why the code tests fits before using the pointers.
  auto take = [&](int32_t Bytes) -> const uint8_t* {
    if (Bytes < 0 || Bytes > areaSize - at) {
      fits = false;
      return nullptr;
    }
    const uint8_t* from = area + at;
    at += Bytes;
    return from;
  };

  for (int32_t k = 1; k <= page.Header.NumberOfKeys && fits; ++k) {
    TPageEntry entry;
    entry.Key.assign(static_cast<size_t>(keySize), 0);
    if (compression == KEY_COMPRESSION_NONE) {
      const uint8_t* key = take(keySize);
      const uint8_t* pointer = take(4);
      // The lower-key count is stepped over to reach the next entry; its value is not kept.
      if (!leaf && !definition.NoKeyStatistics) take(4);
      if (!fits) break;
      std::memcpy(entry.Key.data(), key, static_cast<size_t>(keySize));
      entry.Pointer = GetLE32(pointer);
      page.Entries.push_back(std::move(entry));
      continue;
    }
    int32_t lead = 0;
    int32_t trail = 0;
    if (compression != KEY_COMPRESSION_TRAIL) {
      const uint8_t* byte = take(1);
      if (byte != nullptr) lead = *byte;
    }
    if (compression != KEY_COMPRESSION_LEAD) {
      const uint8_t* byte = take(1);
      if (byte != nullptr) trail = *byte;
    }
    // The first key has no key before it to share bytes with. Its lead byte is read to keep the
    // place but not used, which also means Entries is not empty when a lead is copied below.
    if (k == 1) lead = 0;
    const bool recordIDTail = compression != KEY_COMPRESSION_LEAD && !definition.KeyUnique &&
                              keySize - lead >= KEY_RECORD_ID_SIZE + 1;
    const int32_t tail = recordIDTail ? KEY_RECORD_ID_SIZE : 0;
    // Without this test the count of stored bytes could turn negative. For a key of 21 bytes in a
    // non-unique index with lead 6, trail 3 and a record ID of 4, 8 bytes are stored in the
    // middle.
    if (!fits || lead + trail > keySize - tail) return std::nullopt;
    // The key before is already complete in Entries, so its first bytes can be copied as they are.
    if (lead > 0) std::memcpy(entry.Key.data(), page.Entries.back().Key.data(), lead);
    const int32_t stored = keySize - lead - trail - tail;
    const uint8_t* middle = take(stored);
    const uint8_t* idBytes = take(tail);
    const uint8_t* pointer = take(4);
    if (!fits) break;
    // The bytes the trail count leaves out are not written, because the key was filled with zeros
    // at the start. In the example above they are places 14 to 16, between the middle and the
    // record ID.
    std::memcpy(entry.Key.data() + lead, middle, static_cast<size_t>(stored));
    if (tail > 0) std::memcpy(entry.Key.data() + keySize - tail, idBytes, tail);
    entry.Pointer = GetLE32(pointer);
    page.Entries.push_back(std::move(entry));
  }
  // A page that ends in mid-entry is refused as a whole; the entries decoded before that point are
  // not returned.
  if (!fits) return std::nullopt;
  return page;
}

}  // namespace zeltim::test
