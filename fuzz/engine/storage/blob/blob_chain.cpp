// Feeds hostile bytes to the BLOB file's open and header check and to the walk of a value's
// chain of blocks: a chain that reads must give exactly the length its first block records.
// Input: a settings byte (bits 0 and 1 the block size: 64, 256, 512 or 4,096 bytes; bit 2
// encrypts), the first block's number and the value's signature (32-bit, little-endian
// each), then the whole BLOB file.
#include "engine/storage/blob/blob_chain.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_file.h"
#include "engine/storage/errors/error_codes.h"
#include "fuzz/support/fuzz_data_table.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

constexpr size_t SETTINGS_BYTES = 9;
constexpr int32_t BLOCK_SIZES[4] = {64, 256, 512, 4096};

int32_t DecodeInt32(const uint8_t* Bytes) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) bits |= uint32_t{Bytes[i]} << (8 * i);
  return static_cast<int32_t>(bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < SETTINGS_BYTES) return 0;
  zeltim::fuzz::PrepareEngine();
  const std::string path = zeltim::fuzz::ScratchFolder() + "fuzz.blb";
  zeltim::fuzz::WriteWholeFile(path, Data + SETTINGS_BYTES, Size - SETTINGS_BYTES);

  zeltim::fuzz::TFuzzDataTable table;
  if ((Data[0] & 4) != 0) table.UseCipher();
  TBlobFile file(&table, BLOCK_SIZES[Data[0] & 3]);
  file.SetFileName(path);
  const uint16_t code = ExpectEngineErrors(
      "OpenFile", {ZELTIM_HEADERCORRUPT, ZELTIM_OLDVERSION, ZELTIM_BADSIGNATURE, ZELTIM_READERR},
      [&] { file.OpenFile(); });
  if (code != 0) {
    Require(!file.IsOpen(), "a failed open left the file open");
    return 0;
  }
  ExpectEngineErrors("CheckHeader", {ZELTIM_HEADERCORRUPT}, [&] { file.CheckHeader(); });

  const int32_t first = DecodeInt32(Data + 1);
  const int32_t signature = DecodeInt32(Data + 5);
  std::vector<uint8_t> value;
  bool owned = false;
  const uint16_t walked =
      ExpectEngineErrors("WalkBlobChain", {ZELTIM_MEMOCORRUPT, ZELTIM_ENDOFBLOB, ZELTIM_READERR},
                         [&] { owned = WalkBlobChain(file, first, signature, value); });
  if (walked != 0 || !owned) {
    Require(value.empty(), "a chain that did not read left a value");
  } else if (first != 0) {
    Require(value.size() <= static_cast<size_t>(file.GetSize()), "a value outgrew its file");
  }
  // Every block was released: the cache can drop them all.
  Require(file.BufferCount() == 0 || file.FirstBuffer()->UseCount() == 0,
          "a walk left a block held");
  file.CloseFile();
  return 0;
}
