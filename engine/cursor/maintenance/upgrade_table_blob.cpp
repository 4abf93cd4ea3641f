// The BLOB file of an upgrade: the header with block numbers for byte offsets, and every old
// block up to the next ending block read with the old block size and written with the new.
#include <array>
#include <string>
#include <vector>

#include "engine/cursor/legacy/old_blob_file.h"
#include "engine/cursor/maintenance/progress_steps.h"
#include "engine/cursor/maintenance/upgrade_table_run.h"
#include "engine/storage/blob/blob_header.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/text/version_text.h"

namespace zeltim {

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

  // Readers take every block of a chain but its last as full; blocks that grew to a multiple
  // of 8 would hold gaps in their values, so such a file is refused as creation refuses the
  // size rather than converted into damaged values.
  if (count > 0 && oldSize != FNewBlobBlockSize) Raise(ZELTIM_BLOBLIMIT);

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
    Encipher(newBlock.data(), FNewBlobBlockSize);
    WriteAt(file, int64_t{OLD_BLOB_HEADER_SIZE} + (k - 1) * FNewBlobBlockSize, newBlock.data(),
            FNewBlobBlockSize);
    progress.Report(k);
  }
  progress.Finish();
  Log(std::to_string(count) + " BLOB blocks of " + FTableName +
      " upgraded to latest table version " + VersionToStr(CURRENT_TABLE_VERSION));
}

}  // namespace zeltim
