// The page header codec and the in-memory entries of an index page: accessors, inserting and
// removing entries, and the capacity figures that decide when a page must split.
#include "engine/storage/index/index_page.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

constexpr size_t PAGE_TYPE_AT = 0;
constexpr size_t NUMBER_OF_KEYS_AT = 1;
constexpr size_t LEFT_NUMBER_AT = 3;
constexpr size_t RIGHT_NUMBER_AT = 7;
constexpr size_t COMPRESSED_SIZE_AT = 11;
static_assert(COMPRESSED_SIZE_AT + 2 == PAGE_HEADER_IMAGE_SIZE);
static_assert(PAGE_HEADER_IMAGE_SIZE == PAGE_HEADER_SIZE);

// Offsets inside an in-memory entry, after its KeySize key bytes.
constexpr int32_t POINTER_AT = 0;
// Carries meaning in internal pages: it holds how many keys lie below the entry. For the other
// page types GetLowerKeyCount answers 1 without reading it.
constexpr int32_t COUNT_AT = 4;
constexpr int32_t LEAD_AT = 8;
constexpr int32_t TRAIL_AT = 9;

int32_t ClampToInt32(int64_t Value) {
  return static_cast<int32_t>(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX));
}

}  // namespace

void EncodePageHeader(const TPageHeader& Header, std::span<uint8_t, PAGE_HEADER_IMAGE_SIZE> Image) {
  uint8_t* p = Image.data();
  p[PAGE_TYPE_AT] = Header.PageType;
  PutNativeValue<uint16_t>(p + NUMBER_OF_KEYS_AT, Header.NumberOfKeys);
  PutNativeValue<int32_t>(p + LEFT_NUMBER_AT, Header.LeftNumber);
  PutNativeValue<int32_t>(p + RIGHT_NUMBER_AT, Header.RightNumber);
  PutNativeValue<uint16_t>(p + COMPRESSED_SIZE_AT, Header.CompressedSize);
}

void DecodePageHeader(std::span<const uint8_t, PAGE_HEADER_IMAGE_SIZE> Image, TPageHeader& Header) {
  const uint8_t* p = Image.data();
  Header.PageType = p[PAGE_TYPE_AT];
  Header.NumberOfKeys = GetNativeValue<uint16_t>(p + NUMBER_OF_KEYS_AT);
  Header.LeftNumber = GetNativeValue<int32_t>(p + LEFT_NUMBER_AT);
  Header.RightNumber = GetNativeValue<int32_t>(p + RIGHT_NUMBER_AT);
  Header.CompressedSize = GetNativeValue<uint16_t>(p + COMPRESSED_SIZE_AT);
}

TPage::TPage(TIndexFile* Owner) : TBuffer(Owner), FIndexFile(Owner) {}

void TPage::RaiseCorrupt() const { FIndexFile->RaisePageError(); }

// ---- Header fields ----

void TPage::SetPageType(uint8_t Value) {
  // Setting the same value leaves the page clean. Otherwise BeforeChange has to run while the old
  // value is still in place, and the dirty flag follows the change; the other header setters keep
  // this order.
  if (FHeader.PageType == Value) return;
  BeforeChange();
  FHeader.PageType = Value;
  SetIsDirty(true);
}

void TPage::SetNumberOfKeys(uint16_t Value) {
  if (FHeader.NumberOfKeys == Value) return;
  BeforeChange();
  FHeader.NumberOfKeys = Value;
  // Keeps the buffer size equal to the key count times the entry size. Resizing can move the
  // buffer, so entry pointers taken earlier must be fetched again.
  SetSize(int32_t{Value} * EntrySize());
  SetIsDirty(true);
}

void TPage::SetLeftNumber(int32_t Value) {
  if (FHeader.LeftNumber == Value) return;
  BeforeChange();
  FHeader.LeftNumber = Value;
  SetIsDirty(true);
}

void TPage::SetRightNumber(int32_t Value) {
  if (FHeader.RightNumber == Value) return;
  BeforeChange();
  FHeader.RightNumber = Value;
  SetIsDirty(true);
}

void TPage::SetCompressedSize(uint16_t Value) {
  if (FHeader.CompressedSize == Value) return;
  BeforeChange();
  FHeader.CompressedSize = Value;
  SetIsDirty(true);
}

// ---- Entries ----

uint8_t* TPage::Entry(int32_t KeyCounter) {
  // Entries count from 1: entry 1 starts at offset 0 and entry 3 at twice the entry size. There is
  // no range check, so the caller keeps KeyCounter within the page.
  return Buffer() + static_cast<ptrdiff_t>(KeyCounter - 1) * EntrySize();
}

const uint8_t* TPage::Entry(int32_t KeyCounter) const {
  return Buffer() + static_cast<ptrdiff_t>(KeyCounter - 1) * EntrySize();
}

uint8_t* TPage::EntryBytesToChange(int32_t KeyCounter, int32_t At, int32_t Length) {
  // At counts from the end of the key bytes, so the field offsets above hold for every key size.
  return BytesToChange(static_cast<int32_t>((KeyCounter - 1) * EntrySize() + FKeySize + At),
                       Length);
}

uint8_t* TPage::GetKey(int32_t KeyCounter) { return Entry(KeyCounter); }

const uint8_t* TPage::GetKey(int32_t KeyCounter) const { return Entry(KeyCounter); }

int32_t TPage::GetRecordNumber(int32_t KeyCounter) const {
  // An empty page has no entry to read, so it answers 0.
  if (FHeader.NumberOfKeys == 0) return 0;
  return GetNativeValue<int32_t>(Entry(KeyCounter) + FKeySize + POINTER_AT);
}

void TPage::SetRecordNumber(int32_t KeyCounter, int32_t Value) {
  if (FHeader.NumberOfKeys == 0) return;
  PutNativeValue<int32_t>(EntryBytesToChange(KeyCounter, POINTER_AT, sizeof(int32_t)), Value);
  SetIsDirty(true);
}

int32_t TPage::GetLowerKeyCount(int32_t KeyCounter) const {
  // A key outside the internal pages stands for itself, so sums over entries work the same way at
  // each level of the tree.
  if (FHeader.PageType > PAGE_INTERNAL) return 1;
  if (FHeader.NumberOfKeys == 0) return 0;
  return GetNativeValue<int32_t>(Entry(KeyCounter) + FKeySize + COUNT_AT);
}

void TPage::SetLowerKeyCount(int32_t KeyCounter, int32_t Value) {
  // Does nothing for an index without key statistics, so callers need not test for that before
  // adjusting counts.
  if (FHeader.PageType > PAGE_INTERNAL || FNoKeyStatistics || FHeader.NumberOfKeys == 0) return;
  PutNativeValue<int32_t>(EntryBytesToChange(KeyCounter, COUNT_AT, sizeof(int32_t)), Value);
  SetIsDirty(true);
}

void TPage::IncLowerKeyCount(int32_t KeyCounter) {
  if (FHeader.PageType > PAGE_INTERNAL || FNoKeyStatistics || FHeader.NumberOfKeys == 0) return;
  // The sum is formed in 64 bits and clamped, so a count already at 2147483647 stays there instead
  // of overflowing.
  SetLowerKeyCount(KeyCounter, ClampToInt32(int64_t{GetLowerKeyCount(KeyCounter)} + 1));
}

void TPage::DecLowerKeyCount(int32_t KeyCounter) {
  if (FHeader.PageType > PAGE_INTERNAL || FNoKeyStatistics || FHeader.NumberOfKeys == 0) return;
  SetLowerKeyCount(KeyCounter, ClampToInt32(int64_t{GetLowerKeyCount(KeyCounter)} - 1));
}

int32_t TPage::TotalLowerKeyCount() const {
  if (FHeader.PageType > PAGE_INTERNAL) return FHeader.NumberOfKeys;
  // Passing one past the last entry makes the sum take in all entries.
  return GetPageKeyCount(int32_t{FHeader.NumberOfKeys} + 1);
}

// Counts the keys that come before entry KeyCounter in this page and below it. Internal entries
// with counts 10, 20 and 5 give 30 for KeyCounter 3 and 35 for KeyCounter 4; in a leaf KeyCounter
// 3 gives 2.
int32_t TPage::GetPageKeyCount(int32_t KeyCounter) const {
  if (FHeader.PageType > PAGE_INTERNAL) return KeyCounter - 1;
  // The counts come from the file: their sum is held within the 32-bit range.
  int64_t total = 0;
  const int32_t last = std::min<int32_t>(KeyCounter - 1, FHeader.NumberOfKeys);
  for (int32_t k = 1; k <= last; ++k) total += GetLowerKeyCount(k);
  return ClampToInt32(total);
}

uint8_t TPage::GetLeadCount(int32_t KeyCounter) const {
  return Entry(KeyCounter)[FKeySize + LEAD_AT];
}

void TPage::SetLeadCount(int32_t KeyCounter, uint8_t Value) {
  MarkChanged();
  Entry(KeyCounter)[FKeySize + LEAD_AT] = Value;
}

uint8_t TPage::GetTrailCount(int32_t KeyCounter) const {
  return Entry(KeyCounter)[FKeySize + TRAIL_AT];
}

void TPage::SetTrailCount(int32_t KeyCounter, uint8_t Value) {
  MarkChanged();
  Entry(KeyCounter)[FKeySize + TRAIL_AT] = Value;
}

void TPage::InsertKey(const uint8_t* NewBuffer, int32_t& KeyCounter) {
  const int32_t count = FHeader.NumberOfKeys;
  // One more key would wrap the 16-bit count to 0.
  if (count >= UINT16_MAX) RaiseCorrupt();
  // KeyCounter names the entry to insert after, and 0 puts the key in front. With 3 entries and
  // KeyCounter 1, entries 2 and 3 move up, the new key becomes entry 2 and KeyCounter returns as
  // 2.
  const int32_t after = std::clamp(KeyCounter, 0, count);
  // The page has to grow before the entry pointer is taken and the later entries move up into the
  // new space. NewBuffer must lie outside this page, since its bytes can move here.
  SetNumberOfKeys(static_cast<uint16_t>(count + 1));
  uint8_t* entry = Entry(after + 1);
  std::memmove(entry + EntrySize(), entry, static_cast<size_t>(count - after) * EntrySize());
  std::memcpy(entry, NewBuffer, FKeySize);
  // The pointer and counts start at 0; the caller sets them afterwards through the returned
  // KeyCounter.
  std::memset(entry + FKeySize, 0, PAGE_ENTRY_EXTRA);
  KeyCounter = after + 1;
}

void TPage::UpdateKey(const uint8_t* NewBuffer, int32_t KeyCounter) {
  std::memcpy(Entry(KeyCounter), NewBuffer, FKeySize);
  SetIsDirty(true);
}

void TPage::DeleteKey(int32_t& KeyCounter) {
  const int32_t count = FHeader.NumberOfKeys;
  if (KeyCounter >= 1 && KeyCounter <= count) {
    uint8_t* entry = Entry(KeyCounter);
    std::memmove(entry, entry + EntrySize(), static_cast<size_t>(count - KeyCounter) * EntrySize());
    SetNumberOfKeys(static_cast<uint16_t>(count - 1));
  }
  // After a removal KeyCounter names the entry that moved into the gap. Removing entry 3 of 3
  // leaves it at 2, and removing the last remaining entry leaves it at 0.
  if (KeyCounter > FHeader.NumberOfKeys) KeyCounter = FHeader.NumberOfKeys;
  SetIsDirty(true);
}

// ---- Capacity ----

uint16_t TPage::MaximumKeys() const {
  const bool counted = FHeader.PageType <= PAGE_INTERNAL && !FNoKeyStatistics;
  // These are the sizes stored on disk, not those in memory: a 4-byte pointer, plus a 4-byte count
  // in internal pages that keep statistics. With 20-byte keys and a 1000-byte buffer a leaf holds
  // 1000 / 24 = 41 keys and a counted internal page 1000 / 28 = 35.
  const int32_t entry = FKeySize + (counted ? 8 : 4);
  return static_cast<uint16_t>(std::min(FIndexFile->BufferSize() / entry, int32_t{UINT16_MAX}));
}

bool TPage::PageDataOverflowed() const {
  // How many keys fit in a compressed leaf depends on their contents, so its packed size decides,
  // and CompressedSize must be up to date before this is asked. Exactly full is not yet an
  // overflow in either case.
  if (IsCompressedLeaf()) return FHeader.CompressedSize > FIndexFile->BufferSize();
  return FHeader.NumberOfKeys > MaximumKeys();
}

void TPage::AllocateBuffer() { SetSize(FIndexFile->BufferSize()); }

void TPage::ClearEntries() {
  BeforeChange();
  MarkChanged();
  // Header and size are reset together, so that no key count remains without entries behind it.
  // The key size and the index flags stay, and the page can be filled again.
  FHeader = TPageHeader{};
  SetSize(0);
}

// ---- Buffer operations ----

void TPage::Copy(const TBuffer& ToCopy) {
  SetSize(ToCopy.Size());
  TBuffer::Copy(ToCopy);
  // The key size has to travel with the bytes, because the entry offsets are computed from it. A
  // source that is not a page hands over its bytes alone.
  if (const auto* page = dynamic_cast<const TPage*>(&ToCopy)) {
    FHeader = page->FHeader;
    FKeySize = page->FKeySize;
    FKeyUnique = page->FKeyUnique;
    FKeyCompressionType = page->FKeyCompressionType;
    FNoKeyStatistics = page->FNoKeyStatistics;
  }
}

void TPage::TakeImageOf(const TPage& Page) {
  // A dirty source may still be changing under its holder, so only a clean one is trusted.
  if (FImageOf == &Page && !Page.IsDirty() && FImageVersion == Page.Version() &&
      FOwnVersion == Version()) {
    return;
  }
  Copy(Page);
  // Forgetting a dirty source makes the next call copy again, even if the source is clean by then.
  FImageOf = Page.IsDirty() ? nullptr : &Page;
  FImageVersion = Page.Version();
  // Read after Copy, so that a version change made by the copying itself does not count as a later
  // one.
  FOwnVersion = Version();
}

void TPage::Initialize(uint8_t DefinitionPos) {
  TBuffer::Initialize(DefinitionPos);
  FHeader = TPageHeader{};
  FKeySize = 0;
  FKeyUnique = false;
  FKeyCompressionType = 0;
  FNoKeyStatistics = false;
  // The two special positions have no definition to look up, so such pages keep a key size of 0,
  // as does a position whose definition is not found.
  if (DefinitionPos != NO_INDEX_POS && DefinitionPos != PHYSICAL_INDEX_POS) {
    if (const TIndexDefinition* definition = FIndexFile->GetIndexDefinition(DefinitionPos)) {
      FKeySize = definition->KeySize;
      FKeyUnique = definition->KeyUnique;
      FKeyCompressionType = definition->KeyCompressionType;
      FNoKeyStatistics = definition->NoKeyStatistics;
    }
  }
  SetSize(0);
  // The entries held unpacked take more room than on disk: room for as many as a leaf holds
  // before it splits, so that a page filling up does not move its entries again and again.
  if (FKeySize > 0) {
    // One entry more than a leaf without compression can hold, because a page takes the extra key
    // before it is found to overflow. With the figures 1000 and 20 that is 41 + 1 = 42 entries.
    const int64_t entries = FIndexFile->BufferSize() / (FKeySize + 4) + 1;
    Reserve(static_cast<int32_t>(std::min<int64_t>(INT32_MAX, entries * EntrySize())));
  }
}

void TPage::ReadImage(const uint8_t* Image) {
  // The header comes first, so that page type, key count and compressed size already describe this
  // image when the entries are unpacked.
  DecodePageHeader(std::span<const uint8_t, PAGE_HEADER_IMAGE_SIZE>(Image, PAGE_HEADER_IMAGE_SIZE),
                   FHeader);
  try {
    UnpackEntries(Image + PAGE_HEADER_IMAGE_SIZE, FIndexFile->BufferSize());
  } catch (...) {
    // The cache keeps the buffer; it must not hold half a page.
    ClearEntries();
    throw;
  }
}

void TPage::WriteImage(uint8_t* Image) const {
  // The header is written as it stands, so NumberOfKeys and CompressedSize must match the entries
  // before this is called.
  EncodePageHeader(FHeader,
                   std::span<uint8_t, PAGE_HEADER_IMAGE_SIZE>(Image, PAGE_HEADER_IMAGE_SIZE));
  PackEntries(Image + PAGE_HEADER_IMAGE_SIZE, FIndexFile->BufferSize());
}

}  // namespace zeltim
