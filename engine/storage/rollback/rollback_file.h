// TRollbackFile, the writer's side of a table's rollback file. The file stays open from the
// table's first flush to its close and outlives each flush: a flush locks it, writes its header
// and the bytes each of its writes overwrites ahead of that write, and ends by clearing the
// header, which makes the flush stand. While the lock is held, other processes know its writer
// lives; a kill lets it go with the header still there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/rollback/os_handle_guard.h"
#include "engine/storage/rollback/rollback_image.h"

namespace zeltim {

// The byte of the rollback file whose lock a flush (exclusively) and an undo or a look
// (exclusively or shared) hold.
inline constexpr int64_t ROLLBACK_HOLD_BYTE = 0;

enum class TRollbackBegin {
  Begun,
  // Another process held the file longer than the session waits.
  Locked,
  // The file holds a flush nobody took back: the lock is let go again for its undo.
  Unfinished,
  // The file could not be opened or made; errno says why.
  Failed,
  // The file's header could not be read.
  ReadFailed,
};

class TRollbackFile {
 public:
  TRollbackFile() = default;
  // Closes the handle; a flush still open is left for the next process that locks the table.
  ~TRollbackFile() = default;
  TRollbackFile(const TRollbackFile&) = delete;
  TRollbackFile& operator=(const TRollbackFile&) = delete;

  bool InFlush() const { return FInFlush; }
  const std::string& Name() const { return FName; }
  uint64_t CommitID() const { return FCommitID; }

  // Opens (or makes) the file Name and locks it for a flush with Header, trying LockRetries
  // times more LockWait ms apart while another process holds it.
  TRollbackBegin Begin(const std::string& Name, TRollbackHeader Header, int32_t LockRetries,
                       int32_t LockWait);
  // Queues the Length bytes at Position of the file of Kind, about to be overwritten. False,
  // errno set, when a full queue could not be written.
  bool Append(TRollbackFileKind Kind, int64_t Position, const uint8_t* Bytes, int32_t Length);
  // Writes what was queued, the header the first time: before each write of the flush.
  bool WritePending();
  // Puts what was written since the last sync on the disk, and the file's name with it the
  // first time.
  bool Sync();
  // Clears the header, on the disk on return with SyncFile, and lets the lock go: the flush
  // stands. On failure the flush stays open.
  bool Finish(bool SyncFile);
  // Closes the file in the middle of a flush, leaving it for the next process that locks the
  // table.
  void Abandon() noexcept;
  // Ends a flush whose writes were all put back but whose header could not be cleared: playing
  // it again changes nothing, so the next flush of this handle writes over it.
  void LeaveTakenBack() noexcept;
  // Closes the file between flushes and removes it when no other handle has it open.
  void Release();

 private:
  // Opens the file, made empty first when missing. False with errno on failure.
  bool Open(const std::string& Name);

  TOSHandleGuard FFile;
  std::string FName;
  uint64_t FCommitID = 0;
  uint64_t FSalt = 0;
  bool FInFlush = false;
  bool FUnsynced = false;
  bool FNameSynced = false;
  bool FTakenBack = false;
  bool FWroteAny = false;
  // Where the next queued bytes go, and the queue.
  int64_t FEnd = 0;
  std::vector<uint8_t> FPending;
};

// What the header of a rollback file says.
enum class TRollbackHeaderRead {
  Unreadable,  // the read failed; errno says why
  NoFlush,     // zeros, or less than a header: no flush is unfinished
  Torn,        // neither zeros nor sound: a first write cut short, which overwrote nothing
  Flush,       // sound: a flush is unfinished, its header in Contents
};

// Reads the header of the rollback file open on Handle.
TRollbackHeaderRead ReadRollbackHeader(zplat::TOSHandle Handle, TRollbackContents& Contents);
// Writes a header of zeros over the one of the file on Handle: no flush in it is unfinished.
bool ClearRollbackHeader(zplat::TOSHandle Handle);

// Whether an opening or a lock failed with Error because another handle holds the file.
bool HeldElsewhere(int Error);

// The folder part of a file name, with its last delimiter.
std::string FolderOfFile(const std::string& Name);

// Removes the rollback file Name when no flush in it is unfinished and no handle has it open.
void RemoveClearedRollbackFile(const std::string& Name);

}  // namespace zeltim
