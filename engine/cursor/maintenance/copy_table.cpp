// Copying the table an open cursor reads, in its current order, range and filters, into a new
// table of another name or directory: the visible fields as stored fields, the indexes whose
// fields all came along (renumbered to the copy's fields), every table parameter, and each
// record with its identifier. A copy that fails is removed again.
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/progress_steps.h"
#include "engine/cursor/maintenance/record_copy.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/storage/cache/read_lock_release.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/list_comparisons.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/text/path_routines.h"
#include "engine/storage/values/date_part_text.h"

namespace zeltim {

namespace {

// A directory of the session opened for the scope, unless it is the cursor's own.
class TTargetDirectory {
 public:
  TTargetDirectory(TDataCursor& Cursor, const std::string& Name) {
    std::string name(TrimText(Name));
    while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
    TDataDirectory& own = *Cursor.DataDirectory();
    if (name.empty()) {
      FDirectory = &own;
      return;
    }
    TDataSession& session = *Cursor.DataSession();
    FDirectory = IsMemoryDirectory(name)
                     ? session.OpenDataDirectory(MEMORY_DIRECTORY_NAME, "", false, false, false)
                     : session.OpenDataDirectory(name, name, false, false, false);
    FOpened = true;
  }
  ~TTargetDirectory() {
    if (!FOpened) return;
    try {
      FDirectory->DataSession()->CloseDataDirectory(FDirectory, false);
    } catch (...) {
      // Closing only drops a use.
    }
  }
  TTargetDirectory(const TTargetDirectory&) = delete;
  TTargetDirectory& operator=(const TTargetDirectory&) = delete;

  TDataDirectory& Directory() const { return *FDirectory; }

 private:
  TDataDirectory* FDirectory = nullptr;
  bool FOpened = false;
};

// The copy's field for a key field of the source table's indexes: record identifier and hash
// stay, a field left out of the copy has none (0).
uint16_t CopiedKeyField(uint16_t KeyField, const std::vector<uint16_t>& CopyOfPhysical) {
  if (KeyField == RECORD_ID_FIELD_NUM || KeyField == RECORD_HASH_FIELD_NUM) return KeyField;
  return KeyField < CopyOfPhysical.size() ? CopyOfPhysical[KeyField] : 0;
}

// The definition renumbered to the copy's fields; none when a key field was left out.
std::optional<TIndexDefinition> CopiedIndex(const TIndexDefinition& Source,
                                            const std::vector<uint16_t>& CopyOfPhysical) {
  TIndexDefinition copy = Source;
  for (size_t i = 0; i < copy.KeyFields.size() && copy.KeyFields[i] != 0; ++i) {
    copy.KeyFields[i] = CopiedKeyField(copy.KeyFields[i], CopyOfPhysical);
    if (copy.KeyFields[i] == 0) return std::nullopt;
  }
  return copy;
}

// The full-text slot keeps the fields that came along.
TIndexDefinition CopiedTextIndex(const TIndexDefinition& Source,
                                 const std::vector<uint16_t>& CopyOfPhysical) {
  TIndexDefinition copy = Source;
  copy.KeyFields.fill(0);
  copy.KeyDescendingFields.fill(false);
  size_t kept = 0;
  for (size_t i = 0; i < Source.KeyFields.size() && Source.KeyFields[i] != 0; ++i) {
    const uint16_t field = CopiedKeyField(Source.KeyFields[i], CopyOfPhysical);
    if (field == 0) continue;
    copy.KeyDescendingFields[kept] = Source.KeyDescendingFields[i];
    copy.KeyFields[kept++] = field;
  }
  return copy;
}

}  // namespace

void TDataCursor::CopyTable(const std::string& NewDataDirectoryName,
                            const std::string& NewTableName, bool CopyIndexes, bool SendProgress,
                            bool CopyData) {
  // Progress goes to the installed callback whatever the flag says.
  (void)SendProgress;
  CheckTransaction();
  if (!FIsOpen) RaiseCursorError(ZELTIM_NOCURRREC);
  TReadLockRelease readLock(*this);
  ReadLockTable();
  TTargetDirectory targetDirectory(*this, NewDataDirectoryName);
  TDataDirectory& folder = targetDirectory.Directory();

  TTableDefinition definition = SameTableDefinition(*this);
  // The visible fields that are not hidden, each as a stored field; a physical field's
  // number leads to the copy's field made from it.
  definition.Fields.clear();
  std::vector<uint16_t> sourceFields;
  std::vector<uint16_t> copyOfPhysical(PhysicalFieldCount() + 1, 0);
  bool sameLayout = !FResultSet && !FHasExpressionFields && FFieldCount == PhysicalFieldCount();
  for (uint16_t position = 1; position <= FFieldCount; ++position) {
    const TFieldDefinition& field = *GetFieldDefinition(position);
    if (field.Hidden) {
      sameLayout = false;
      continue;
    }
    TFieldDefinition copy = field;
    copy.ExpressionField = false;
    copy.ExpressionTokens = nullptr;
    copy.FieldNum = static_cast<uint16_t>(definition.Fields.size() + 1);
    definition.Fields.push_back(copy);
    sourceFields.push_back(position);
    const TFieldDefinition* physical =
        field.ExpressionField || field.OriginFieldNum == 0
            ? nullptr
            : GetPhysicalFieldDefinitionByNumber(field.OriginFieldNum);
    if (physical != nullptr && physical->FieldNum < copyOfPhysical.size()) {
      copyOfPhysical[physical->FieldNum] = copy.FieldNum;
    }
    if (physical == nullptr || physical->FieldNum != position) sameLayout = false;
  }

  // The indexes whose fields all came along, packed from slot 0 on; without the primary
  // index slot 0 is the automatic one and the others stay secondary.
  TIndexDefinitionArray indexes{};
  uint8_t taken = 1;
  if (CopyIndexes) {
    for (uint8_t slot = PRIMARY_INDEX_POS; slot <= definition.IndexCount; ++slot) {
      std::optional<TIndexDefinition> copy = CopiedIndex(definition.Indexes[slot], copyOfPhysical);
      if (!copy) continue;
      if (slot == PRIMARY_INDEX_POS) {
        indexes[PRIMARY_INDEX_POS] = *copy;
      } else {
        indexes[taken++] = *copy;
      }
    }
    indexes[TEXT_INDEX_POS] = CopiedTextIndex(definition.Indexes[TEXT_INDEX_POS], copyOfPhysical);
  }
  definition.Indexes = indexes;
  definition.IndexCount = static_cast<uint8_t>(taken - 1);

  // Replacing the source itself would destroy what is being read.
  if (&folder == FDataDirectory &&
      CompareTableName(BareFileName(NewTableName, GetDataEngine()->DataExtension()), FTableName) ==
          0) {
    RaiseCursorError(ZELTIM_OSEACCES);
  }

  TDataCursor copy(&folder);
  copy.SetTableName(NewTableName);
  copy.SetErrorTableName(FTableName);
  copy.SetExclusive(true);
  CreateTableFrom(copy, std::move(definition), true, CopyData);
  if (!CopyData) return;
  try {
    copy.SetSuppressRecordIDs(true);
    copy.SetSuppressTriggers(true);
    std::vector<uint8_t> source(FRecordSize);
    std::vector<uint8_t> record(copy.RecordSize());
    TProgressSteps progress(*this, RecordCount());
    int32_t count = 0;
    SetToBegin();
    while (GetNextRecord(source.data()) == 0) {
      if (FHasExpressionFields) CalculateExpressionFields(source.data());
      copy.InitRecord(record.data());
      CopyRecordValues(*this, source.data(), false, sourceFields, copy, record.data());
      PutRecordID(GetRecordID(source.data()), record.data());
      // A hash fits only a record of the same stored layout; any other gets its own.
      if (sameLayout) PutRecordHash(GetRecordHash(source.data()), record.data());
      copy.AppendRecord(record.data(), false, !sameLayout, true, true, false);
      progress.Report(++count);
    }
    progress.Finish();
    copy.SetLastAutoIncID(LastAutoIncID());
    copy.SetLastRecordID(LastRecordID());
    copy.CloseCursor(false);
  } catch (...) {
    try {
      copy.CloseCursor(false);
      copy.DeleteTable();
    } catch (...) {
      // A partial copy that cannot be removed stays; the copy's own failure is reported.
    }
    throw;
  }
}

}  // namespace zeltim
