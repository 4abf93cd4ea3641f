// The undo of an unfinished flush from its rollback file, and the end of a commit record once
// none of its tables has a rollback file of that commit left.
#include "engine/storage/rollback/rollback_undo.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/errors/os_error_map.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/rollback/commit_record.h"
#include "engine/storage/rollback/os_handle_guard.h"
#include "engine/storage/rollback/rollback_file.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/win/file_locks.h"
#include "platform/win/os_file.h"

namespace zeltim {

namespace {

// The data header's update stamp: a 32-bit value at its start.
constexpr int64_t STAMP_AT = 0;
constexpr int32_t STAMP_SIZE = 4;
// Larger rollback files are taken as damage rather than read into memory.
constexpr int64_t MAX_ROLLBACK_SIZE = int64_t{1} << 31;

[[noreturn]] void RaiseOSError(const TUnfinishedFlush& Flush, int Error) {
  RaiseEngineError(static_cast<uint16_t>(OSErrorToEngineCode(Error == 0 ? EIO : Error)),
                   Flush.Names);
}

// The rollback file with its hold byte locked, exclusively when Writable (which turns false
// when the file may only be read) and shared otherwise; invalid when there is none. Waits
// while its writer (or another undo) holds it.
TOSHandleGuard HoldRollbackFile(const TUnfinishedFlush& Flush, bool& Writable) {
  Writable = Flush.MayWrite;
  for (int32_t failures = 0;;) {
    TOSHandleGuard held(zplat::FileOpen(Flush.RollbackName, !Writable, false));
    int error = errno;
    // Refused for want of rights rather than held (an opening for reading passes, and one
    // for writing still fails after it): it can still be looked at.
    if (!held.Valid() && Writable && (error == EACCES || error == EROFS || error == EPERM)) {
      held = TOSHandleGuard(zplat::FileOpen(Flush.RollbackName, true, false));
      error = errno;
      if (held.Valid()) {
        TOSHandleGuard writable(zplat::FileOpen(Flush.RollbackName, false, false));
        if (writable.Valid()) {
          held = std::move(writable);
        } else {
          Writable = false;
        }
      }
    }
    if (held.Valid()) {
      if (Writable ? zplat::FileLockRegion(held.Get(), ROLLBACK_HOLD_BYTE, 1)
                   : zplat::FileLockRegionShared(held.Get(), ROLLBACK_HOLD_BYTE, 1)) {
        return held;
      }
      error = errno;
    }
    if (error == ENOENT) return TOSHandleGuard();
    if (!HeldElsewhere(error)) RaiseOSError(Flush, error);
    if (++failures > Flush.LockRetries) RaiseEngineError(ZELTIM_LOCKED, Flush.Names);
    SleepMilliseconds(Flush.LockWait);
  }
}

std::vector<uint8_t> ReadWhole(const TUnfinishedFlush& Flush, zplat::TOSHandle Handle) {
  const int64_t size = zplat::FileSeek(Handle, 0, 2);
  if (size < 0) RaiseOSError(Flush, errno);
  if (size > MAX_ROLLBACK_SIZE) RaiseEngineError(ZELTIM_FILECORRUPT, Flush.Names);
  std::vector<uint8_t> image(static_cast<size_t>(size));
  for (int64_t done = 0; done < size;) {
    const auto piece = static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 30));
    const int32_t read = zplat::FileReadAt(Handle, done, image.data() + done, piece);
    if (read <= 0) RaiseOSError(Flush, read < 0 ? errno : EIO);
    done += read;
  }
  return image;
}

void WriteAt(const TUnfinishedFlush& Flush, zplat::TOSHandle Handle, int64_t Position,
             const uint8_t* Bytes, int32_t Length) {
  if (zplat::FileWriteAt(Handle, Position, Bytes, Length) != Length) {
    RaiseEngineError(ZELTIM_WRITEERR, Flush.Names);
  }
}

// Writes the records back, last first, cuts the files and raises the data header's stamp past
// every value the flush left there; the new stamp.
int32_t PlayBack(const TUnfinishedFlush& Flush, const TRollbackContents& Contents) {
  std::array<TOSHandleGuard, ROLLBACK_FILE_KINDS> files;
  std::array<bool, ROLLBACK_FILE_KINDS> used{};
  for (const TRollbackRecord& record : Contents.Records)
    used[RollbackKindIndex(record.Kind)] = true;
  for (size_t k = 0; k < ROLLBACK_FILE_KINDS; ++k) {
    if (Contents.Header.Lengths[k] == ROLLBACK_NO_FILE) continue;
    files[k] = TOSHandleGuard(zplat::FileOpen(Flush.FileNames[k], false, false));
    if (files[k].Valid()) continue;
    const int error = errno;
    // A file the flush never wrote may be gone; one it wrote must be there.
    if (error == ENOENT && !used[k]) continue;
    // Refused for want of rights rather than held elsewhere: a shared opening for reading
    // then passes.
    if (error == EACCES || error == EROFS) {
      TOSHandleGuard probe(zplat::FileOpen(Flush.FileNames[k], true, false));
      if (probe.Valid()) RaiseEngineError(ZELTIM_UNFINISHEDCHANGE, Flush.Names);
    }
    RaiseOSError(Flush, error);
  }
  const size_t data = RollbackKindIndex(TRollbackFileKind::Data);
  if (!files[data].Valid()) RaiseEngineError(ZELTIM_FILECORRUPT, Flush.Names);

  std::array<uint8_t, STAMP_SIZE> stamp{};
  if (zplat::FileReadAt(files[data].Get(), STAMP_AT, stamp.data(), STAMP_SIZE) != STAMP_SIZE) {
    RaiseEngineError(ZELTIM_HEADERCORRUPT, Flush.Names);
  }
  const auto newStamp = static_cast<int32_t>(GetNativeValue<uint32_t>(stamp.data()) + uint32_t{1});
  PutNativeValue<int32_t>(stamp.data(), newStamp);

  // The stamp goes into the header's old image as it is written back, so that the header on
  // the disk never shows a stamp some process may still hold for other contents.
  bool stampWritten = false;
  std::vector<uint8_t> bytes;
  for (auto record = Contents.Records.rbegin(); record != Contents.Records.rend(); ++record) {
    bytes.assign(record->Bytes.begin(), record->Bytes.end());
    const auto length = static_cast<int32_t>(bytes.size());
    if (record->Kind == TRollbackFileKind::Data && record->Position < STAMP_AT + STAMP_SIZE) {
      for (int64_t at = record->Position;
           at < STAMP_AT + STAMP_SIZE && at - record->Position < length; ++at) {
        bytes[static_cast<size_t>(at - record->Position)] =
            stamp[static_cast<size_t>(at - STAMP_AT)];
      }
      stampWritten = stampWritten || (record->Position <= STAMP_AT &&
                                      record->Position + length >= STAMP_AT + STAMP_SIZE);
    }
    WriteAt(Flush, files[RollbackKindIndex(record->Kind)].Get(), record->Position, bytes.data(),
            length);
  }
  if (!stampWritten) WriteAt(Flush, files[data].Get(), STAMP_AT, stamp.data(), STAMP_SIZE);

  for (size_t k = 0; k < ROLLBACK_FILE_KINDS; ++k) {
    if (!files[k].Valid()) continue;
    const int64_t size = zplat::FileSeek(files[k].Get(), 0, 2);
    if (size < 0) RaiseOSError(Flush, errno);
    if (size > Contents.Header.Lengths[k] &&
        !zplat::FileTruncateAt(files[k].Get(), Contents.Header.Lengths[k])) {
      RaiseOSError(Flush, errno);
    }
    if (Flush.ForceBufferFlush && !zplat::FileFlush(files[k].Get())) RaiseOSError(Flush, errno);
  }
  return newStamp;
}

// Whether the rollback file Name carries CommitID; a header that cannot be read counts as one.
bool CarriesCommit(const std::string& Name, uint64_t CommitID) {
  TOSHandleGuard file(zplat::FileOpen(Name, true, false));
  if (!file.Valid()) return errno != ENOENT;
  TRollbackContents contents;
  switch (ReadRollbackHeader(file.Get(), contents)) {
    case TRollbackHeaderRead::NoFlush:
      return false;
    case TRollbackHeaderRead::Flush:
      return contents.Header.CommitID == CommitID;
    case TRollbackHeaderRead::Unreadable:
    case TRollbackHeaderRead::Torn:
      break;
  }
  return true;
}

// Removes the commit record once no table it names has a rollback file of its commit.
void EndCommitRecordWhenDone(const std::string& RecordName, uint64_t CommitID, bool Sync) {
  TCommitRecord record;
  if (!ReadCommitRecord(RecordName, record) || record.CommitID != CommitID) return;
  const std::string folder = FolderOfFile(RecordName);
  for (const std::string& name : record.RollbackNames) {
    if (CarriesCommit(folder + name, CommitID)) return;
  }
  RemoveCommitRecord(RecordName, Sync);
}

}  // namespace

bool TakeBackUnfinishedFlush(const TUnfinishedFlush& Flush, int32_t* NewStamp) {
  bool writable = false;
  TOSHandleGuard held = HoldRollbackFile(Flush, writable);
  if (!held.Valid()) return false;
  // The header first: most looks find a flush that ended, and read no further. Without a
  // sound header the flush overwrote nothing: the header is on the disk with or before the
  // first record.
  TRollbackContents contents;
  const TRollbackHeaderRead header = ReadRollbackHeader(held.Get(), contents);
  if (header == TRollbackHeaderRead::Unreadable) RaiseOSError(Flush, errno);
  if (header != TRollbackHeaderRead::Flush) return false;
  if (!writable) RaiseEngineError(ZELTIM_UNFINISHEDCHANGE, Flush.Names);
  const std::vector<uint8_t> image = ReadWhole(Flush, held.Get());
  if (!DecodeRollbackImage(image, contents)) return false;
  bool changed = false;
  std::string recordName;
  const uint64_t commit = contents.Header.CommitID;
  if (commit != 0) recordName = CommitRecordName(FolderOfFile(Flush.RollbackName), commit);
  // A commit over several tables whose record is gone was committed: its tables' rollback
  // files are left over from its end.
  if (commit == 0 || CommitRecordExists(recordName)) {
    const int32_t stamp = PlayBack(Flush, contents);
    if (NewStamp != nullptr) *NewStamp = stamp;
    changed = true;
  }
  // Clearing the header ends the undo; a kill before it leaves the undo to be played again.
  if (!ClearRollbackHeader(held.Get()) ||
      (Flush.ForceBufferFlush && !zplat::FileFlush(held.Get()))) {
    RaiseEngineError(ZELTIM_WRITEERR, Flush.Names);
  }
  held.Reset();
  RemoveClearedRollbackFile(Flush.RollbackName);
  if (!recordName.empty()) EndCommitRecordWhenDone(recordName, commit, Flush.ForceBufferFlush);
  return changed;
}

}  // namespace zeltim
