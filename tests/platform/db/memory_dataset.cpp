/*
 * Stores table rows as flat byte images and serves them to the TDataSet base class through its
 * cursor overrides. An image holds, per column, a flag byte (0 for NULL) and then the native data;
 * a record buffer adds the calculated fields, a bookmark flag and the row's Id. FPos counts along
 * the rows that pass the filter, not along FRows, from -1 before the first to the row count after
 * the last. Opening must fix this layout before a buffer is made, and edits made in a buffer reach
 * the rows only when the record is written.
 */
#include "tests/platform/db/memory_dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/db/fields/native_bytes.h"
#include "platform/win/code_page.h"

namespace zplat::testing {
namespace {

// Must agree with the field object's DataSize, because GetFieldData and StoreFieldData copy that
// many bytes into a slot of this size. A string gets one byte more than Size for its terminator.
int DataSizeOf(const TColumn& Column) {
  switch (Column.Type) {
    case ftString:
      return Column.Size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftDate:
    case ftTime:
      return 4;
    case ftBCD:
      return 34;
    case ftBytes:
    case ftVarBytes:
      return Column.Size;
    default:
      return 8;
  }
}

}  // namespace

TMemoryDataSet::TMemoryDataSet(std::vector<TColumn> Columns, TComponent* AOwner)
    : TDataSet(AOwner), FColumns(std::move(Columns)), FMasterLink(this) {
  // Each slot is one flag byte plus the data: a string of Size 5 takes 7 bytes, so an integer
  // after it starts at offset 7 and the record is 12 bytes long.
  int offset = 0;
  for (const TColumn& c : FColumns) {
    FOffsets.push_back(offset);
    offset += 1 + DataSizeOf(c);
  }
  FRecordSize = offset;
  FMasterLink.OnMasterChange = [this](TMasterDataLink*) { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this](TMasterDataLink*) { SetRowFilter(std::nullopt); };
}

TMemoryDataSet::~TMemoryDataSet() {
  // Closing has to happen here, since once the base destructor runs, virtual calls no longer reach
  // this class's overrides.
  Destroying();
  Close();
}

// Values match columns by position, and columns beyond the end of a short list stay NULL. Integer,
// float and string values are stored; other column types are left NULL whatever is passed.
void TMemoryDataSet::AddRow(const std::vector<TVariant>& Values) {
  TRow row{FNextId++, std::vector<uint8_t>(size_t(FRecordSize), 0)};
  for (size_t i = 0; i < FColumns.size() && i < Values.size(); ++i) {
    if (Values[i].IsClear()) continue;
    uint8_t* p = row.Image.data() + FOffsets[i];
    p[0] = 1;
    switch (FColumns[i].Type) {
      case ftInteger:
        PutNative(p + 1, Values[i].AsInteger());
        break;
      case ftFloat:
        PutNative(p + 1, Values[i].AsDouble());
        break;
      case ftString: {
        // The cut comes after the conversion to the one-byte code page, so Size counts characters
        // rather than UTF-8 bytes. The image starts zeroed, so the byte after the text already
        // ends it.
        std::string text = Utf8ToAnsi(Values[i].AsString()).substr(0, size_t(FColumns[i].Size));
        std::memcpy(p + 1, text.data(), text.size());
        break;
      }
      default:
        p[0] = 0;
        break;
    }
  }
  FRows.push_back(std::move(row));
}

// Recomputed on each call, so the indexes hold only until FRows or the filter changes. If
// FilterColumn names no column, the filter hides nothing.
std::vector<int> TMemoryDataSet::Visible() const {
  std::vector<int> visible;
  int column = -1;
  if (FFilterValue) {
    for (size_t i = 0; i < FColumns.size(); ++i)
      if (FColumns[i].Name == FilterColumn) column = int(i);
  }
  for (size_t i = 0; i < FRows.size(); ++i) {
    if (column >= 0) {
      const uint8_t* p = FRows[i].Image.data() + FOffsets[size_t(column)];
      // A NULL never passes the filter. The column is read as a 32-bit integer, so it must be an
      // ftInteger column.
      if (!p[0] || GetNative<int32_t>(p + 1) != *FFilterValue) continue;
    }
    visible.push_back(int(i));
  }
  return visible;
}

void TMemoryDataSet::SetRowFilter(std::optional<int32_t> Value) {
  FFilterValue = Value;
  if (Active()) First();
}

void TMemoryDataSet::SetMasterSource(TDataSource* Value) {
  // Checked before linking, so a refused source leaves the present link as it was.
  if (IsLinkedTo(Value)) DatabaseError("Circular data links are not allowed", this);
  FMasterLink.SetDataSource(Value);
}

void TMemoryDataSet::MasterChanged() {
  CheckBrowseMode();
  TField* master = FMasterLink.Fields().front();
  // A NULL master value filters on -1, so the detail shows only rows that store -1, normally none.
  SetRowFilter(master->IsNull() ? std::optional<int32_t>(-1) : master->AsInteger());
}

int TMemoryDataSet::RecordCount() {
  CheckActive();
  return int(Visible().size());
}

void TMemoryDataSet::LoadFieldDefsFromCursor() {
  FieldDefs().BeginUpdate();
  FieldDefs().Clear();
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const TColumn& c = FColumns[i];
    // Field numbers start at 1; FieldOffset subtracts the 1 again, and a FieldNo of 0 or less
    // marks a field without a column.
    FieldDefs().Add(c.Name, c.Type, c.Size, c.Required, int(i + 1));
  }
  FieldDefs().EndUpdate();
}

// The order matters: the fields must exist and be bound before CalcFieldsSize is asked, and the
// buffer sizes follow from it.
void TMemoryDataSet::OpenRecordSource() {
  FSourceOpen = true;
  FieldDefs().SetUpdated(false);
  UpdateFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(4);
  FInfoOffset = FRecordSize + CalcFieldsSize();
  // One byte for the bookmark flag and four for the row's Id.
  FBufferSize = FInfoOffset + 5;
  FOldImage.assign(size_t(FBufferSize), 0);
  FPos = -1;
  // A detail shows its master's rows from the start.
  if (FMasterLink.Active() && !FMasterLink.Fields().empty()) {
    TField* master = FMasterLink.Fields().front();
    FFilterValue = master->IsNull() ? -1 : master->AsInteger();
  }
  if (FailOpen) {
    // Cleared before the throw, so the next open succeeds.
    FailOpen = false;
    throw EDatabaseError("Open failed");
  }
}

void TMemoryDataSet::CloseRecordSource() {
  FSourceOpen = false;
  FOldImage.clear();
}

TRecordBuffer TMemoryDataSet::NewRecordBuffer() {
  ++FBuffersAlive;
  return new uint8_t[size_t(FBufferSize)]();
}

void TMemoryDataSet::DisposeRecordBuffer(TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
  --FBuffersAlive;
}

void TMemoryDataSet::ClearRecordBuffer(TRecordBuffer Buffer) {
  // Zeroed flag bytes make all data fields NULL. The calculated fields and the bookmark lie beyond
  // FRecordSize and are left alone.
  std::memset(Buffer, 0, size_t(FRecordSize));
}

void TMemoryDataSet::ResetCalcFields(TRecordBuffer Buffer) {
  std::memset(Buffer + FRecordSize, 0, size_t(CalcFieldsSize()));
}

void TMemoryDataSet::CheckFault() {
  if (FetchesBeforeFailure < 0) return;
  // With 2, two fetches pass and the third raises; the counter then rests at -1, which turns the
  // fault off.
  if (FetchesBeforeFailure-- == 0) throw EDatabaseError("Fetch failed");
}

// Moves FPos as GetMode asks, then fills the buffer from the row there. A fault raises before FPos
// changes, so the cursor stays where it was.
TGetResult TMemoryDataSet::FetchRecord(TRecordBuffer Buffer, TGetMode GetMode, bool) {
  CheckFault();
  std::vector<int> visible = Visible();
  int n = int(visible.size());
  // A delete or a new filter may have left FPos beyond the visible rows.
  FPos = std::clamp(FPos, -1, n);
  switch (GetMode) {
    case TGetMode::gmCurrent:
      if (FPos < 0) return TGetResult::grBOF;
      if (FPos >= n) return TGetResult::grEOF;
      break;
    case TGetMode::gmNext:
      if (FPos < n) ++FPos;
      if (FPos >= n) return TGetResult::grEOF;
      break;
    case TGetMode::gmPrior:
      if (FPos >= 0) --FPos;
      if (FPos < 0) return TGetResult::grBOF;
      break;
  }
  const TRow& row = FRows[size_t(visible[size_t(FPos)])];
  std::memcpy(Buffer, row.Image.data(), size_t(FRecordSize));
  WriteBookmarkFlag(Buffer, TBookmarkFlag::bfCurrent);
  PutNative(Buffer + FInfoOffset + 1, row.Id);
  // Runs last because calculated fields may read the data just copied.
  GetCalcFields(Buffer);
  return TGetResult::grOK;
}

void TMemoryDataSet::BeginRecordEdit() {
  std::vector<int> visible = Visible();
  if (FPos < 0 || FPos >= int(visible.size())) throw EDatabaseError("No current record");
  // Reloads the stored row first, so the old image taken next holds the values as they were before
  // the edit.
  std::memcpy(ActiveBuffer(), FRows[size_t(visible[size_t(FPos)])].Image.data(),
              size_t(FRecordSize));
  std::memcpy(FOldImage.data(), ActiveBuffer(), size_t(FBufferSize));
}

void TMemoryDataSet::WriteRecordToCursor() {
  TDataSet::WriteRecordToCursor();
  // Raised before FRows changes, so a failed post leaves the stored rows as they were.
  if (FailNextWrite) {
    FailNextWrite = false;
    throw EDatabaseError("Write failed");
  }
  std::vector<uint8_t> image(ActiveBuffer(), ActiveBuffer() + FRecordSize);
  std::vector<int> visible = Visible();
  if (State() == TDataSetState::dsEdit) {
    // Only the image is replaced; the Id stays, so bookmarks on this row still find it.
    FRows[size_t(visible[size_t(FPos)])].Image = std::move(image);
    return;
  }
  // A new record goes before the cursor's record, or to the end from the end.
  int32_t id = FNextId++;
  // Translates a visible position to an index in FRows. With rows 1 and 3 visible, FPos 1 inserts
  // at 3, FPos -1 at 1, and FPos 2 appends.
  size_t at = FPos >= 0 && FPos < int(visible.size()) ? size_t(visible[size_t(FPos)])
              : FPos < 0 && !visible.empty()          ? size_t(visible.front())
                                                      : FRows.size();
  FRows.insert(FRows.begin() + long(at), TRow{id, std::move(image)});
  visible = Visible();
  auto it = std::find_if(visible.begin(), visible.end(),
                         [&](int i) { return FRows[size_t(i)].Id == id; });
  // If the filter hides the new row, the search ends at the end and FPos lands after the last
  // visible row.
  FPos = int(it - visible.begin());
}

void TMemoryDataSet::DeleteCursorRecord() {
  if (FailNextWrite) {
    FailNextWrite = false;
    throw EDatabaseError("Write failed");
  }
  std::vector<int> visible = Visible();
  // FPos is kept, so it now denotes the row that followed the deleted one. A position outside the
  // visible rows makes at() throw.
  FRows.erase(FRows.begin() + visible.at(size_t(FPos)));
}

void TMemoryDataSet::PositionOnBuffer(TRecordBuffer Buffer) {
  TBookmark bookmark;
  ReadBookmarkData(Buffer, bookmark);
  PositionOnBookmark(bookmark);
}

// Finds the row by Id, which survives inserts and deletes, unlike an index. A row hidden by the
// filter counts as not found, and FPos then stays unchanged.
void TMemoryDataSet::PositionOnBookmark(const TBookmark& Bookmark) {
  int32_t id = GetNative<int32_t>(reinterpret_cast<const uint8_t*>(Bookmark.data()));
  std::vector<int> visible = Visible();
  for (size_t i = 0; i < visible.size(); ++i) {
    if (FRows[size_t(visible[i])].Id == id) {
      FPos = int(i);
      return;
    }
  }
  throw EDatabaseError("Record not found");
}

TBookmarkFlag TMemoryDataSet::ReadBookmarkFlag(TRecordBuffer Buffer) {
  return TBookmarkFlag(Buffer[FInfoOffset]);
}

void TMemoryDataSet::WriteBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  Buffer[FInfoOffset] = uint8_t(Value);
}

void TMemoryDataSet::ReadBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
  Data.assign(reinterpret_cast<const char*>(Buffer + FInfoOffset + 1), 4);
}

void TMemoryDataSet::WriteBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
  std::memcpy(Buffer + FInfoOffset + 1, Data.data(), std::min<size_t>(Data.size(), 4));
}

void TMemoryDataSet::ReleaseBlobField(TField* Field) {
  ReleasedBlobs.push_back(Field->FieldName());
}

// Picks the buffer that field access works on in the present state; null means there is no record,
// and GetFieldData then reports NULL.
uint8_t* TMemoryDataSet::StateBuffer() {
  switch (State()) {
    case TDataSetState::dsCalcFields:
      return CalcBuffer();
    case TDataSetState::dsOldValue:
      return FOldImage.empty() ? nullptr : FOldImage.data();
    case TDataSetState::dsBrowse:
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      return IsEmpty() ? nullptr : ActiveBuffer();
    default:
      return nullptr;
  }
}

bool TMemoryDataSet::GetFieldData(TField* Field, void* Buffer) {
  uint8_t* record = StateBuffer();
  if (!record) return false;
  if (Field->FieldNo() > 0) {
    const uint8_t* p = record + FieldOffset(Field->FieldNo());
    if (!p[0]) return false;
    // A null Buffer only asks whether the field has a value.
    if (Buffer) std::memcpy(Buffer, p + 1, size_t(Field->DataSize()));
    return true;
  }
  // Old values are offered for data fields only.
  if (State() == TDataSetState::dsOldValue) return false;
  return ReadCalcSlot(Field, record + FRecordSize, Buffer);
}

void TMemoryDataSet::StoreFieldData(TField* Field, const void* Buffer) {
  TDataSetState state = State();
  bool dataField = Field->FieldNo() > 0;
  if (!(state == TDataSetState::dsEdit || state == TDataSetState::dsInsert ||
        (state == TDataSetState::dsCalcFields && !dataField)))
    DatabaseError("Dataset not in edit or insert mode", this);
  if (dataField && Field->ReadOnly())
    DatabaseErrorFmt("Field '%s' cannot be modified", {Field->DisplayName()});
  // Validation comes before the write, so if it raises, the buffer keeps its earlier value.
  Field->Validate(Buffer);
  uint8_t* record = StateBuffer();
  if (dataField) {
    uint8_t* p = record + FieldOffset(Field->FieldNo());
    p[0] = Buffer ? 1 : 0;
    if (Buffer) {
      std::memcpy(p + 1, Buffer, size_t(Field->DataSize()));
    } else {
      std::memset(p + 1, 0, size_t(Field->DataSize()));
    }
  } else {
    WriteCalcSlot(Field, record + FRecordSize, Buffer);
  }
  // Values set while calculating fields send no change event.
  if (state != TDataSetState::dsCalcFields)
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(Field));
}

}  // namespace zplat::testing
