// Key searches of an engine dataset: the key buffers and their editing state, the active
// index's key fields, and searching the lookup key exactly or for the nearest key.
#include <cstring>

#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "platform/db/components/database_error.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

// A key buffer is a header of KEY_BUFFER_INFO_SIZE bytes followed by one record image, and
// clearing it zeroes both before the cursor blanks the image. Searches first write values through
// the field objects into that image under dsSetKey, then have the cursor build a key from it and
// look it up. SetKey and EditKey hold the state open until Post or Cancel, while FindKey and
// FindNearest fill the buffer under a temporary state. FKeyBuffer names the one buffer being
// written.
void TZELTIMDataSet::ClearKeyBuffer(uint8_t* Buffer) {
  std::memset(Buffer, 0, size_t(FRecordSize) + KEY_BUFFER_INFO_SIZE);
  if (FHandle != nullptr) FHandle->ClearRecord(Buffer + KEY_BUFFER_INFO_SIZE);
}

TField* TZELTIMDataSet::GetIndexField(int Index) {
  if (Index < 0 || Index >= FIndexFieldCount) DatabaseError("Field index out of range");
  const uint16_t number = FIndexFieldMap[size_t(Index)];
  // The usual way out. What follows only finds a name for the error message, which stays empty if
  // the cursor has no descriptor for the number.
  if (TField* field = FieldByNumber(number)) return field;
  std::string name;
  if (number == 0xFFFF) {
    name = "RecordID";
  } else if (number == 0xFFFE) {
    name = "RecordHash";
  } else if (const TFieldDefinition* def =
                 FHandle == nullptr ? nullptr : FHandle->GetFieldDefinition(number)) {
    name = AnsiToUtf8(def->FieldName);
  }
  DatabaseErrorFmt("Cannot access index field '%s'", {name});
}

void TZELTIMDataSet::SetIndexField(int Index, TField* Value) {
  GetIndexField(Index)->Assign(Value);
}

int TZELTIMDataSet::KeyFieldCount() {
  if (State() != TDataSetState::dsSetKey || FKeyBuffer == nullptr)
    DatabaseError("Dataset is not in edit or insert mode");
  return KeyBufferFieldCount(FKeyBuffer);
}

void TZELTIMDataSet::SetKeyFieldCount(int Value) {
  if (State() != TDataSetState::dsSetKey || FKeyBuffer == nullptr)
    DatabaseError("Dataset is not in edit or insert mode");
  // The count sets how much of the key takes part in a search: with 2 on a three-field index,
  // GotoKey passes 2 to Find and the third field is ignored.
  SetKeyBufferFieldCount(FKeyBuffer, Value);
}

void TZELTIMDataSet::BeginKeyEdit(TKeyBufferIndex Index, bool Clear) {
  CheckBrowseMode();
  FKeyBuffer = KeyBuffer(Index);
  // The copy must be taken before any clearing, since Cancel brings the buffer back from it,
  // header included.
  std::memcpy(KeyBuffer(kbSave), FKeyBuffer, size_t(FRecordSize) + KEY_BUFFER_INFO_SIZE);
  if (Clear) ClearKeyBuffer(FKeyBuffer);
  SetState(TDataSetState::dsSetKey);
  // The dataset's modified flag follows the buffer during the edit; EndKeyEdit stores it back on
  // commit.
  SetModified(KeyBufferModified(FKeyBuffer));
  DataEvent(TDataEvent::deDataSetChange, 0);
}

void TZELTIMDataSet::EndKeyEdit(bool Commit) {
  // Sent while the state is still dsSetKey, so that controls can hand over pending input before
  // the flag is saved or the buffer restored.
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  if (Commit) {
    SetKeyBufferModified(FKeyBuffer, Modified());
  } else {
    std::memcpy(FKeyBuffer, KeyBuffer(kbSave), size_t(FRecordSize) + KEY_BUFFER_INFO_SIZE);
  }
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange, 0);
}

void TZELTIMDataSet::Post() {
  TZELTIMBaseDataSet::Post();
  // Posting a key edit keeps the values in the key buffer; it starts no search.
  if (State() == TDataSetState::dsSetKey) EndKeyEdit(true);
}

void TZELTIMDataSet::Cancel() {
  TZELTIMBaseDataSet::Cancel();
  if (State() == TDataSetState::dsSetKey) EndKeyEdit(false);
}

void TZELTIMDataSet::SetKey() { BeginKeyEdit(kbLookup, true); }
void TZELTIMDataSet::EditKey() { BeginKeyEdit(kbLookup, false); }

void TZELTIMDataSet::FillKeyFields(TKeyBufferIndex Index, const std::vector<TVariant>& Values) {
  if (FIndexFieldCount == 0) DatabaseError("No fields defined for the current index");
  // Field writes reach FKeyBuffer only in this state. Both exits below restore the earlier one.
  const TDataSetState saved = SetTempState(TDataSetState::dsSetKey);
  try {
    FKeyBuffer = KeyBuffer(Index);
    ClearKeyBuffer(FKeyBuffer);
    for (size_t i = 0; i < Values.size(); ++i) {
      // More values than index fields raise here: with three values on a two-field index, i = 2 is
      // out of range.
      TField* field = GetIndexField(int(i));
      if (Values[i].VarType() == TVarType::varInt64 && field->DataType() == ftLargeint) {
        field->SetAsLargeInt(Values[i].AsInt64());
      } else {
        field->SetValue(Values[i]);
      }
    }
    // Fewer values than index fields make a partial key; one value gives a count of 1.
    SetKeyBufferFieldCount(FKeyBuffer, int32_t(Values.size()));
    SetKeyBufferModified(FKeyBuffer, Modified());
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

bool TZELTIMDataSet::GotoKey() {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(this);
  // Find moves the cursor, so the dataset must first stop counting on the cursor being at the
  // active record.
  CursorPosChanged();
  if (FHandle == nullptr) return false;
  const uint8_t* buffer = KeyBuffer(kbLookup);
  TKeyBuffer key{};
  FHandle->GetKeyValues(buffer + KEY_BUFFER_INFO_SIZE, key.data());
  if (!FHandle->Find(true, key.data(), uint8_t(KeyBufferFieldCount(buffer)), false, 0, nullptr))
    return false;
  return ShowFoundRecord();
}

void TZELTIMDataSet::GotoNearest() {
  CheckBrowseMode();
  CursorPosChanged();
  if (FHandle == nullptr) return;
  const uint8_t* buffer = KeyBuffer(kbLookup);
  TKeyBuffer key{};
  FHandle->GetKeyValues(buffer + KEY_BUFFER_INFO_SIZE, key.data());
  // The result is ignored because a nearest search need not match exactly; the dataset resyncs to
  // wherever the cursor stands.
  FHandle->Find(true, key.data(), uint8_t(KeyBufferFieldCount(buffer)), true, 0, nullptr);
  Resync(rmCenter);
  if (AfterScroll) AfterScroll(this);
}

bool TZELTIMDataSet::FindKey(const std::vector<TVariant>& KeyValues) {
  CheckBrowseMode();
  FillKeyFields(kbLookup, KeyValues);
  return GotoKey();
}

void TZELTIMDataSet::FindNearest(const std::vector<TVariant>& KeyValues) {
  CheckBrowseMode();
  FillKeyFields(kbLookup, KeyValues);
  GotoNearest();
}

bool TZELTIMDataSet::ShowFoundRecord() {
  try {
    // rmExact insists on the found record itself, so one that has vanished raises an error instead
    // of showing a neighbour. That error becomes false, and AfterScroll does not run.
    Resync(rmExact | rmCenter);
  } catch (const EZELTIMEngineError& E) {
    // The record found went away before it could be read.
    if (E.ErrorCode() == ZELTIM_NOCURRREC) return false;
    throw;
  }
  if (AfterScroll) AfterScroll(this);
  return true;
}

}  // namespace zeltim
