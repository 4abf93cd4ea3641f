// TDataDirectory, one open database of an engine session: a folder of table files, or the
// in-memory database "Memory". The session registers it under a handle, counts its users and
// frees it after the last one has closed it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/handle_objects.h"

namespace zeltim {

class TDataSession;
class TDataDirectoryLocks;

// Database names are cut to this many characters.
constexpr size_t MAX_DATA_DIRECTORY_NAME_LENGTH = 60;

class TDataDirectory : public THandleObject {
 public:
  // NewDirectory is the folder, ending in a delimiter; for the in-memory database the path it
  // was given or empty.
  TDataDirectory(TDataSession* Owner, const std::string& NewName, const std::string& NewDirectory);
  ~TDataDirectory() override;

  TDataSession* DataSession() const { return FDataSession; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  const std::string& Directory() const { return FDirectory; }
  // The name is "Memory" in any letter case: every file of the directory lives in memory.
  bool InMemory() const;

  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool Value) { FKeepTablesOpen = Value; }

  // Users, counted by the session; never below 0.
  uint16_t UseCount() const { return FUseCount; }
  void IncUseCount();
  void DecUseCount();

  // Set while Reset runs; the session does not free a directory that is resetting.
  bool Resetting() const { return FResetting; }
  // Drops the directory's open state; ResetCursors also resets its cursors and tables.
  void Reset(bool ResetCursors);

  // What the shared open tables need of their directory.
  // The folder without its trailing delimiter: the database's name in messages.
  std::string ProperDataDirectoryName() const;
  // The lock-file manager, created and opened on first use, so that a directory no table
  // was opened in has never touched its lock file.
  TDataDirectoryLocks& Locks();
  // The running transaction covers a list of tables only: each table then takes its own
  // transaction byte, instead of the directory holding all of them.
  bool RestrictedTransaction() const { return FRestrictedTransaction; }
  void SetRestrictedTransaction(bool Value) { FRestrictedTransaction = Value; }

 private:
  TDataSession* FDataSession;
  std::string FName;
  std::string FDirectory;
  bool FKeepTablesOpen = false;
  uint16_t FUseCount = 0;
  bool FResetting = false;
  std::unique_ptr<TDataDirectoryLocks> FLocks;
  bool FRestrictedTransaction = false;
};

}  // namespace zeltim
