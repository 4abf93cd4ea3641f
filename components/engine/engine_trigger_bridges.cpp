// The engine's record triggers, record errors, transaction and SQL triggers passed on to the
// instance's events, with wrapper components for the engine's session, directory and cursor.
// These bridges stay registered; each returns at once while none of its events is assigned.
#include <string>

#include "components/database/zeltim_database.h"
#include "components/engine/callback_wrappers.h"
#include "components/engine/engine_bridges.h"
#include "components/engine/engine_instance.h"
#include "components/record/zeltim_record.h"
#include "components/session/zeltim_session.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "platform/win/code_page.h"

namespace zeltim {

namespace {

// Runs a handler. Its engine exceptions, and thrown objects that are no platform exception,
// pass unchanged; any other platform exception becomes the engine error Raise makes from its
// message (8-bit).
template <typename TCall, typename TRaise>
void RunHandler(TCall&& Call, TRaise&& Raise) {
  try {
    Call();
  } catch (const EZELTIMEngineError&) {
    throw;
  } catch (const zplat::Exception& E) {
    Raise(zplat::Utf8ToAnsi(E.Message()));
  }
}

void RunRecordHandler(TDataCursor* Cursor, const std::function<void()>& Call) {
  RunHandler(Call, [&](const std::string& Message) {
    RaiseEngineError(ZELTIM_TRIGGERERROR,
                     {.TableName = Cursor->ProperTableName(), .Message = Message});
  });
}

void RunDatabaseHandler(uint16_t Code, TDataDirectory* Directory,
                        const std::function<void()>& Call) {
  RunHandler(Call, [&](const std::string& Message) {
    RaiseEngineError(Code,
                     {.DatabaseName = Directory->ProperDataDirectoryName(), .Message = Message});
  });
}

bool AnyRecordTrigger(const TZELTIMEngineInstance& Instance) {
  return Instance.BeforeInsertTrigger || Instance.AfterInsertTrigger ||
         Instance.BeforeUpdateTrigger || Instance.AfterUpdateTrigger ||
         Instance.BeforeDeleteTrigger || Instance.AfterDeleteTrigger;
}

const TTriggerEvent& TriggerEvent(const TZELTIMEngineInstance& Instance, uint8_t TriggerType) {
  static const TTriggerEvent none;
  switch (TriggerType) {
    case 0:
      return Instance.BeforeInsertTrigger;
    case 1:
      return Instance.AfterInsertTrigger;
    case 2:
      return Instance.BeforeUpdateTrigger;
    case 3:
      return Instance.AfterUpdateTrigger;
    case 4:
      return Instance.BeforeDeleteTrigger;
    case 5:
      return Instance.AfterDeleteTrigger;
    default:
      return none;
  }
}

const TErrorEvent& ErrorEvent(const TZELTIMEngineInstance& Instance, uint8_t ErrorType) {
  static const TErrorEvent none;
  switch (ErrorType) {
    case 0:
      return Instance.OnInsertError;
    case 1:
      return Instance.OnUpdateError;
    case 3:
      return Instance.OnDeleteError;
    default:
      return none;
  }
}

// An edit still open from an earlier call goes on only for the retry its error handler asked
// for, on the same buffer. Any other (an operation that failed without an error call that
// ended it) is dropped without touching its buffers, which may be gone.
bool ContinuesEdit(TZELTIMRecord& Record, const void* RecordBuffer) {
  const bool continues = Record.IsEditing() && Record.RetryPending() && Record.Shows(RecordBuffer);
  if (!continues) Record.DropEdit();
  Record.SetRetryPending(false);
  return continues;
}

}  // namespace

namespace bridges {

void Trigger(void* ClientData, uint8_t TriggerType, TDataSession* Session,
             TDataDirectory* Directory, TDataCursor* Cursor, int32_t RecordNumber,
             void* RecordBuffer, void* OldRecordBuffer) {
  TZELTIMEngineInstance* sender = Sender(ClientData);
  if (!AnyRecordTrigger(*sender)) return;
  // A handler of an update or delete may read the record's BLOBs after the change replaced
  // or removed them: the cursor keeps copies first.
  const bool copies =
      (TriggerType == 2 && (sender->BeforeUpdateTrigger || sender->AfterUpdateTrigger)) ||
      (TriggerType == 4 && (sender->BeforeDeleteTrigger || sender->AfterDeleteTrigger));
  if (copies && Cursor->BlobFieldCount() > 0)
    TBlobValues(*Cursor).CreateBlobCopies(static_cast<uint8_t*>(RecordBuffer), true);

  TZELTIMSession* session = CallbackSessionWrapper(Session);
  TZELTIMDatabase* database = CallbackDatabaseWrapper(Directory, session);
  TZELTIMRecord* record = CallbackRecordWrapper(Cursor);
  const std::string tableName = zplat::AnsiToUtf8(Cursor->TableName());
  const TTriggerEvent& event = TriggerEvent(*sender, TriggerType);
  auto* buffer = static_cast<uint8_t*>(RecordBuffer);
  auto* oldBuffer = static_cast<uint8_t*>(OldRecordBuffer);

  if (TriggerType % 2 == 0) {
    // A stale edit goes even when this trigger has no handler: the after-trigger that
    // follows would end it on buffers that may be gone.
    const bool continues = ContinuesEdit(*record, RecordBuffer);
    if (!event) return;
    if (!continues) {
      record->AttachRecord(Cursor, RecordNumber, true, buffer, oldBuffer);
      record->BeginEdit();
    }
    try {
      RunRecordHandler(Cursor, [&] { event(sender, session, database, tableName, record); });
    } catch (...) {
      try {
        record->EndEdit();
      } catch (...) {
        // The handler's failure is the one to report.
      }
      throw;
    }
    return;
  }
  record->SetRetryPending(false);
  record->EndEdit();
  if (!event) return;
  record->AttachRecord(Cursor, RecordNumber, true, buffer, oldBuffer);
  RunRecordHandler(Cursor, [&] { event(sender, session, database, tableName, record); });
}

void Error(void* ClientData, uint8_t ErrorType, TDataSession* Session, TDataDirectory* Directory,
           TDataCursor* Cursor, int32_t RecordNumber, void* RecordBuffer, const std::exception& E,
           uint8_t& Response) {
  TZELTIMEngineInstance* sender = Sender(ClientData);
  if (!sender->OnInsertError && !sender->OnUpdateError && !sender->OnDeleteError) return;
  TZELTIMSession* session = CallbackSessionWrapper(Session);
  TZELTIMDatabase* database = CallbackDatabaseWrapper(Directory, session);
  TZELTIMRecord* record = CallbackRecordWrapper(Cursor);
  zplat::TDataAction action = zplat::TDataAction::daFail;
  const TErrorEvent& event = ErrorEvent(*sender, ErrorType);
  if (event) {
    // The edit of this operation's before-trigger goes on; one left from another is dropped.
    if (record->IsEditing() && !record->Shows(RecordBuffer)) record->DropEdit();
    if (!record->IsEditing()) {
      auto* buffer = static_cast<uint8_t*>(RecordBuffer);
      record->AttachRecord(Cursor, RecordNumber, true, buffer, buffer);
      record->BeginEdit();
    }
    const auto* failure = dynamic_cast<const zplat::Exception*>(&E);
    const zplat::Exception other(failure ? std::string() : std::string(E.what()));
    event(sender, session, database, zplat::AnsiToUtf8(Cursor->TableName()), record,
          failure ? *failure : other, action);
  }
  Response = static_cast<uint8_t>(action);
  record->SetRetryPending(action == zplat::TDataAction::daRetry);
  if (action != zplat::TDataAction::daRetry) record->EndEdit();
}

void TransactionTrigger(void* ClientData, uint8_t TriggerType, TDataSession* Session,
                        TDataDirectory* Directory, const std::vector<std::string>* Tables) {
  TZELTIMEngineInstance* sender = Sender(ClientData);
  if (!sender->StartTransactionTrigger && !sender->CommitTrigger && !sender->RollbackTrigger)
    return;
  TZELTIMSession* session = CallbackSessionWrapper(Session);
  TZELTIMDatabase* database = CallbackDatabaseWrapper(Directory, session);
  RunDatabaseHandler(ZELTIM_TRANSTRIGGERERROR_CODE, Directory, [&] {
    switch (TriggerType) {
      case ttStartTransaction:
        if (sender->StartTransactionTrigger) {
          zplat::TStringList tables;
          if (Tables != nullptr)
            for (const std::string& name : *Tables) tables.Add(zplat::AnsiToUtf8(name));
          sender->StartTransactionTrigger(sender, session, database, tables);
        }
        break;
      case ttCommit:
        if (sender->CommitTrigger) sender->CommitTrigger(sender, session, database);
        break;
      case ttRollback:
        if (sender->RollbackTrigger) sender->RollbackTrigger(sender, session, database);
        break;
      default:
        break;
    }
  });
}

void SQLTrigger(void* ClientData, TDataSession* Session, TDataDirectory* Directory,
                uint8_t StatementType, const std::string& SQL, double ExecutionTime,
                int32_t RowsAffected) {
  TZELTIMEngineInstance* sender = Sender(ClientData);
  if (!sender->SQLTrigger) return;
  TZELTIMSession* session = CallbackSessionWrapper(Session);
  TZELTIMDatabase* database = CallbackDatabaseWrapper(Directory, session);
  RunDatabaseHandler(ZELTIM_SQLTRIGGERERROR_CODE, Directory, [&] {
    sender->SQLTrigger(sender, session, database, ConvertStatementType(StatementType),
                       zplat::AnsiToUtf8(SQL), ExecutionTime, RowsAffected);
  });
}

}  // namespace bridges

void TZELTIMEngineInstance::RegisterBridges() {
  FHandle->SetTriggerCallback(this, &bridges::Trigger);
  FHandle->SetErrorCallback(this, &bridges::Error);
  FHandle->SetTransactionTriggerCallback(this, &bridges::TransactionTrigger);
  FHandle->SetSQLTriggerCallback(this, &bridges::SQLTrigger);
}

}  // namespace zeltim
