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

bool IsDataFileName(const std::string& Name) {
  constexpr std::string_view extension = ".dat";
  if (Name.size() <= extension.size()) return false;
  const std::string_view tail = std::string_view(Name).substr(Name.size() - extension.size());
  for (size_t i = 0; i < extension.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != extension[i]) return false;
  return true;
}

}  // namespace

std::vector<std::string> FolderTables(const std::string& Folder) {
  std::vector<std::string> tables;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
    std::error_code error;
    if (!entry.is_regular_file(error)) continue;
    const std::string name = entry.path().filename().string();
    if (IsDataFileName(name)) tables.push_back(name.substr(0, name.size() - 4));
  }
  return tables;
}

TPeriodTablesHold::TPeriodTablesHold(const std::string& Folder)
    : FSession(std::make_unique<zeltim::TZELTIMSession>(nullptr)) {
  const std::string session = NextName("silses");
  FSession->SetSessionName(session);
  std::string table;
  try {
    FSession->Open();
    FDatabase = std::make_unique<zeltim::TZELTIMDatabase>(nullptr);
    FDatabase->SetSessionName(session);
    FDatabase->SetDatabaseName(NextName("sildb"));
    FDatabase->SetDirectory(Folder);
    FDatabase->Open();
    for (const std::string& name : FolderTables(Folder)) {
      table = name;
      auto held = std::make_unique<zeltim::TZELTIMTable>();
      held->SetSessionName(session);
      held->SetDatabaseName(FDatabase->DatabaseName());
      held->SetTableName(name);
      held->SetExclusive(true);
      held->Open();
      FTables.push_back(std::move(held));
    }
  } catch (const zeltim::EZELTIMEngineError& error) {
    Release();
    // An exclusive open of a table that is open elsewhere is denied access.
    if (error.ErrorCode() == zeltim::ZELTIM_OSEACCES || error.ErrorCode() == zeltim::ZELTIM_LOCKED)
      throw EPeriodInUse("Tablo başka bir programda açık: " + table);
    throw;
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
