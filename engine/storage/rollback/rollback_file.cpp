// Writing a table's rollback file: the records of a flush go out in as few writes as the
// flush allows, each before the first overwrite it covers, so that a kill leaves at most the
// last write torn, and the overwrites it covers never happened.
#include "engine/storage/rollback/rollback_file.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "engine/storage/os/os_services.h"
#include "platform/win/file_locks.h"

namespace zeltim {

namespace {

// Past this the queue is written at once rather than held for the next write of the flush.
constexpr size_t PENDING_LIMIT = size_t{1} << 20;
// A file grown past this by a large flush is cut back to nothing when the flush ends.
constexpr int64_t KEPT_FILE_LIMIT = int64_t{4} << 20;
// Attempts at opening a file that another process removes as it is made.
constexpr int OPEN_ATTEMPTS = 3;

std::atomic<uint64_t> SaltState{0};

// Seeds the salts afresh, in each process: a forked one must not repeat its parent's.
void SeedSalts() {
  std::random_device device;
  SaltState = (uint64_t{device()} << 32) ^ device() ^ (uint64_t(getpid()) << 16);
}

// A fresh salt for each flush, distinct between processes too.
uint64_t NextSalt() {
  static const bool seeded = [] {
    SeedSalts();
    pthread_atfork(nullptr, nullptr, [] { SeedSalts(); });
    return true;
  }();
  (void)seeded;
  uint64_t z = SaltState.fetch_add(0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace

bool HeldElsewhere(int Error) { return Error == EAGAIN || Error == EACCES; }

std::string FolderOfFile(const std::string& Name) {
  const size_t slash = Name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : Name.substr(0, slash + 1);
}

bool TRollbackFile::Open(const std::string& Name) {
  for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
    FFile = TOSHandleGuard(zplat::FileOpen(Name, false, false));
    if (FFile.Valid()) {
      FName = Name;
      FNameSynced = false;
      return true;
    }
    if (errno != ENOENT) return false;
    // Made empty, which reads as no flush, then opened shared like every other handle.
    TOSHandleGuard made(zplat::FileCreateNew(Name));
    if (!made.Valid() && errno != EEXIST) return false;
  }
  errno = EAGAIN;
  return false;
}

TRollbackBegin TRollbackFile::Begin(const std::string& Name, TRollbackHeader Header,
                                    int32_t LockRetries, int32_t LockWait) {
  if (FFile.Valid() && FName != Name) Abandon();
  for (int32_t failures = 0;; ++failures) {
    if (failures > 0) {
      if (failures > LockRetries) return TRollbackBegin::Locked;
      SleepMilliseconds(LockWait);
    }
    if (!FFile.Valid() && !Open(Name)) {
      if (HeldElsewhere(errno)) continue;
      return TRollbackBegin::Failed;
    }
    if (!zplat::FileLockRegion(FFile.Get(), ROLLBACK_HOLD_BYTE, 1)) {
      if (HeldElsewhere(errno)) continue;
      return TRollbackBegin::Failed;
    }
    break;
  }
  // A header left whole by a flush that nobody took back yet (its writer was killed before
  // its mark, or this process gave it up) must be taken back, not written over.
  TRollbackContents contents;
  const TRollbackHeaderRead left = ReadRollbackHeader(FFile.Get(), contents);
  if (left == TRollbackHeaderRead::Unreadable ||
      (left == TRollbackHeaderRead::Flush && !FTakenBack)) {
    const int error = errno;
    zplat::FileUnlockRegion(FFile.Get(), ROLLBACK_HOLD_BYTE, 1);
    errno = error;
    return left == TRollbackHeaderRead::Unreadable ? TRollbackBegin::ReadFailed
                                                   : TRollbackBegin::Unfinished;
  }
  FTakenBack = false;
  Header.Salt = NextSalt();
  FSalt = Header.Salt;
  FCommitID = Header.CommitID;
  const auto image = EncodeRollbackHeader(Header);
  FPending.assign(image.begin(), image.end());
  FEnd = 0;
  FWroteAny = false;
  FInFlush = true;
  return TRollbackBegin::Begun;
}

bool TRollbackFile::Append(TRollbackFileKind Kind, int64_t Position, const uint8_t* Bytes,
                           int32_t Length) {
  if (Length <= 0) return true;
  const auto size = static_cast<size_t>(Length);
  const auto start = EncodeRollbackRecordStart(Kind, Position, static_cast<uint32_t>(Length));
  const auto end = EncodeRollbackRecordEnd(FSalt, start, std::span(Bytes, size));
  FPending.insert(FPending.end(), start.begin(), start.end());
  FPending.insert(FPending.end(), Bytes, Bytes + size);
  FPending.insert(FPending.end(), end.begin(), end.end());
  return FPending.size() < PENDING_LIMIT || WritePending();
}

bool TRollbackFile::WritePending() {
  if (FPending.empty()) return true;
  // A write that fails may still have put part of the queue in the file.
  FWroteAny = true;
  for (size_t done = 0; done < FPending.size();) {
    const auto piece = static_cast<int32_t>(std::min<size_t>(FPending.size() - done, 1u << 30));
    if (zplat::FileWriteAt(FFile.Get(), FEnd, FPending.data() + done, piece) != piece) {
      if (errno == 0) errno = ENOSPC;
      return false;
    }
    FEnd += piece;
    done += static_cast<size_t>(piece);
  }
  FPending.clear();
  if (FPending.capacity() > PENDING_LIMIT) std::vector<uint8_t>().swap(FPending);
  FUnsynced = true;
  return true;
}

bool TRollbackFile::Sync() {
  if (!WritePending()) return false;
  if (!FUnsynced) return true;
  if (!zplat::FileFlush(FFile.Get())) return false;
  if (!FNameSynced) {
    if (!zplat::FolderFlush(FolderOfFile(FName))) return false;
    FNameSynced = true;
  }
  FUnsynced = false;
  return true;
}

bool TRollbackFile::Finish(bool SyncFile) {
  if (!FInFlush) return true;
  // Nothing written means nothing was overwritten: the header never reached the file.
  if (FWroteAny) {
    const bool cleared = FEnd > KEPT_FILE_LIMIT ? zplat::FileTruncateAt(FFile.Get(), 0)
                                                : ClearRollbackHeader(FFile.Get());
    if (!cleared || (SyncFile && !zplat::FileFlush(FFile.Get()))) return false;
  }
  FPending.clear();
  FInFlush = false;
  FUnsynced = false;
  zplat::FileUnlockRegion(FFile.Get(), ROLLBACK_HOLD_BYTE, 1);
  return true;
}

void TRollbackFile::LeaveTakenBack() noexcept {
  if (!FInFlush) return;
  FPending.clear();
  FInFlush = false;
  FUnsynced = false;
  FTakenBack = true;
  zplat::FileUnlockRegion(FFile.Get(), ROLLBACK_HOLD_BYTE, 1);
}

void TRollbackFile::Abandon() noexcept {
  FFile.Reset();
  FTakenBack = false;
  FPending.clear();
  FInFlush = false;
  FUnsynced = false;
}

void TRollbackFile::Release() {
  if (!FFile.Valid()) return;
  const bool inFlush = FInFlush;
  Abandon();
  if (!inFlush) RemoveClearedRollbackFile(FName);
}

void RemoveClearedRollbackFile(const std::string& Name) {
  // Held exclusively, the file is open nowhere else: no writer is about to use it.
  TOSHandleGuard held(zplat::FileOpen(Name, false, true));
  if (!held.Valid()) return;
  TRollbackContents contents;
  const TRollbackHeaderRead header = ReadRollbackHeader(held.Get(), contents);
  if (header == TRollbackHeaderRead::Unreadable || header == TRollbackHeaderRead::Flush) return;
  zplat::FileDeleteHeld(held.Get(), Name);
}

TRollbackHeaderRead ReadRollbackHeader(zplat::TOSHandle Handle, TRollbackContents& Contents) {
  std::array<uint8_t, ROLLBACK_HEADER_SIZE> image{};
  const int32_t read =
      zplat::FileReadAt(Handle, 0, image.data(), static_cast<int32_t>(image.size()));
  if (read < 0) return TRollbackHeaderRead::Unreadable;
  const std::span<const uint8_t> header(image.data(), static_cast<size_t>(read));
  if (RollbackImageCleared(header)) return TRollbackHeaderRead::NoFlush;
  return DecodeRollbackImage(header, Contents) ? TRollbackHeaderRead::Flush
                                               : TRollbackHeaderRead::Torn;
}

bool ClearRollbackHeader(zplat::TOSHandle Handle) {
  static constexpr std::array<uint8_t, ROLLBACK_HEADER_SIZE> CLEARED{};
  return zplat::FileWriteAt(Handle, 0, CLEARED.data(), static_cast<int32_t>(CLEARED.size())) ==
         static_cast<int32_t>(CLEARED.size());
}

}  // namespace zeltim
