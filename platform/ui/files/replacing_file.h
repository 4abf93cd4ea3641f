// The one way every file the program makes (reports, exports, archives, INI files) reaches the
// disk: written to a temporary beside the target, synced, and renamed over the target only when
// complete, so a failure or a crash leaves the older file as it was.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace zplat {

// A file that could not be written, created or renamed; the message names it.
class EFileWriteError : public Exception {
 public:
  using Exception::Exception;
};

// The temporary is a hidden file in the target's folder (so the rename never crosses file
// systems) with the permissions the target will have: Mode when given, else an existing
// target's own, else those the umask leaves. Destroyed without Commit, or after a failed one,
// it removes the temporary and leaves the target untouched. Every failure raises
// EFileWriteError.
class TReplacingFile {
 public:
  explicit TReplacingFile(std::string FileName, std::optional<mode_t> Mode = std::nullopt);
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  const std::string& FileName() const { return FFileName; }
  // For libraries that write by name: they must write into this file itself (open it for
  // writing and truncate), not put another file in its place.
  const std::string& TemporaryName() const { return FTemporaryName; }
  int Handle() const { return FHandle; }

  void Write(std::string_view Bytes);
  // Syncs the temporary, renames it over the target and syncs the folder, so the new file
  // counts as written only once the rename is on the disk.
  void Commit();
  bool Committed() const { return FCommitted; }

 private:
  [[noreturn]] void Fail(const char* What) const;

  std::string FFileName;
  std::string FTemporaryName;
  int FHandle = -1;
  bool FCommitted = false;
};

// The file's folder ("." for a bare name).
std::string FolderOfFile(const std::string& FileName);

// Writes Bytes as the whole new content of FileName through a TReplacingFile.
void ReplaceFileContents(const std::string& FileName, std::string_view Bytes,
                         std::optional<mode_t> Mode = std::nullopt);

}  // namespace zplat
