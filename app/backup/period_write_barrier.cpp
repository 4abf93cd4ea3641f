#include "app/backup/period_write_barrier.h"

#include <atomic>

#include "components/database/zeltim_database.h"
#include "components/session/zeltim_session.h"

namespace korvadin {

namespace {

// Session and database names must be unique in the process while they live.
std::string NextName(const char* Prefix) {
  static std::atomic<int> counter{0};
  return Prefix + std::to_string(++counter);
}

}  // namespace

TPeriodWriteBarrier::TPeriodWriteBarrier(const std::string& Folder)
    : FSession(std::make_unique<zeltim::TZELTIMSession>(nullptr)) {
  const std::string session = NextName("yedekses");
  FSession->SetSessionName(session);
  try {
    FSession->Open();
    FDatabase = std::make_unique<zeltim::TZELTIMDatabase>(nullptr);
    FDatabase->SetSessionName(session);
    FDatabase->SetDatabaseName(NextName("yedekdb"));
    FDatabase->SetDirectory(Folder);
    FDatabase->Open();
    FDatabase->StartTransaction(nullptr);
  } catch (...) {
    Release();
    throw;
  }
}

TPeriodWriteBarrier::~TPeriodWriteBarrier() { Release(); }

void TPeriodWriteBarrier::Release() noexcept {
  // Each step on its own: a failed rollback must still give back the folder and the session.
  if (FDatabase) {
    try {
      if (FDatabase->Connected() && FDatabase->InTransaction()) FDatabase->Rollback();
    } catch (...) {
    }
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
