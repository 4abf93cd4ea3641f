// The BLOB file of an upgrade: the header with block numbers for byte offsets, and every old
// block up to the next ending block read with the old block size and written with the new.
#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/cursor/legacy/old_blob_file.h"
#include "engine/cursor/maintenance/progress_steps.h"
#include "engine/cursor/maintenance/upgrade_table_run.h"
#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_header.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/text/version_text.h"

namespace zeltim {

namespace {

TBlockHeader HeaderOf(const uint8_t* Block) {
  TBlockHeader header;
  DecodeBlockHeader(
      std::span<const uint8_t, BLOCK_HEADER_IMAGE_SIZE>(Block, BLOCK_HEADER_IMAGE_SIZE), header);
  return header;
}

// Lays the value whose chain starts at block First into the chain again, each block as full
// as BlockSize lets it be, as a chain written by the engine is; the blocks the value then
// no longer reaches stay linked behind it, empty. A chain that does not hold its value
// whole (or a value laid already) is left as it is, for the repair that ends the upgrade.
void RelayValue(std::vector<uint8_t>& Blocks, int32_t Count, int32_t BlockSize, int32_t First) {
  const auto block = [&](int32_t Number) {
    return Blocks.data() + static_cast<size_t>(Number - 1) * BlockSize;
  };
  if (First < 1 || First > Count) return;
  const int32_t total = HeaderOf(block(First)).TotalLength;
  if (total <= 0) return;
  std::vector<uint8_t> value;
  std::vector<int32_t> chain;
  std::set<int32_t> passed;
  for (int32_t number = First; number != 0 && static_cast<int32_t>(value.size()) < total;) {
    if (number < 1 || number > Count || !passed.insert(number).second) return;
    const TBlockHeader header = HeaderOf(block(number));
    const int32_t take =
        std::min<int32_t>(header.Length, total - static_cast<int32_t>(value.size()));
    if (take <= 0 || header.Length > BlockSize - static_cast<int32_t>(BLOCK_HEADER_IMAGE_SIZE)) {
      return;
    }
    const uint8_t* payload = block(number) + BLOCK_HEADER_IMAGE_SIZE;
    value.insert(value.end(), payload, payload + take);
    chain.push_back(number);
    number = header.NextNumber;
  }
  if (static_cast<int32_t>(value.size()) != total) return;

  const int32_t room = BlockSize - static_cast<int32_t>(BLOCK_HEADER_IMAGE_SIZE);
  int32_t placed = 0;
  for (int32_t number : chain) {
    uint8_t* image = block(number);
    TBlockHeader header = HeaderOf(image);
    const int32_t put = std::min(room, total - placed);
    header.Length = static_cast<uint16_t>(put);
    EncodeBlockHeader(header,
                      std::span<uint8_t, BLOCK_HEADER_IMAGE_SIZE>(image, BLOCK_HEADER_IMAGE_SIZE));
    uint8_t* payload = image + BLOCK_HEADER_IMAGE_SIZE;
    std::fill(payload, payload + room, 0);
    std::copy(value.begin() + placed, value.begin() + placed + put, payload);
    placed += put;
  }
}

}  // namespace

void TTableUpgrade::WriteBlock(TEngineFile& File, int64_t Number, const uint8_t* Block) {
  std::vector<uint8_t> image(Block, Block + FNewBlobBlockSize);
  Encipher(image.data(), FNewBlobBlockSize);
  WriteAt(File, int64_t{OLD_BLOB_HEADER_SIZE} + (Number - 1) * FNewBlobBlockSize, image.data(),
          FNewBlobBlockSize);
}

void TTableUpgrade::ConvertBlobFile() {
  if (FOld.BlobFieldCount == 0) return;
  const std::unique_ptr<TEngineFile> old = OpenOldFile(FEngine.BlobExtension());
  const uint8_t version = FOld.VersionNum;
  const int32_t oldSize = FOld.BlobBlockSize;
  std::array<uint8_t, OLD_BLOB_HEADER_SIZE> image{};
  ReadOld(*old, 0, image.data(), static_cast<int32_t>(image.size()));
  TOldBlobHeader oldHeader;
  DecodeOldBlobHeader(image, oldHeader);

  // The blocks before the next ending one, each whole inside the old file.
  int64_t count = 0;
  if (version >= FIRST_BLOCK_NUMBER_VERSION) {
    count = int64_t{oldHeader.NextEndingBlock} - 1;
  } else {
    const int64_t beyond = int64_t{oldHeader.NextEndingBlock} - int64_t{OLD_BLOB_HEADER_SIZE};
    if (beyond % oldSize != 0) Raise(ZELTIM_HEADERCORRUPT);
    count = beyond / oldSize;
  }
  if (count < 0 || int64_t{OLD_BLOB_HEADER_SIZE} + count * oldSize > old->GetSize()) {
    Raise(ZELTIM_HEADERCORRUPT);
  }

  // Readers take every block of a chain but its last as full: blocks that grew to a multiple
  // of 8 would hold gaps in their values, so each value is laid into its chain anew, which
  // needs the whole file at hand.
  const bool relay = count > 0 && oldSize != FNewBlobBlockSize;
  std::vector<uint8_t> converted;
  if (relay) converted.resize(static_cast<size_t>(count) * FNewBlobBlockSize);

  TBlobHeader header;
  header.UpdateStamp = oldHeader.UpdateStamp;
  header.VersionNum = CURRENT_TABLE_VERSION;
  header.FileSignature = FEngine.SignatureDigest();
  header.NextFreeBlock = OldBlockPointerToNumber(oldHeader.NextFreeBlock, version, oldSize);
  header.NextEndingBlock = static_cast<int32_t>(count + 1);
  TEngineFile& file = NewTempFile(FEngine.BlobTempExtension(), FNewFiles.Blob);
  std::array<uint8_t, BLOB_HEADER_IMAGE_SIZE> headerImage{};
  EncodeBlobHeader(header, headerImage);
  Encipher(headerImage.data(), static_cast<int32_t>(headerImage.size()));
  WriteAt(file, 0, headerImage.data(), static_cast<int32_t>(headerImage.size()));
  LogUpgraded("BLOB header");

  std::vector<uint8_t> oldBlock(static_cast<size_t>(oldSize));
  std::vector<uint8_t> newBlock(static_cast<size_t>(FNewBlobBlockSize));
  TProgressSteps progress(FCursor, count, "Upgrading BLOB blocks for " + FTableName);
  for (int64_t k = 1; k <= count; ++k) {
    ReadOld(*old, int64_t{OLD_BLOB_HEADER_SIZE} + (k - 1) * oldSize, oldBlock.data(), oldSize);
    Unscramble(oldBlock.data(), oldBlock.size());
    ConvertOldBlobBlock(oldBlock.data(), oldSize, version, newBlock.data(), FNewBlobBlockSize);
    if (relay) {
      std::copy(newBlock.begin(), newBlock.end(), converted.begin() + (k - 1) * FNewBlobBlockSize);
    } else {
      WriteBlock(file, k, newBlock.data());
    }
    progress.Report(k);
  }
  if (relay) {
    for (int32_t first : FBlobChains) {
      RelayValue(converted, static_cast<int32_t>(count), FNewBlobBlockSize, first);
    }
    for (int64_t k = 1; k <= count; ++k) {
      WriteBlock(file, k, converted.data() + (k - 1) * FNewBlobBlockSize);
    }
  }
  progress.Finish();
  Log(std::to_string(count) + " BLOB blocks of " + FTableName +
      " upgraded to latest table version " + VersionToStr(CURRENT_TABLE_VERSION));
}

}  // namespace zeltim
