// The temporary location where an operation that rebuilds a table (optimising,
// restructuring, upgrading) builds the new files beside the old table: opened in the
// cursor's session for the operation's duration and closed by the guard.
#pragma once

namespace zeltim {

class TDataCursor;
class TDataDirectory;

class TTempLocation {
 public:
  // The in-memory database for a table in memory, else the table's own folder when the
  // engine's TempTablesInDataDirectory setting is on, else the session's private directory.
  explicit TTempLocation(TDataCursor& Cursor);
  ~TTempLocation();
  TTempLocation(const TTempLocation&) = delete;
  TTempLocation& operator=(const TTempLocation&) = delete;

  TDataDirectory& Directory() const { return *FDirectory; }

 private:
  TDataDirectory* FDirectory;
};

}  // namespace zeltim
