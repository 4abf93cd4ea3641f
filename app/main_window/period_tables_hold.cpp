#include "app/main_window/period_tables_hold.h"

#include <atomic>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "components/database/zeltim_database.h"
#include "components/session/zeltim_session.h"
#include "components/table/zeltim_table.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"

namespace korvadin {

namespace {

// Session and database names must be unique in the process while they live.
std::string NextName(const char* Prefix) {
  static std::atomic<int> counter{0};
  return Prefix + std::to_string(++counter);
}

// A table is its data file, name + ".dat", with its index and BLOB files beside it.
constexpr std::string_view DATA_EXTENSION = ".dat";

bool IsDataFileName(const std::string& Name) {
  if (Name.size() <= DATA_EXTENSION.size()) return false;
  const std::string_view tail = std::string_view(Name).substr(Name.size() - DATA_EXTENSION.size());
  for (size_t i = 0; i < DATA_EXTENSION.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != DATA_EXTENSION[i]) return false;
  return true;
}

// The names of the tables in Folder: its data files' names without the extension, in any
// letter case, as the engine finds them.
std::vector<std::string> FolderTables(const std::string& Folder) {
  std::vector<std::string> tables;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
    std::error_code error;
    if (!entry.is_regular_file(error)) continue;
    const std::string name = entry.path().filename().string();
    if (IsDataFileName(name)) tables.push_back(name.substr(0, name.size() - DATA_EXTENSION.size()));
  }
  return tables;
}

}  // namespace

TPeriodTablesHold::TPeriodTablesHold(const std::string& Folder)
    : FSession(std::make_unique<zeltim::TZELTIMSession>(nullptr)) {
  const std::string session = NextName("silses");
  FSession->SetSessionName(session);
  try {
    FSession->Open();
    FDatabase = std::make_unique<zeltim::TZELTIMDatabase>(nullptr);
    FDatabase->SetSessionName(session);
    FDatabase->SetDatabaseName(NextName("sildb"));
    FDatabase->SetDirectory(Folder);
    FDatabase->Open();
    for (const std::string& name : FolderTables(Folder)) {
      auto held = std::make_unique<zeltim::TZELTIMTable>();
      held->SetSessionName(session);
      held->SetDatabaseName(FDatabase->DatabaseName());
      held->SetTableName(name);
      held->SetExclusive(true);
      try {
        held->Open();
      } catch (const zeltim::EZELTIMEngineError& error) {
        // An exclusive open of a table that is open elsewhere is denied access. A file no
        // program can open as a table (damaged, not a table at all) holds no one's work, and
        // must not keep its period from going.
        if (error.ErrorCode() == zeltim::ZELTIM_OSEACCES ||
            error.ErrorCode() == zeltim::ZELTIM_LOCKED)
          throw EPeriodInUse("Tablo başka bir programda açık: " + name);
        continue;
      }
      FTables.push_back(std::move(held));
    }
  } catch (...) {
    Release();
    throw;
  }
}

TPeriodTablesHold::~TPeriodTablesHold() { Release(); }

void TPeriodTablesHold::Release() noexcept {
  // Each step on its own: a failed close must still give back the rest.
  while (!FTables.empty()) {
    try {
      FTables.back()->Close();
    } catch (...) {
    }
    FTables.pop_back();
  }
  if (FDatabase) {
    try {
      FDatabase->Close();
    } catch (...) {
    }
    FDatabase.reset();
  }
  if (FSession) {
    try {
      FSession->Close();
    } catch (...) {
    }
    FSession.reset();
  }
}

}  // namespace korvadin
