// TPage, one page of an index file in the block cache: its 13-byte header and its entries,
// kept unpacked in memory as fixed-size records so that the B-tree code can address entry n
// directly, and packed on disk by the index's key compression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/storage/cache/buffer.h"

namespace zeltim {

class TIndexFile;

constexpr size_t PAGE_HEADER_IMAGE_SIZE = 13;

// PageType values.
constexpr uint8_t PAGE_ROOT = 0;
constexpr uint8_t PAGE_INTERNAL = 1;
constexpr uint8_t PAGE_LEAF = 2;
constexpr uint8_t PAGE_ROOT_LEAF = 3;  // the one page of a single-page index
constexpr uint8_t PAGE_DATA = 4;       // payload of the full-text parameters, no entries

// In memory an entry is the key, the pointer (record number in a leaf, child page above),
// the child's lower-key count, and the lead and trail counts of its compressed form.
constexpr int32_t PAGE_ENTRY_EXTRA = 10;

struct TPageHeader {
  uint8_t PageType = PAGE_ROOT;
  uint16_t NumberOfKeys = 0;
  int32_t LeftNumber = 0;   // left sibling on the same level, 0 for none
  int32_t RightNumber = 0;  // right sibling; on a free page the next free page
  // Bytes of the packed entries; kept on leaves of a compressed index only.
  uint16_t CompressedSize = 0;
};

void EncodePageHeader(const TPageHeader& Header, std::span<uint8_t, PAGE_HEADER_IMAGE_SIZE> Image);
void DecodePageHeader(std::span<const uint8_t, PAGE_HEADER_IMAGE_SIZE> Image, TPageHeader& Header);

// Entries are numbered from 1; the accessors leave the range to their callers (0 for
// InsertKey at the front). The key parameters are those of the index slot the page was
// initialised for.
//
// On disk, after the header: the entries of a root or internal page as key, pointer and (with
// key statistics) count; those of a leaf in the form of the index's compression; a data page
// as raw bytes. Reading a page checks every entry against the bytes left in the block and
// the limits of its form, and raises 8965 for a page that breaks them.
class TPage : public TBuffer {
 public:
  explicit TPage(TIndexFile* Owner);

  TIndexFile* IndexFile() const { return FIndexFile; }
  const TPageHeader& Header() const { return FHeader; }

  uint8_t PageType() const { return FHeader.PageType; }
  void SetPageType(uint8_t Value);
  uint16_t NumberOfKeys() const { return FHeader.NumberOfKeys; }
  // Resizes the entry buffer to the new count.
  void SetNumberOfKeys(uint16_t Value);
  int32_t LeftNumber() const { return FHeader.LeftNumber; }
  void SetLeftNumber(int32_t Value);
  int32_t RightNumber() const { return FHeader.RightNumber; }
  void SetRightNumber(int32_t Value);
  uint16_t CompressedSize() const { return FHeader.CompressedSize; }

  uint16_t KeySize() const { return FKeySize; }
  bool KeyUnique() const { return FKeyUnique; }
  uint8_t KeyCompressionType() const { return FKeyCompressionType; }
  bool NoKeyStatistics() const { return FNoKeyStatistics; }
  bool IsLeaf() const {
    return FHeader.PageType == PAGE_LEAF || FHeader.PageType == PAGE_ROOT_LEAF;
  }
  // A leaf whose entries are packed by compression, and whose CompressedSize counts.
  bool IsCompressedLeaf() const { return IsLeaf() && FKeyCompressionType != 0; }
  int32_t EntrySize() const { return FKeySize + PAGE_ENTRY_EXTRA; }

  // Entry access.
  uint8_t* GetKey(int32_t KeyCounter);
  const uint8_t* GetKey(int32_t KeyCounter) const;
  // The pointer; 0 on a page without keys.
  int32_t GetRecordNumber(int32_t KeyCounter) const;
  void SetRecordNumber(int32_t KeyCounter, int32_t Value);
  // 1 on a leaf, 0 on a page without keys, else the entry's count.
  int32_t GetLowerKeyCount(int32_t KeyCounter) const;
  // These act on roots and internal pages of an index with key statistics only.
  void SetLowerKeyCount(int32_t KeyCounter, int32_t Value);
  void IncLowerKeyCount(int32_t KeyCounter);
  void DecLowerKeyCount(int32_t KeyCounter);
  // Keys below the page: its key count on a leaf, else the sum of the entries' counts.
  int32_t TotalLowerKeyCount() const;
  // Keys before entry KeyCounter.
  int32_t GetPageKeyCount(int32_t KeyCounter) const;
  uint8_t GetLeadCount(int32_t KeyCounter) const;
  void SetLeadCount(int32_t KeyCounter, uint8_t Value);
  uint8_t GetTrailCount(int32_t KeyCounter) const;
  void SetTrailCount(int32_t KeyCounter, uint8_t Value);

  // A new entry after KeyCounter (0: in front) holding the KeySize bytes of NewBuffer, its
  // pointer, count and compression counts zero; KeyCounter becomes its number. The caller
  // sets the pointer and count, then calls UpdateCompression.
  void InsertKey(const uint8_t* NewBuffer, int32_t& KeyCounter);
  void UpdateKey(const uint8_t* NewBuffer, int32_t KeyCounter);
  // Removes the entry; KeyCounter is lowered to the new key count when it passes it.
  void DeleteKey(int32_t& KeyCounter);

  // Entries a page of this type holds when its entries take their full size.
  uint16_t MaximumKeys() const;
  // Whether the entries no longer fit: by CompressedSize on a compressed leaf, by count on
  // every other page.
  bool PageDataOverflowed() const;
  // Sizes the entry buffer to the whole entry area, for a data page.
  void AllocateBuffer();

  // Compression bookkeeping of a leaf (see index_page_packing.cpp).
  // Leading bytes entry KeyCounter shares with the one before it; 0 for the first.
  int32_t CountLeadingDuplicates(int32_t KeyCounter) const;
  // Trailing zero bytes of entry KeyCounter that its form may leave out, given its lead.
  int32_t CountTrailingZeros(int32_t KeyCounter, int32_t Lead) const;
  // Bytes the entry takes on disk by its stored counts.
  int32_t PackedEntrySize(int32_t KeyCounter) const;
  // The sum of PackedEntrySize over every entry; 0 without compression.
  int32_t CalcCompressedSize() const;
  // After inserting (Inserting) or before deleting entry KeyCounter: recomputes the counts of
  // the entry and its successor and moves CompressedSize by the difference (unless
  // CountsOnly). Any page but a compressed leaf gets CompressedSize 0.
  void UpdateCompression(int32_t KeyCounter, bool Inserting, bool CountsOnly);
  void SetCompressedSize(uint16_t Value);

  void Copy(const TBuffer& ToCopy) override;
  // Copies Page unless this page already holds an image of it that neither side changed
  // since: a cursor takes its position from the cached page at every step, mostly from the
  // same page, and a copy of the whole page each time would cost more than the step.
  void TakeImageOf(const TPage& Page);
  // Zeroes the page and takes the key parameters of slot DefinitionPos (none for 128 and 255).
  void Initialize(uint8_t DefinitionPos) override;

 protected:
  void ReadImage(const uint8_t* Image) override;
  void WriteImage(uint8_t* Image) const override;

 private:
  // The entry area on disk from and to the entries in memory.
  void UnpackEntries(const uint8_t* Area, int32_t AreaSize);
  void PackEntries(uint8_t* Area, int32_t AreaSize) const;
  // Lead of an entry as packing uses it: the first entry always starts whole.
  int32_t EffectiveLead(int32_t KeyCounter) const;
  // Whether an entry with this lead keeps the record-ID tail apart from its trailing zeros.
  bool UsesRecordIDForm(int32_t Lead) const;
  uint8_t* Entry(int32_t KeyCounter);
  const uint8_t* Entry(int32_t KeyCounter) const;
  // The Length bytes at At after the key of an entry, for a write of a number or a count.
  uint8_t* EntryBytesToChange(int32_t KeyCounter, int32_t At, int32_t Length);
  // Makes the page empty (no keys), as a page that failed to read is left.
  void ClearEntries();
  [[noreturn]] void RaiseCorrupt() const;

  TIndexFile* FIndexFile;
  TPageHeader FHeader;
  uint16_t FKeySize = 0;
  bool FKeyUnique = false;
  uint8_t FKeyCompressionType = 0;
  bool FNoKeyStatistics = false;
  // The clean page last copied whole by TakeImageOf, its stamp then, and this page's stamp
  // right after the copy.
  const TPage* FImageOf = nullptr;
  uint64_t FImageVersion = 0;
  uint64_t FOwnVersion = 0;
};

}  // namespace zeltim
