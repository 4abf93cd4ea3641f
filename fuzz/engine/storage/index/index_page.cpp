// Feeds hostile bytes to one index page of each kind and compression: a page that reads must
// count its packed size right, let every entry be searched for and compared within its key,
// read back the same after writing, and keep its packed size right when an entry is taken
// out and put back as the B-tree does. Input: a settings byte, the key size (16-bit,
// little-endian, taken modulo the largest an index of the page size may have, plus one),
// then the page image, cut or zero-filled to the page size.
//
// Settings: bits 0 and 1 the page size (as TFuzzIndexTable), bits 2 and 3 the key
// compression, bit 4 a unique index, bit 5 an index without key statistics, bit 6 the
// full-text slot (its fixed key size), bit 7 keys over the table's fields instead of bytes.
#include "engine/storage/index/index_page.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/index/index_key_fields.h"
#include "engine/storage/index/index_keys.h"
#include "fuzz/support/fuzz_index_table.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;
using zeltim::fuzz::SetKeyPath;

constexpr size_t SETTINGS_BYTES = 3;
constexpr uint8_t SECONDARY_SLOT = 1;

// The definition the page is read for, within the limits an index file's open enforces.
TIndexDefinition DefinitionOf(TIndexFile& File, const TIndexTableLayout& Table,
                              const uint8_t* Settings) {
  TIndexDefinition definition;
  definition.IndexName = "Keys";
  definition.KeyCompressionType = static_cast<uint8_t>((Settings[0] >> 2) & 3);
  definition.KeyUnique = (Settings[0] & 0x10) != 0;
  definition.NoKeyStatistics = (Settings[0] & 0x20) != 0;
  if ((Settings[0] & 0x40) != 0) {
    definition.KeySize = TEXT_INDEX_KEY_SIZE;
    return definition;
  }
  const int32_t tail = definition.KeyUnique ? 0 : KEY_RECORD_ID_SIZE;
  const int32_t largest = std::min<int32_t>(MAX_KEY_SIZE, File.BufferSize() / 3) + tail;
  const int32_t asked = Settings[1] | (Settings[2] << 8);
  definition.KeySize = static_cast<uint16_t>(asked % (largest + 1));
  if ((Settings[0] & 0x80) != 0) {
    definition.KeyFieldCount = static_cast<uint8_t>(Table.FieldCount());
    for (uint16_t i = 0; i < Table.FieldCount(); ++i) definition.KeyFields[i] = i + 1;
    definition.KeyDescendingFields[1] = true;
  }
  return definition;
}

// The first entry not below Key, as a B-tree search of the page finds it.
int32_t SearchPage(const TPage& Page, const TCursorKeyPath& Path, const uint8_t* Key) {
  int32_t low = 1;
  int32_t high = Page.NumberOfKeys() + 1;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (CompareKeys(Path, Page.GetKey(middle), Key, Page.KeySize()) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

void RequirePackedSize(const TPage& Page, TIndexFile& File) {
  if (!Page.IsCompressedLeaf()) return;
  Require(Page.CompressedSize() == Page.CalcCompressedSize(), "a packed size is miscounted");
  Require(Page.CompressedSize() <= File.BufferSize() || Page.PageDataOverflowed(),
          "an overflowing page does not say so");
}

std::vector<uint8_t> ImageOf(TPage& Page, TIndexFile& File) {
  std::vector<uint8_t> image(static_cast<size_t>(File.IOBlockSize()), 0);
  ExpectEngineErrors("Write", {}, [&] { Page.Write(image.data()); });
  return image;
}

// Written and read again, the page holds the same entries.
void RequireSameAfterWriting(TPage& Page, TIndexFile& File, uint8_t Slot) {
  std::vector<uint8_t> image = ImageOf(Page, File);
  TPage back(&File);
  back.Initialize(Slot);
  ExpectEngineErrors("Read", {}, [&] { back.Read(image.data()); });
  Require(back.NumberOfKeys() == Page.NumberOfKeys() && back.PageType() == Page.PageType(),
          "a page reads back another header");
  if (Page.PageType() == PAGE_DATA) {
    Require(std::memcmp(back.Buffer(), Page.Buffer(), File.BufferSize()) == 0,
            "a data page reads back other bytes");
    return;
  }
  for (int32_t k = 1; k <= Page.NumberOfKeys(); ++k) {
    Require(std::memcmp(back.GetKey(k), Page.GetKey(k), Page.KeySize()) == 0 &&
                back.GetRecordNumber(k) == Page.GetRecordNumber(k) &&
                back.GetLowerKeyCount(k) == Page.GetLowerKeyCount(k),
            "an entry reads back changed");
  }
  RequirePackedSize(back, File);
}

// Takes the middle entry out and puts it back the way the B-tree does, keeping the packed
// size as it goes.
void RemoveAndReinsert(TPage& Page, TIndexFile& File) {
  const int32_t keys = Page.NumberOfKeys();
  if (keys == 0 || Page.PageType() == PAGE_DATA) return;
  int32_t middle = (keys + 1) / 2;
  // A key buffer as the B-tree keeps one, whatever the key size.
  TKeyBuffer key{};
  std::copy_n(Page.GetKey(middle), Page.KeySize(), key.begin());
  const int32_t pointer = Page.GetRecordNumber(middle);
  const int32_t count = Page.GetLowerKeyCount(middle);

  Page.UpdateCompression(middle, false, false);
  Page.DeleteKey(middle);
  RequirePackedSize(Page, File);

  int32_t counter = (keys + 1) / 2 - 1;
  Page.InsertKey(key.data(), counter);
  Page.SetRecordNumber(counter, pointer);
  Page.SetLowerKeyCount(counter, count);
  Page.UpdateCompression(counter, true, false);
  Require(Page.NumberOfKeys() == keys, "an entry put back was lost");
  Require(std::memcmp(Page.GetKey(counter), key.data(), Page.KeySize()) == 0,
          "an entry put back changed");
  RequirePackedSize(Page, File);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < SETTINGS_BYTES) return 0;
  zeltim::fuzz::PrepareEngine();
  zeltim::fuzz::TFuzzIndexTable table(Data[0] & 3);
  TIndexFile file(&table, &table);
  const TIndexDefinition definition = DefinitionOf(file, table, Data);
  const uint8_t slot = (Data[0] & 0x40) != 0 ? TEXT_INDEX_POS : SECONDARY_SLOT;
  file.SetIndexDefinition(slot, &definition);

  std::vector<uint8_t> image(static_cast<size_t>(file.IOBlockSize()), 0);
  std::copy_n(Data + SETTINGS_BYTES, std::min(Size - SETTINGS_BYTES, image.size()), image.begin());
  TPage page(&file);
  page.Initialize(slot);
  const uint16_t code =
      ExpectEngineErrors("Read", {ZELTIM_INDEXCORRUPT}, [&] { page.Read(image.data()); });
  if (code != 0) {
    Require(page.NumberOfKeys() == 0 && page.Size() == 0,
            "a page that failed to read holds entries");
    return 0;
  }
  RequirePackedSize(page, file);

  if (page.PageType() != PAGE_DATA) {
    TCursorKeyPath path;
    SetKeyPath(file, slot, path);
    int64_t sum = page.TotalLowerKeyCount();
    for (int32_t k = 1; k <= page.NumberOfKeys(); ++k) {
      // The keys of a hostile page need not be in order, so where a search ends proves
      // nothing; it must only stay within the page's keys.
      sum += SearchPage(page, path, page.GetKey(k));
      sum += int64_t{page.GetRecordNumber(k)} + page.GetPageKeyCount(k);
    }
    (void)sum;
  }
  RequireSameAfterWriting(page, file, slot);
  RemoveAndReinsert(page, file);
  if (!page.PageDataOverflowed()) RequireSameAfterWriting(page, file, slot);
  return 0;
}
