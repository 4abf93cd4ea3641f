// TFileSwap replaces files all or nothing: new files are written beside the old ones under
// free names, the old ones renamed aside and the new ones renamed in; until it is committed,
// destroying the swap renames everything back and deletes the new files, so a failure at
// any step leaves the files as they were.
#pragma once

#include <string>
#include <vector>

namespace zeltim {

class TFileSwap {
 public:
  // The files are in the engine's memory registry or on disk.
  explicit TFileSwap(bool InMemory) : FInMemory(InMemory) {}
  // Undoes an uncommitted swap; never raises.
  ~TFileSwap();
  TFileSwap(const TFileSwap&) = delete;
  TFileSwap& operator=(const TFileSwap&) = delete;

  bool InMemory() const { return FInMemory; }
  bool Exists(const std::string& Name) const;
  // Name + Suffix, or Name + Suffix + a counter from 2 on, whichever no file has yet.
  std::string FreeName(const std::string& Name, const std::string& Suffix) const;
  // The name the file of Folder + FileName has, found ignoring case where the exact name is
  // missing; empty when there is none.
  std::string ExistingName(const std::string& Folder, const std::string& FileName) const;
  // 11013 (or the open's own error) when the file is open anywhere, in this process or
  // another, so that it cannot be replaced now.
  void CheckNotInUse(const std::string& Name) const;

  // A new file the caller creates under Name; deleted unless the swap is committed.
  void AddTemporary(const std::string& Name);
  // Renames the existing file Name aside; it is deleted at the commit, put back on failure.
  void MoveAside(const std::string& Name);
  // Renames a temporary to Name, where no file may be.
  void MoveIn(const std::string& Temporary, const std::string& Name);
  // The swap stands: the files moved aside are deleted (one that cannot be stays behind
  // under its aside name; the new files are in place all the same).
  void Commit() noexcept;

 private:
  struct TMove {
    std::string From;
    std::string To;
  };
  void Rename(const std::string& From, const std::string& To);
  void Undo() noexcept;

  bool FInMemory;
  bool FCommitted = false;
  std::vector<TMove> FMoves;
  std::vector<std::string> FTemporaries;
  std::vector<std::string> FAside;
};

}  // namespace zeltim
