// The on-disk forms of index page entries: packing and unpacking by key compression type,
// and the lead and trail counts with the running CompressedSize that decide when a
// compressed leaf is full.
//
// Forms of one leaf entry (K is KeySize, L the lead count, T the trail count):
//   0  key, pointer                                        K + 4 bytes
//   1  L, key bytes L..K-1, pointer                        K - L + 5
//   2  T, key bytes 0..K-T-1, pointer                      K - T + 5
//   3  L, T, key bytes L..K-T-1, pointer                   K - L - T + 6
// In a non-unique index the last 4 key bytes are the record ID: forms 2 and 3 then leave out
// the T zero bytes just before it and always store it, unless fewer than 5 key bytes follow
// the lead. The first entry of a page always starts whole (its lead is 0).
#include <algorithm>
#include <cstring>

#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/sort_keys.h"

namespace zeltim {

namespace {

constexpr int32_t POINTER_BYTES = 4;
constexpr int32_t COUNT_BYTES = 4;

// The fewest bytes an entry of each form takes (lead and trail counts never pass 254), to
// refuse a key count no page can hold before any memory is sized by it.
int32_t SmallestEntry(uint8_t Compression, int32_t KeySize) {
  const int32_t cap = MAX_KEY_COMPRESSION_COUNT;
  switch (Compression) {
    case KEY_COMPRESSION_LEAD:
    case KEY_COMPRESSION_TRAIL:
      return 1 + POINTER_BYTES + std::max(0, KeySize - cap);
    default:
      return 2 + POINTER_BYTES + std::max(0, KeySize - 2 * cap);
  }
}

}  // namespace

int32_t TPage::EffectiveLead(int32_t KeyCounter) const {
  return KeyCounter <= 1 ? 0 : GetLeadCount(KeyCounter);
}

bool TPage::UsesRecordIDForm(int32_t Lead) const {
  return !FKeyUnique && FKeySize - Lead >= KEY_RECORD_ID_SIZE + 1;
}

// ---- Counts and sizes ----

int32_t TPage::CountLeadingDuplicates(int32_t KeyCounter) const {
  if (KeyCounter <= 1) return 0;
  return SharedPrefixLength(GetKey(KeyCounter - 1), GetKey(KeyCounter), FKeySize);
}

int32_t TPage::CountTrailingZeros(int32_t KeyCounter, int32_t Lead) const {
  const uint8_t* key = GetKey(KeyCounter);
  const int32_t rest = FKeySize - Lead;
  if (rest <= 0) return 0;
  if (FKeyUnique) return TrailingZeroLength(key + FKeySize - 1, static_cast<size_t>(rest));
  if (!UsesRecordIDForm(Lead)) return 0;
  return TrailingZeroLength(key + FKeySize - KEY_RECORD_ID_SIZE - 1,
                            static_cast<size_t>(rest - KEY_RECORD_ID_SIZE));
}

int32_t TPage::PackedEntrySize(int32_t KeyCounter) const {
  switch (FKeyCompressionType) {
    case KEY_COMPRESSION_LEAD:
      return FKeySize - EffectiveLead(KeyCounter) + 5;
    case KEY_COMPRESSION_TRAIL:
      return FKeySize - GetTrailCount(KeyCounter) + 5;
    case KEY_COMPRESSION_BOTH:
      return FKeySize - EffectiveLead(KeyCounter) - GetTrailCount(KeyCounter) + 6;
    default:
      return FKeySize + POINTER_BYTES;
  }
}

int32_t TPage::CalcCompressedSize() const {
  if (FKeyCompressionType == KEY_COMPRESSION_NONE) return 0;
  int32_t total = 0;
  for (int32_t k = 1; k <= FHeader.NumberOfKeys; ++k) total += PackedEntrySize(k);
  return total;
}

void TPage::UpdateCompression(int32_t KeyCounter, bool Inserting, bool CountsOnly) {
  if (!IsCompressedLeaf()) {
    SetCompressedSize(0);
    return;
  }
  const uint8_t compression = FKeyCompressionType;
  const bool leads = compression != KEY_COMPRESSION_TRAIL;
  const bool trails = compression != KEY_COMPRESSION_LEAD;
  const int32_t count = FHeader.NumberOfKeys;
  const int32_t n = KeyCounter;
  int32_t size = FHeader.CompressedSize;

  // Recomputes the counts of entry Entry as if Previous (0: none) came just before it.
  auto recount = [&](int32_t Entry, int32_t Previous) {
    int32_t lead = 0;
    if (leads && Previous >= 1)
      lead = SharedPrefixLength(GetKey(Previous), GetKey(Entry), FKeySize);
    SetLeadCount(Entry, static_cast<uint8_t>(lead));
    if (trails) SetTrailCount(Entry, static_cast<uint8_t>(CountTrailingZeros(Entry, lead)));
  };

  if (Inserting) {
    recount(n, n - 1);
    size += PackedEntrySize(n);
    if (leads && n < count) {
      size -= PackedEntrySize(n + 1);
      recount(n + 1, n);
      size += PackedEntrySize(n + 1);
    }
  } else {
    size -= PackedEntrySize(n);
    if (leads && n < count) {
      size -= PackedEntrySize(n + 1);
      recount(n + 1, n - 1);
      size += PackedEntrySize(n + 1);
    }
  }
  if (!CountsOnly)
    SetCompressedSize(static_cast<uint16_t>(std::clamp(size, 0, int32_t{UINT16_MAX})));
  SetIsDirty(true);
}

// ---- Unpacking ----

void TPage::UnpackEntries(const uint8_t* Area, int32_t AreaSize) {
  const uint8_t type = FHeader.PageType;
  if (type > PAGE_DATA) RaiseCorrupt();
  if (type == PAGE_DATA) {
    AllocateBuffer();
    std::memcpy(Buffer(), Area, static_cast<size_t>(AreaSize));
    return;
  }
  const int32_t count = FHeader.NumberOfKeys;
  const int32_t keySize = FKeySize;
  const bool leaf = IsLeaf();
  const uint8_t compression = leaf ? FKeyCompressionType : KEY_COMPRESSION_NONE;
  if (compression > KEY_COMPRESSION_BOTH) RaiseCorrupt();

  int32_t fixedSize = 0;  // of the forms that do not compress
  if (!leaf) {
    fixedSize = keySize + POINTER_BYTES + (FNoKeyStatistics ? 0 : COUNT_BYTES);
  } else if (compression == KEY_COMPRESSION_NONE) {
    fixedSize = keySize + POINTER_BYTES;
  }
  const int32_t smallest = fixedSize > 0 ? fixedSize : SmallestEntry(compression, keySize);
  if (int64_t{count} * smallest > AreaSize) RaiseCorrupt();

  SetSize(count * EntrySize());
  std::memset(Buffer(), 0, static_cast<size_t>(count) * EntrySize());
  if (count == 0) {
    if (IsCompressedLeaf()) FHeader.CompressedSize = 0;
    return;
  }

  int32_t at = 0;
  auto take = [&](int32_t Bytes) -> const uint8_t* {
    if (Bytes < 0 || Bytes > AreaSize - at) RaiseCorrupt();
    const uint8_t* from = Area + at;
    at += Bytes;
    return from;
  };

  for (int32_t k = 1; k <= count; ++k) {
    uint8_t* key = GetKey(k);
    if (compression == KEY_COMPRESSION_NONE) {
      std::memcpy(key, take(keySize), static_cast<size_t>(keySize));
      std::memcpy(key + keySize, take(POINTER_BYTES), POINTER_BYTES);
      if (!leaf && !FNoKeyStatistics) {
        std::memcpy(key + keySize + POINTER_BYTES, take(COUNT_BYTES), COUNT_BYTES);
      }
      continue;
    }

    int32_t lead = 0;
    int32_t trail = 0;
    if (compression != KEY_COMPRESSION_TRAIL) lead = *take(1);
    if (compression != KEY_COMPRESSION_LEAD) trail = *take(1);
    if (k == 1) lead = 0;
    if (lead > keySize || lead > MAX_KEY_COMPRESSION_COUNT || trail > MAX_KEY_COMPRESSION_COUNT) {
      RaiseCorrupt();
    }
    // Form 2 takes no lead, so it keeps the record ID apart whenever the key is long enough.
    const bool recordIDForm = compression != KEY_COMPRESSION_LEAD && UsesRecordIDForm(lead);
    const int32_t tail = recordIDForm ? KEY_RECORD_ID_SIZE : 0;
    if (lead + trail > keySize - tail) RaiseCorrupt();

    if (lead > 0) std::memcpy(key, GetKey(k - 1), static_cast<size_t>(lead));
    const int32_t stored = keySize - lead - trail - tail;
    std::memcpy(key + lead, take(stored), static_cast<size_t>(stored));
    // The trail stays zero; the record ID follows it.
    if (tail > 0) std::memcpy(key + keySize - tail, take(tail), static_cast<size_t>(tail));
    std::memcpy(key + keySize, take(POINTER_BYTES), POINTER_BYTES);
    SetLeadCount(k, static_cast<uint8_t>(lead));
    SetTrailCount(k, static_cast<uint8_t>(trail));
  }
  // What the entries take, whatever the header said.
  if (compression != KEY_COMPRESSION_NONE) FHeader.CompressedSize = static_cast<uint16_t>(at);
}

// ---- Packing ----

void TPage::PackEntries(uint8_t* Area, int32_t AreaSize) const {
  const uint8_t type = FHeader.PageType;
  if (type == PAGE_DATA) {
    std::memcpy(Area, Buffer(), static_cast<size_t>(AreaSize));
    return;
  }
  const int32_t count = FHeader.NumberOfKeys;
  if (count == 0) return;
  const int32_t keySize = FKeySize;
  const bool leaf = IsLeaf();
  const uint8_t compression = leaf ? FKeyCompressionType : KEY_COMPRESSION_NONE;
  if (compression > KEY_COMPRESSION_BOTH) RaiseCorrupt();

  // A page that does not fit its block is never written past it.
  int32_t at = 0;
  auto put = [&](const uint8_t* From, int32_t Bytes) {
    if (Bytes < 0 || Bytes > AreaSize - at) RaiseCorrupt();
    if (Bytes > 0) std::memcpy(Area + at, From, static_cast<size_t>(Bytes));
    at += Bytes;
  };

  for (int32_t k = 1; k <= count; ++k) {
    const uint8_t* key = GetKey(k);
    if (compression == KEY_COMPRESSION_NONE) {
      put(key, keySize + POINTER_BYTES);
      if (!leaf && !FNoKeyStatistics) put(key + keySize + POINTER_BYTES, COUNT_BYTES);
      continue;
    }

    const int32_t lead = compression == KEY_COMPRESSION_TRAIL ? 0 : EffectiveLead(k);
    const int32_t trail = compression == KEY_COMPRESSION_LEAD ? 0 : GetTrailCount(k);
    const bool recordIDForm = compression != KEY_COMPRESSION_LEAD && UsesRecordIDForm(lead);
    const int32_t tail = recordIDForm ? KEY_RECORD_ID_SIZE : 0;
    if (lead > keySize || lead + trail > keySize - tail) RaiseCorrupt();

    const uint8_t counts[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
    if (compression == KEY_COMPRESSION_LEAD) put(counts, 1);
    if (compression == KEY_COMPRESSION_TRAIL) put(counts + 1, 1);
    if (compression == KEY_COMPRESSION_BOTH) put(counts, 2);
    put(key + lead, keySize - lead - trail - tail);
    put(key + keySize - tail, tail);
    put(key + keySize, POINTER_BYTES);
  }
}

}  // namespace zeltim
