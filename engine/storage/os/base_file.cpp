/*
 * Keeps the bookkeeping open files share: a list of handles with a position each, one size and one
 * use count, all guarded by the re-entrant file section. Open adds an entry, Seek, Read and Write
 * find it by number and move its position, and Close removes it. Read and Write here only decide
 * how many bytes are granted; TMemoryFile calls them first and then copies that many. Byte-range
 * locks go to a separate list with its own section.
 */
#include "engine/storage/os/base_file.h"

#include <limits>

#include "engine/storage/errors/error_codes.h"

namespace zeltim {

namespace {
constexpr size_t INITIAL_HANDLE_CAPACITY = 64;
}

TBaseFile::TBaseFile(TOSErrorRecord* Owner) : FErrorRecord(Owner) {
  FHandlesList.reserve(INITIAL_HANDLE_CAPACITY);
}

TBaseFile::~TBaseFile() = default;

int TBaseFile::FindHandle(int32_t FileHandle) const {
  if (FUseCount == 0) return -1;
  for (size_t i = 0; i < FHandlesList.size(); ++i) {
    if (FHandlesList[i].Handle == FileHandle) return static_cast<int>(i);
  }
  return -1;
}

int64_t TBaseFile::FileSize() {
  std::lock_guard guard(FFileSection);
  return FFileSize;
}

int32_t TBaseFile::Open() {
  std::lock_guard guard(FFileSection);
  // The use count is 16-bit; one more handle would wrap it to 0 and lose every open handle.
  if (FUseCount == std::numeric_limits<uint16_t>::max()) return -ZELTIM_OSEMFILE;
  ++FUseCount;
  FHandlesList.push_back(TFileHandleEntry{++FLastHandle, 0});
  return FLastHandle;
}

int32_t TBaseFile::CreateNew() {
  std::lock_guard guard(FFileSection);
  // The qualified call bypasses any override of Open, so creating a file adds exactly the base's
  // handle entry and nothing more.
  const int32_t result = TBaseFile::Open();
  if (result > 0) FFileSize = 0;
  return result;
}

void TBaseFile::Close(int32_t FileHandle) {
  std::lock_guard guard(FFileSection);
  const int index = FindHandle(FileHandle);
  if (index < 0) return;
  FHandlesList.erase(FHandlesList.begin() + index);
  --FUseCount;
}

int32_t TBaseFile::Rename(const std::string& NewName) {
  std::lock_guard guard(FFileSection);
  FFileName = NewName;
  return 0;
}

int32_t TBaseFile::Delete() { return 0; }

int32_t TBaseFile::Publish() { return 0; }

bool TBaseFile::Flush(int32_t /*FileHandle*/) { return true; }

int64_t TBaseFile::Seek(int32_t FileHandle, int64_t Position, uint16_t From) {
  std::lock_guard guard(FFileSection);
  const int index = FindHandle(FileHandle);
  if (index < 0) return 0;
  int64_t& position = FHandlesList[index].Position;
  switch (From) {
    case 0:
      position = Position;
      break;
    case 1:
      position += Position;
      break;
    case 2:
      // Asks the virtual FileSize, so an override decides where the end is. With a size of 100, a
      // Position of -10 gives 90.
      position = FileSize() + Position;
      break;
    default:
      break;
  }
  return position;
}

int32_t TBaseFile::Read(int32_t FileHandle, void* /*Buffer*/, int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  const int index = FindHandle(FileHandle);
  if (index < 0 || NumBytes <= 0) return 0;
  int64_t& position = FHandlesList[index].Position;
  if (position < 0 || position > FFileSize) return 0;
  const int64_t available = FFileSize - position;
  // Clips at the end: size 100, position 90 and NumBytes 20 give 10 and leave the position at 100,
  // where the next read gets 0.
  const int32_t count = available < NumBytes ? static_cast<int32_t>(available) : NumBytes;
  position += count;
  return count;
}

int32_t TBaseFile::Write(int32_t FileHandle, const void* /*Buffer*/, int32_t NumBytes) {
  std::lock_guard guard(FFileSection);
  const int index = FindHandle(FileHandle);
  // A negative position is refused as Read refuses it: a memory file would otherwise write
  // in front of its first block.
  if (index < 0 || NumBytes < 0) return 0;
  int64_t& position = FHandlesList[index].Position;
  // Subtracting from the maximum keeps the test itself from overflowing and ensures that position
  // + NumBytes below can be represented.
  if (position < 0 || position > std::numeric_limits<int64_t>::max() - NumBytes) return 0;
  // A write of 0 bytes sets the size to the position, either way: a file of 100 bytes is cut to 40
  // at position 40 and extended to 200 at position 200.
  if (NumBytes == 0) {
    FFileSize = position;
    return 0;
  }
  if (position + NumBytes > FFileSize) FFileSize = position + NumBytes;
  position += NumBytes;
  return NumBytes;
}

bool TBaseFile::Reserve(int64_t) { return true; }

bool TBaseFile::Lock(int64_t Offset, int64_t LockLength) {
  return FLocksList.Lock(Offset, LockLength);
}

bool TBaseFile::Unlock(int64_t Offset, int64_t LockLength) {
  return FLocksList.Unlock(Offset, LockLength);
}

bool TBaseFile::LockRun(int64_t Offset, int64_t LockLength) {
  return FLocksList.LockRun(Offset, LockLength);
}

bool TBaseFile::UnlockRun(int64_t Offset, int64_t LockLength) {
  return FLocksList.UnlockRun(Offset, LockLength);
}

}  // namespace zeltim
