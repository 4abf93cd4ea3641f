// Changing records through a dataset: insert and append, edit, post, cancel, delete, refresh
// and the browse-mode check, each with its before and after events and its error event.
#include "platform/db/components/database_error.h"
#include "platform/db/dataset/dataset.h"

namespace zplat {
namespace {

bool InEditModes(TDataSetState State) {
  return State == TDataSetState::dsEdit || State == TDataSetState::dsInsert ||
         State == TDataSetState::dsSetKey;
}

}  // namespace

// Runs Operation until it succeeds or the error ends the attempt. An EDatabaseError, also one from
// UpdateCursorPos, goes to Event with the action preset to daFail, so without a handler it is
// rethrown unchanged. daAbort replaces it with EAbort, and another action repeats the loop,
// placing the cursor again first. Other exception types pass straight out.
void TDataSet::CheckOperation(const std::function<void()>& Operation,
                              const TDataSetErrorEvent& Event) {
  for (;;) {
    try {
      UpdateCursorPos();
      Operation();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = TDataAction::daFail;
      if (Event) Event(this, e, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) throw EAbort("Operation aborted");
    }
  }
}

// Stops at the first empty required field. Post reaches this through WriteRecordToCursor inside
// CheckOperation, so the error is offered to OnPostError before the caller sees it.
void TDataSet::CheckRequiredFields() {
  for (TField* field : FFields.List()) {
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == TFieldKind::fkData &&
        field->IsNull())
      DatabaseErrorFmt("Field '%s' must have a value", {field->DisplayName()});
  }
}

void TDataSet::WriteRecordToCursor() { CheckRequiredFields(); }

void TDataSet::PrepareNewRecord(TRecordBuffer Buffer) {
  ClearRecordBuffer(Buffer);
  ResetCalcFields(Buffer);
  WriteBookmarkFlag(Buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::BeginInsertAppend() {
  // Settles a pending edit or insert first, so the new record never starts on top of unsaved
  // changes.
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  Fire(BeforeScroll);
}

// The state must be dsInsert before the new-record event runs, so that its handler can fill
// fields. If the calculation or the handler throws, the insert is undone, the dataset returns to
// browsing and the exception goes on.
void TDataSet::EndInsertAppend() {
  SetState(TDataSetState::dsInsert);
  try {
    GetCalcFields(ActiveBuffer());
    FireOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    FreeFieldBuffers();
    SetState(TDataSetState::dsBrowse);
    Resync(0);
    throw;
  }
  // Values set by the new-record event don't count as changes: CheckBrowseMode cancels an insert
  // that nobody touched afterwards.
  FModified = false;
  DataEvent(TDataEvent::deDataSetChange, 0);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The new buffer remembers the record it was inserted before: cancelling returns there.
  TBookmark current = Bookmark();
  // Brings the buffer behind the last record to the active place. With 3 records and record 1
  // active, buffer 3 moves to place 1.
  MoveBuffer(FRecordCount, FActiveRecord);
  // The buffers moved under the cursor: the next write finds its place by the bookmark.
  CursorPosChanged();
  TRecordBuffer buffer = ActiveBuffer();
  PrepareNewRecord(buffer);
  if (FRecordCount == 0) {
    WriteBookmarkFlag(buffer, TBookmarkFlag::bfBOF);
  } else {
    WriteBookmarkData(buffer, current);
  }
  // The count stops at the number of buffers: with 10 buffers, 9 records become 10, but 10 stay
  // 10.
  if (FRecordCount < FBufferCount) ++FRecordCount;
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = FBuffers[0];
  PrepareNewRecord(buffer);
  WriteBookmarkFlag(buffer, TBookmarkFlag::bfEOF);
  // The new record is at first the only one, in buffer 0; GetPriorRecords then fetches the records
  // before it.
  FRecordCount = 1;
  FBOF = false;
  GetPriorRecords();
  EndInsertAppend();
}

void TDataSet::Edit() {
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return;
  if (FRecordCount == 0) return Insert();
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  // Runs before SetState, so a failure here leaves the dataset browsing.
  CheckOperation([this] { BeginRecordEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange, 0);
  Fire(AfterEdit);
}

void TDataSet::UpdateRecord() {
  if (!InEditModes(FState)) DatabaseError("Dataset not in edit or insert mode", this);
  DataEvent(TDataEvent::deUpdateRecord, 0);
}

void TDataSet::Post() {
  UpdateRecord();
  // dsSetKey passes the check in UpdateRecord but ends here, before BeforePost and any writing.
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  Fire(BeforePost);
  // If this throws, the state and the field buffers are still untouched, so the record stays in
  // edit or insert and can be corrected and posted again.
  CheckOperation([this] { WriteRecordToCursor(); }, OnPostError);
  FreeFieldBuffers();
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  Fire(BeforeCancel);
  // Read before SetState changes it; only leaving an insert moves to another record and so fires
  // the scroll events.
  bool scrolls = FState == TDataSetState::dsInsert;
  if (scrolls) Fire(BeforeScroll);
  UpdateCursorPos();
  CancelRecordChanges();
  FreeFieldBuffers();
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  Fire(AfterCancel);
  if (scrolls) Fire(AfterScroll);
}

void TDataSet::Delete() {
  CheckActive();
  // An inserted record isn't stored yet, so dropping it means cancelling, with no delete events.
  if (FState == TDataSetState::dsInsert || FState == TDataSetState::dsSetKey) return Cancel();
  if (FRecordCount == 0) DatabaseError("Cannot perform this operation on an empty dataset", this);
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  FireBeforeDelete();
  Fire(BeforeScroll);
  CheckOperation([this] { DeleteCursorRecord(); }, OnDeleteError);
  FreeFieldBuffers();
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  Fire(AfterDelete);
  Fire(AfterScroll);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh);
  UpdateCursorPos();
  RefreshCursor();
  Resync(0);
  Fire(AfterRefresh);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  switch (FState) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      // Sends deUpdateRecord before FModified is read, so a change made in answer to it still
      // leads to Post instead of Cancel.
      UpdateRecord();
      if (FModified) {
        Post();
      } else {
        Cancel();
      }
      break;
    case TDataSetState::dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

}  // namespace zplat
