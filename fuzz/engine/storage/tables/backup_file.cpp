// Feeds hostile bytes as a backup file to the description of a backup and to a restore into
// the in-memory database. Neither may raise: each answers true or false, a failed restore
// with exactly one error line and no file of the database changed, and no restore leaves a
// temporary or set-aside file behind. Input: the whole backup file.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/files/engine_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::Require;

// The tables the seeds hold, asked for besides those the backup's head names.
const std::vector<std::string> SEED_TABLES = {"Gelen", "Giden", "Kisiler"};

struct TLog {
  int Errors = 0;
  static void Line(void* ClientData, const std::string& Message) {
    if (Message.starts_with("Error during ")) ++static_cast<TLog*>(ClientData)->Errors;
  }
};

TDataDirectory& MemoryDatabase() {
  static TDataDirectory* directory = [] {
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    return session->OpenDataDirectory("Memory", "", false, false, true);
  }();
  return *directory;
}

// Every memory file but the database's lock file, which lives as long as the directory.
std::vector<std::string> DatabaseFiles() {
  std::vector<std::string> names;
  GetDataEngine()->GetFileNames(true, "*", true, true, names);
  std::erase(names, GetDataEngine()->LockFileName());
  return names;
}

// A file a restore puts in place ends in a table file's extension; its temporaries and the
// files it sets aside end in ".new" or ".old" and a counter.
bool IsTableFile(const std::string& Name) {
  if (Name.size() < 4) return false;
  std::string extension = Name.substr(Name.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".dat" || extension == ".idx" || extension == ".blb";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  zeltim::fuzz::PrepareEngine();
  TDataDirectory& directory = MemoryDatabase();
  TLog log;
  directory.SetLogCallback(&log, &TLog::Line);
  const std::string path = zeltim::fuzz::ScratchFolder() + "fuzz.zbk";
  zeltim::fuzz::WriteWholeFile(path, Data, Size);

  std::string description;
  zplat::TDateTime when = 0;
  std::vector<std::string> tables;
  bool described = false;
  bool restored = false;
  try {
    described = directory.BackupInfo(path, description, when, tables);
    std::vector<std::string> wanted = SEED_TABLES;
    wanted.insert(wanted.end(), tables.begin(), tables.end());
    restored = directory.Restore(path, wanted, true, true);
  } catch (...) {
    Require(false, "BackupInfo or Restore raised");
  }
  Require(log.Errors == (restored ? 0 : 1), "not exactly one error line per failed restore");
  Require(!restored || described, "a restore read a head the description refused");

  // The database starts every run empty, so a failed restore must leave it empty.
  const std::vector<std::string> files = DatabaseFiles();
  Require(restored || files.empty(), "a failed restore left files behind");
  for (const std::string& name : files) {
    Require(IsTableFile(name), "a restore left a temporary or set-aside file");
    GetDataEngine()->DeleteFile(name, true);
  }
  return 0;
}
