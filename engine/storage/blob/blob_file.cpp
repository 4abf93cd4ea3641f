#include "engine/storage/blob/blob_file.h"

#include <algorithm>
#include <array>

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/cache/buffered_file_owner.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/file_section_guard.h"
#include "engine/storage/records/data_file_limits.h"
#include "engine/storage/text/version_text.h"

namespace zeltim {

static_assert(BLOB_HEADER_IMAGE_SIZE == static_cast<size_t>(BLOB_HEADER_SIZE));

namespace {

using TBlobHeaderImage = std::array<uint8_t, BLOB_HEADER_IMAGE_SIZE>;

// 0, or one of the first BlocksUsed blocks.
bool FreeBlockWithin(int32_t BlockNumber, int64_t BlocksUsed) {
  return BlockNumber == 0 || (BlockNumber >= 1 && BlockNumber <= BlocksUsed);
}

}  // namespace

std::unique_ptr<TBuffer> TBlobFile::CreateBuffer() { return std::make_unique<TBlock>(this); }

void TBlobFile::IncNextEndingNumber() {
  // A damaged count below 1 means no blocks (IOBlocksUsed): the block appended is block 1.
  FHeader.NextEndingBlock = std::max(FHeader.NextEndingBlock, 1) + 1;
  FHeader.IsDirty = true;
}

void TBlobFile::CheckBlockSize() const {
  // The size sets the payload of every block and divides the file in the repair; a size from
  // a damaged data header must not reach either.
  if (!ValidBlobBlockSize(FBlobBlockSize)) RaiseCacheError(ZELTIM_HEADERCORRUPT);
}

// ---- Creating and opening ----

void TBlobFile::CreateFile() {
  if (!ValidBlobBlockSize(FBlobBlockSize)) RaiseCacheError(ZELTIM_BLOBLIMIT);
  TBufferedFile::CreateFile();
  FHeader = TBlobHeader{};
  FHeader.VersionNum = CURRENT_TABLE_VERSION;
  FHeader.FileSignature = GetDataEngine()->SignatureDigest();
  FHeader.NextEndingBlock = 1;
  FHeader.IsDirty = true;
}

void TBlobFile::OpenFile() {
  CheckBlockSize();
  TBufferedFile::OpenFile();
  try {
    FHeader = TBlobHeader{};
    ReadHeader();
    if (FFormatChecked && FHeader.VersionNum != CURRENT_TABLE_VERSION) {
      RaiseCacheError(ValidVersion(FHeader.VersionNum) ? ZELTIM_OLDVERSION : ZELTIM_BADSIGNATURE);
    }
    if (FFormatChecked && !GetDataEngine()->KnowsFileSignature(FHeader.FileSignature)) {
      RaiseCacheError(ZELTIM_BADSIGNATURE);
    }
  } catch (...) {
    CloseFile();
    throw;
  }
  InitializeBuffers();
}

// ---- The header on disk ----

void TBlobFile::ReadHeader() {
  TBlobHeaderImage image{};
  {
    TFileSectionGuard section(*this);
    Seek(0, 0);
    // Opened for repair, a file cut inside its header reads as if the missing bytes were
    // zeros: the header repair then finds no blocks and writes the header anew, and the
    // records whose values lay in the lost blocks are emptied, instead of the whole table
    // staying out of reach.
    Read(image.data(), static_cast<int32_t>(image.size()), !FFormatChecked);
  }
  if (DataTable()->Encrypted())
    DataTable()->Decrypt(image.data(), static_cast<int32_t>(image.size()));
  DecodeBlobHeader(image, FHeader);
  FHeader.IsDirty = false;
}

bool TBlobFile::WriteHeader(bool ForceHeader) {
  if (!ForceHeader && !FHeader.IsDirty) return false;
  ++FHeader.UpdateStamp;
  TBlobHeaderImage image{};
  EncodeBlobHeader(FHeader, image);
  if (DataTable()->Encrypted())
    DataTable()->Encrypt(image.data(), static_cast<int32_t>(image.size()));
  {
    TFileSectionGuard section(*this);
    Seek(0, 0);
    Write(image.data(), static_cast<int32_t>(image.size()));
  }
  DataTable()->SetWrittenTo(true);
  FHeader.IsDirty = false;
  return true;
}

void TBlobFile::UpdateHeaderStamp() {
  ++FHeader.UpdateStamp;
  FHeader.IsDirty = true;
  DataTable()->SetWrittenTo(true);
}

void TBlobFile::ClearHeader() {
  TBufferedFile::ClearHeader();
  FHeader.VersionNum = CURRENT_TABLE_VERSION;
  FHeader.UpdateStamp = 0;
  FHeader.NextEndingBlock = 1;
  FHeader.NextFreeBlock = 0;
  FHeader.IsDirty = true;
  ForgetRetiredChains();
}

bool TBlobFile::CheckForChanges() {
  const int32_t stamp = FHeader.UpdateStamp;
  ReadHeader();
  return FHeader.UpdateStamp != stamp;
}

// ---- The free-block list ----

int32_t TBlobFile::GetNextFreeBlockNumber() const {
  return FHeader.NextFreeBlock != 0 ? FHeader.NextFreeBlock : FHeader.NextEndingBlock;
}

void TBlobFile::SetNextFreeBlockNumber(int32_t Value) {
  if (FHeader.NextFreeBlock == Value) return;
  FHeader.NextFreeBlock = Value;
  FHeader.IsDirty = true;
}

bool TBlobFile::ValidFreeBlock(int32_t BlockNumber) {
  return FreeBlockWithin(BlockNumber, IOBlocksUsed());
}

// ---- Check and repair ----

void TBlobFile::CheckHeader() {
  CheckBlockSize();
  if (!ValidFreeBlock(FHeader.NextFreeBlock)) RaiseCacheError(ZELTIM_HEADERCORRUPT);
}

bool TBlobFile::RepairHeader(TBufferCursor* DataCursor, bool VerifyOnly) {
  return RepairHeaderWithLog(CursorRepairLog(DataCursor), VerifyOnly);
}

bool TBlobFile::RepairHeaderWithLog(const TRepairLog& Log, bool VerifyOnly) {
  CheckBlockSize();
  bool sound = true;
  const int64_t headerSize = BLOB_HEADER_SIZE;
  int64_t size = GetSize();

  if (size > headerSize) {
    const int64_t partial = (size - headerSize) % FBlobBlockSize;
    if (partial != 0) {
      sound = false;
      if (!VerifyOnly) {
        TFileSectionGuard section(*this);
        Seek(size - partial, 0);
        Write(nullptr, 0);
        if (DataTable()->ForceBufferFlush()) Flush();
        size -= partial;
      }
      LogRepairFinding(Log, "BLOB blocks not aligned on even block size boundaries", VerifyOnly);
    }
  }

  // Only whole blocks count; when verifying, a partial one left at the end is not a block.
  const int64_t blocks = size > headerSize ? (size - headerSize) / FBlobBlockSize : 0;
  if (FHeader.NextEndingBlock != blocks + 1) {
    sound = false;
    if (!VerifyOnly) {
      FHeader.NextEndingBlock = static_cast<int32_t>(blocks + 1);
      FHeader.IsDirty = true;
    }
    LogRepairFinding(Log, "Physical BLOB block count not correct", VerifyOnly);
  }

  // Against the blocks the file really has, so that verifying finds what repairing mends.
  if (!FreeBlockWithin(FHeader.NextFreeBlock, blocks)) {
    sound = false;
    if (!VerifyOnly) {
      FHeader.NextFreeBlock = 0;
      FHeader.IsDirty = true;
    }
    LogRepairFinding(Log, "Invalid free BLOB block pointer in header", VerifyOnly);
  }

  // A repair opens the file whatever its version and signature say (the data file's are what
  // the table is known by): bytes damaged there are stamped again.
  if (FHeader.VersionNum != CURRENT_TABLE_VERSION ||
      !GetDataEngine()->KnowsFileSignature(FHeader.FileSignature)) {
    sound = false;
    if (!VerifyOnly) FHeader.FileSignature = GetDataEngine()->SignatureDigest();
    LogRepairFinding(Log, "Invalid version or signature in BLOB file header", VerifyOnly);
  }

  if (!VerifyOnly) {
    FHeader.VersionNum = CURRENT_TABLE_VERSION;
    FHeader.IsDirty = true;
  }
  return sound;
}

}  // namespace zeltim
