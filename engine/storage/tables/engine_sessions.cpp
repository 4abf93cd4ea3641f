// The engine object's list of sessions, and the hooks it runs on behalf of a session: these
// need the session itself, so they live beside it rather than with the rest of the engine
// object.
#include <memory>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_session.h"

namespace zeltim {

// Sessions go newest first, each taken out of the list before its destructor runs. The lock is
// held until the list is empty, so no session can be added or closed meanwhile.
void TDataEngine::FreeDataSessions() {
  std::lock_guard guard(FDataSessionSection);
  while (!FDataSessionList.empty()) {
    TDataSession* session = FDataSessionList.back();
    FDataSessionList.pop_back();
    delete session;
  }
}

void TDataEngine::StartDataSession(TDataSession*& Value) {
  // Built before the lock is taken and owned here until it is listed: if the list cannot grow, the
  // session is freed and Value stays as it was.
  auto session = std::make_unique<TDataSession>(this);
  std::lock_guard guard(FDataSessionSection);
  FDataSessionList.push_back(session.get());
  Value = session.release();
}

// Looks Value up by address alone, so a pointer that is not in the list, null included, is neither
// followed nor deleted.
void TDataEngine::CloseDataSession(TDataSession* Value) {
  std::lock_guard guard(FDataSessionSection);
  for (auto it = FDataSessionList.begin(); it != FDataSessionList.end(); ++it) {
    if (*it == Value) {
      FDataSessionList.erase(it);
      delete Value;
      // The erase has invalidated the iterator, so the loop must not go on.
      return;
    }
  }
}

// Runs the hook on the calling thread and lets its exceptions through to the caller. A null
// session is allowed: the hook then runs with no mark set.
template <typename Call>
void TDataEngine::RunGuarded(TDataSession* DataSession, Call&& Hook) {
  // Restores the session's mark when the hook returns or throws; a hook fired from inside
  // another hook leaves the outer mark in place.
  struct InsideEngineGuard {
    TDataSession* Session;
    bool WasInside;
    explicit InsideEngineGuard(TDataSession* s) : Session(s), WasInside(s && s->InsideEngine()) {
      if (Session) Session->SetInsideEngine(true);
    }
    // The session is used again here, so it must outlive the hook.
    ~InsideEngineGuard() {
      if (Session && !WasInside) Session->SetInsideEngine(false);
    }
  } guard(DataSession);
  Hook();
}

void TDataEngine::Trigger(uint8_t TriggerType, TDataSession* DataSession,
                          TDataDirectory* DataDirectory, TDataCursor* DataCursor,
                          int32_t RecordNumber, void* RecordBuffer, void* OldRecordBuffer) {
  if (!FTrigger) return;
  RunGuarded(DataSession, [&] {
    FTrigger.Callback(FTrigger.ClientData, TriggerType, DataSession, DataDirectory, DataCursor,
                      RecordNumber, RecordBuffer, OldRecordBuffer);
  });
}

// Without a hook Response keeps the value the caller gave it, so it must be set before the call.
void TDataEngine::Error(uint8_t ErrorType, TDataSession* DataSession, TDataDirectory* DataDirectory,
                        TDataCursor* DataCursor, int32_t RecordNumber, void* RecordBuffer,
                        const std::exception& E, uint8_t& Response) {
  if (!FError) return;
  RunGuarded(DataSession, [&] {
    FError.Callback(FError.ClientData, ErrorType, DataSession, DataDirectory, DataCursor,
                    RecordNumber, RecordBuffer, E, Response);
  });
}

// Tables is null for an unrestricted start and for each commit or rollback. An exception from the
// hook at a start makes the directory roll that start back.
void TDataEngine::TransactionTrigger(uint8_t TriggerType, TDataSession* DataSession,
                                     TDataDirectory* DataDirectory,
                                     const std::vector<std::string>* Tables) {
  if (!FTransactionTrigger) return;
  RunGuarded(DataSession, [&] {
    FTransactionTrigger.Callback(FTransactionTrigger.ClientData, TriggerType, DataSession,
                                 DataDirectory, Tables);
  });
}

void TDataEngine::SQLTrigger(TDataSession* DataSession, TDataDirectory* DataDirectory,
                             uint8_t StatementType, const std::string& SQL, double ExecutionTime,
                             int32_t RowsAffected) {
  if (!FSQLTrigger) return;
  RunGuarded(DataSession, [&] {
    // Unlike the other hooks, this one takes its type after the session and directory.
    FSQLTrigger.Callback(FSQLTrigger.ClientData, DataSession, DataDirectory, StatementType, SQL,
                         ExecutionTime, RowsAffected);
  });
}

}  // namespace zeltim
