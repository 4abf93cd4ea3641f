/*
 * Writes a file by filling a temporary in the target's folder and renaming it over the target. The
 * constructor creates the temporary with its final permissions, Write appends to it, and Commit
 * syncs, closes and renames, after which no more can be written. The destructor removes whatever
 * was not committed. Failures go through Fail, which reports errno, so errno must be set and
 * preserved up to that call.
 */
#include "platform/ui/files/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace zplat {
namespace {

// The process's umask, read without changing it (setting it to read it back would race with
// files other threads create meanwhile).
mode_t CurrentUmask() {
  const int Handle = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (Handle < 0) return 022;
  char Buffer[4096];
  const ssize_t Count = read(Handle, Buffer, sizeof Buffer - 1);
  close(Handle);
  if (Count <= 0) return 022;
  const std::string_view Status(Buffer, static_cast<size_t>(Count));
  const size_t At = Status.find("Umask:");
  if (At == Status.npos) return 022;
  // Skips the six characters of the label; the value after it is octal, so 0022 is read as 022.
  size_t Start = At + 6;
  while (Start < Status.size() && (Status[Start] == ' ' || Status[Start] == '\t')) ++Start;
  unsigned Mask = 0;
  const auto [End, Error] =
      std::from_chars(Status.data() + Start, Status.data() + Status.size(), Mask, 8);
  return Error == std::errc() ? static_cast<mode_t>(Mask & 0777) : 022;
}

}  // namespace

std::string FolderOfFile(const std::string& FileName) {
  // "/x/a.txt" gives "/x", "/a.txt" gives "/" and "a.txt" gives ".".
  const size_t Slash = FileName.rfind('/');
  if (Slash == FileName.npos) return ".";
  return Slash == 0 ? "/" : FileName.substr(0, Slash);
}

TReplacingFile::TReplacingFile(std::string FileName, std::optional<mode_t> Mode)
    : FFileName(std::move(FileName)) {
  if (!Mode) {
    struct stat Existing;
    if (stat(FFileName.c_str(), &Existing) == 0) {
      Mode = Existing.st_mode & 07777;
    } else {
      // With a umask of 022 this gives 0644.
      Mode = 0666 & ~CurrentUmask();
    }
  }
  // Hidden, so folder listings (the archiver's among them) pass over it.
  const size_t Slash = FFileName.rfind('/');
  const std::string Base = Slash == FFileName.npos ? FFileName : FFileName.substr(Slash + 1);
  std::string Pattern = (Slash == FFileName.npos ? std::string() : FFileName.substr(0, Slash + 1)) +
                        "." + Base + ".XXXXXX";
  // Replaces the X's in Pattern with a unique ending: for "/x/a.txt" the file is "/x/.a.txt." and
  // six characters.
  FHandle = mkostemp(Pattern.data(), O_CLOEXEC);
  if (FHandle < 0) Fail("cannot create a temporary file");
  FTemporaryName = std::move(Pattern);
  // mkostemp creates the file for its owner alone, and fchmod sets the mode without applying the
  // umask again.
  if (fchmod(FHandle, *Mode) != 0) {
    // A constructor that throws gets no destructor call, so the cleanup happens here; errno is
    // kept because close and unlink may change it.
    const int Error = errno;
    close(FHandle);
    FHandle = -1;
    unlink(FTemporaryName.c_str());
    errno = Error;
    Fail("cannot set the permissions");
  }
}

TReplacingFile::~TReplacingFile() {
  if (FHandle >= 0) close(FHandle);
  if (!FCommitted && !FTemporaryName.empty()) unlink(FTemporaryName.c_str());
}

void TReplacingFile::Fail(const char* What) const {
  throw EFileWriteError("Unable to write to " + FFileName + ": " + What + " (" +
                        std::strerror(errno) + ")");
}

void TReplacingFile::Write(std::string_view Bytes) {
  if (FHandle < 0) {
    errno = EBADF;
    Fail("the file is closed");
  }
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t Count = write(FHandle, Bytes.data() + Done, Bytes.size() - Done);
    if (Count < 0 && errno == EINTR) continue;
    if (Count <= 0) {
      // A write that returns 0 sets no errno, and Fail would report a stale one.
      if (Count == 0) errno = ENOSPC;
      Fail("cannot write");
    }
    // write may take only part of the bytes; the loop goes on with the rest.
    Done += static_cast<size_t>(Count);
  }
}

void TReplacingFile::Commit() {
  if (FHandle < 0) {
    errno = EBADF;
    Fail("the file is closed");
  }
  // The contents must be on the disk before the rename, or a crash could leave the target's name
  // on an incomplete file.
  if (fsync(FHandle) != 0) Fail("cannot sync");
  const int Handle = FHandle;
  // Cleared before close, so that the destructor does not close the descriptor again when close
  // reports an error.
  FHandle = -1;
  if (close(Handle) != 0) Fail("cannot close");
  if (rename(FTemporaryName.c_str(), FFileName.c_str()) != 0) Fail("cannot rename");
  // The temporary's name is gone now, so the destructor has nothing to remove, even if the folder
  // sync below raises.
  FCommitted = true;
  // The rename must reach the disk before the write counts as done. A folder that cannot be
  // opened for reading or a file system without folder syncs is left as it is.
  const int Folder = open(FolderOfFile(FFileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Folder < 0) return;
  const bool Synced = fsync(Folder) == 0 || errno == EINVAL || errno == EROFS;
  const int Error = errno;
  close(Folder);
  errno = Error;
  if (!Synced) Fail("cannot sync the folder");
}

void ReplaceFileContents(const std::string& FileName, std::string_view Bytes,
                         std::optional<mode_t> Mode) {
  TReplacingFile File(FileName, Mode);
  File.Write(Bytes);
  File.Commit();
}

}  // namespace zplat
