// Feeds hostile bytes to the index file's open, its header check and repair, and its pages:
// every page that reads must hold keys that compare within their bytes, a compressed leaf
// must count its packed size right, and writing the page again must read back the same
// entries. Input: one settings byte (page size, encryption; see TFuzzIndexTable), then the
// whole index file.
#include "engine/storage/index/index_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_key_fields.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/index/index_page.h"
#include "fuzz/support/fuzz_index_table.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;
using zeltim::fuzz::SetKeyPath;

// Pages read per input.
constexpr int32_t MAX_PAGES_READ = 16;

// The slot a page is read for: the one whose root or data root it is, else one by its number.
uint8_t SlotOfPage(TIndexFile& File, int32_t Number) {
  std::vector<uint8_t> slots;
  for (uint8_t slot = 0; slot <= File.IndexCount(); ++slot) slots.push_back(slot);
  slots.push_back(TEXT_INDEX_POS);
  for (uint8_t slot : slots) {
    if (File.GetRootPageNumber(slot) == Number || File.GetDataRootPageNumber(slot) == Number) {
      return slot;
    }
  }
  return slots[static_cast<size_t>(Number) % slots.size()];
}

void CheckPage(TIndexFile& File, uint8_t Slot, const TPage& Page) {
  const int32_t keys = Page.NumberOfKeys();
  if (Page.PageType() != PAGE_DATA) {
    if (Page.IsCompressedLeaf()) {
      Require(Page.CompressedSize() == Page.CalcCompressedSize(), "a packed size is miscounted");
      Require(Page.CompressedSize() <= File.BufferSize(), "a read page overflows its block");
    }
    TCursorKeyPath path;
    SetKeyPath(File, Slot, path);
    int64_t sum = Page.TotalLowerKeyCount();
    for (int32_t k = 1; k <= keys; ++k) {
      sum += int64_t{Page.GetRecordNumber(k)} + Page.GetLowerKeyCount(k) + Page.GetPageKeyCount(k);
      if (k > 1) sum += CompareKeys(path, Page.GetKey(k - 1), Page.GetKey(k), Page.KeySize());
    }
    (void)sum;
  }

  // Written again, the page reads back the same.
  TPage copy(&File);
  copy.Copy(Page);
  std::vector<uint8_t> image(static_cast<size_t>(File.IOBlockSize()), 0);
  ExpectEngineErrors("Write", {}, [&] { copy.Write(image.data()); });
  TPage back(&File);
  back.Initialize(Slot);
  ExpectEngineErrors("Read", {}, [&] { back.Read(image.data()); });
  Require(back.NumberOfKeys() == keys && back.PageType() == Page.PageType(),
          "a page reads back another header");
  if (Page.PageType() == PAGE_DATA) {
    Require(std::memcmp(back.Buffer(), Page.Buffer(), File.BufferSize()) == 0,
            "a data page reads back other bytes");
    return;
  }
  for (int32_t k = 1; k <= keys; ++k) {
    Require(std::memcmp(back.GetKey(k), Page.GetKey(k), Page.KeySize()) == 0 &&
                back.GetRecordNumber(k) == Page.GetRecordNumber(k) &&
                back.GetLowerKeyCount(k) == Page.GetLowerKeyCount(k),
            "an entry reads back changed");
  }
}

void ReadPages(TIndexFile& File) {
  const int32_t pages = std::min(File.IOBlocksUsed(), MAX_PAGES_READ);
  for (int32_t number = 1; number <= pages; ++number) {
    const uint8_t slot = SlotOfPage(File, number);
    File.FreeBuffers();  // a page is cached with the key layout of the slot it was read for
    TBuffer* buffer = nullptr;
    const uint16_t code =
        ExpectEngineErrors("GetBuffer", {ZELTIM_READERR, ZELTIM_INDEXCORRUPT},
                           [&] { File.GetBuffer(nullptr, slot, number, false, 0, buffer); });
    if (code != 0) continue;
    CheckPage(File, slot, *static_cast<TPage*>(buffer));
    File.PutBuffer(buffer);
  }
}

void CheckDefinitions(TIndexFile& File) {
  Require(File.IndexCount() <= MAX_SECONDARY_INDEXES, "more secondary indexes than slots");
  for (uint8_t slot = 0; slot < INDEX_SLOT_COUNT; ++slot) {
    const TIndexDefinition& definition = *File.GetIndexDefinition(slot);
    Require(definition.KeyFieldCount <= MAX_KEY_FIELDS, "more key fields than a key holds");
    Require(definition.KeySize <= MAX_KEY_BUFFER_SIZE, "a key larger than a key buffer");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  zeltim::fuzz::PrepareEngine();
  const std::string path = zeltim::fuzz::ScratchFolder() + "fuzz.idx";
  zeltim::fuzz::WriteWholeFile(path, Data + 1, Size - 1);

  zeltim::fuzz::TFuzzIndexTable table(Data[0]);
  TIndexFile file(&table, &table);
  file.SetFileName(path);
  const uint16_t code = ExpectEngineErrors(
      "OpenFile", {ZELTIM_HEADERCORRUPT, ZELTIM_OLDVERSION, ZELTIM_BADSIGNATURE, ZELTIM_READERR},
      [&] { file.OpenFile(); });
  if (code != 0) {
    Require(!file.IsOpen(), "a failed open left the file open");
    return 0;
  }
  CheckDefinitions(file);
  ExpectEngineErrors("CheckHeader", {ZELTIM_HEADERCORRUPT}, [&] { file.CheckHeader(); });
  ReadPages(file);

  std::vector<std::string> verified;
  std::vector<std::string> mended;
  bool clean = false;
  ExpectEngineErrors("RepairHeader", {}, [&] {
    clean = file.RepairHeader([&](const std::string& Line) { verified.push_back(Line); }, true);
  });
  Require(clean == verified.empty(), "a verify found something and called the file sound");
  ExpectEngineErrors("RepairHeader", {}, [&] {
    file.RepairHeader([&](const std::string& Line) { mended.push_back(Line); }, false);
  });
  Require(verified.empty() == mended.empty(), "verifying and mending disagree");
  CheckDefinitions(file);
  file.CloseFile();
  return 0;
}
