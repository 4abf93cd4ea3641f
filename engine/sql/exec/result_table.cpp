// The canned result table of a SELECT: one field per result column, the hidden bookkeeping
// fields of AVG, STDDEV and INTERSECT named by their own field numbers, the primary index that
// gives the result its order, the "GroupBy" or "Distinct" index execution finds rows by, and
// the creation itself, leaving the result cursor open on the new table.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/exec/result_columns.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Holds a result table's password in the session while the table is made and opened, when
// the session did not know it; the session forgets it again however the creation ends.
class TResultPasswordGuard {
 public:
  TResultPasswordGuard(TDataSession& Session, bool Encrypted, const std::string& Password)
      : FSession(Session), FPassword(Password) {
    if (!Encrypted || Password.empty() || Session.CheckForPassword(Password)) return;
    Session.AddPassword(Password);
    FAdded = true;
  }
  ~TResultPasswordGuard() {
    if (!FAdded) return;
    try {
      FSession.DeletePassword(FPassword);
    } catch (...) {
      // The creation's own outcome is the one to report.
    }
  }
  TResultPasswordGuard(const TResultPasswordGuard&) = delete;
  TResultPasswordGuard& operator=(const TResultPasswordGuard&) = delete;

 private:
  TDataSession& FSession;
  std::string FPassword;
  bool FAdded = false;
};

TFieldDefinition HiddenField(const std::string& BaseName, uint16_t FieldNum, uint8_t DataType) {
  TFieldDefinition field;
  field.FieldNum = FieldNum;
  field.FieldName = BaseName + std::to_string(FieldNum);
  field.DataType = DataType;
  field.Hidden = true;
  return field;
}

// An AVG of these types sums in a 64-bit hidden field, so that the sum cannot wrap; its
// visible field receives the finished average.
bool AverageSumsWide(uint8_t ResultDataType) {
  switch (ResultDataType) {
    case dtSmallInt:
    case dtWord:
    case dtInteger:
    case dtDate:
    case dtTime:
      return true;
    default:
      return false;
  }
}

// The first query's text and bytes columns grow to the longest operand's, so that no merged
// value is cut, up to this many characters (a longer column of its own stays as it is).
constexpr int32_t MAX_MERGE_COLUMN_LENGTH = 512;

TIndexDefinition KeyedIndex(const std::string& Name, bool Unique, uint8_t Compression) {
  TIndexDefinition index;
  index.IndexName = Name;
  index.KeyUnique = Unique;
  index.KeyCompressionType = Compression;
  return index;
}

}  // namespace

void TDataQuery::WidenForMergeQueries(size_t Visible, TFieldDefinition& Field) const {
  const bool text = Field.DataType == dtString && Field.SubType != stWideChar;
  if (!text && Field.DataType != dtBytes && Field.DataType != dtVarBytes) return;
  for (const auto& merge : FMergeQueries) {
    size_t position = 0;
    for (const auto& column : merge->FResultFields) {
      if (column->IsHidden()) continue;
      if (position++ != Visible) continue;
      if (column->ResultDataType() != Field.DataType) break;
      const int32_t size = column->ResultDataSize();
      const int32_t length = text ? size - 1 : size;
      const int32_t limit = std::max<int32_t>(MAX_MERGE_COLUMN_LENGTH, Field.Length);
      if (length > Field.Length) Field.Length = static_cast<uint16_t>(std::min(length, limit));
      break;
    }
  }
}

void TDataQuery::BuildResultFields(std::vector<TFieldDefinition>& Fields) {
  size_t visible = 0;
  for (const auto& column : FResultFields) {
    const bool plain = IsPlainResultColumn(*column);
    TFieldDefinition field = plain ? SourceFieldCopy(*column) : ResultTypeField(*column);
    if (!plain) SetColumnOrigin(*column, field);
    // A result field carries no rule of its source: rows are copied in as they are.
    field.Required = false;
    field.ExpressionField = false;
    field.ExpressionTokens = nullptr;
    field.Compression = 0;
    field.CharCase = fcNoChange;
    field.Minimum.clear();
    field.Maximum.clear();
    field.Default.clear();
    field.Offset = 0;
    // As AUTOINC the field would number a NULL (an outer join's missing row) on append and
    // move the session's last auto-increment value.
    if (field.DataType == dtInteger && field.SubType == stAutoInc) field.SubType = stNone;
    if (!column->IsHidden()) WidenForMergeQueries(visible++, field);
    Fields.push_back(field);
  }
  uint16_t next = static_cast<uint16_t>(FResultFields.size() + 1);
  for (const auto& column : FResultFields) {
    if (column->CalculationType() == TResultCalculation::rcAvg) {
      column->SetCountNum(next);
      Fields.push_back(HiddenField("Sys__Avg__Count", next++, dtInteger));
      if (AverageSumsWide(column->ResultDataType())) {
        column->SetSumNum(next);
        Fields.push_back(HiddenField("Sys__Avg__Sum", next++, dtLargeInt));
      }
    } else if (column->CalculationType() == TResultCalculation::rcStdDev) {
      column->SetCountNum(next);
      Fields.push_back(HiddenField("Sys__StdDev__Count", next++, dtInteger));
      column->SetSumNum(next);
      Fields.push_back(HiddenField("Sys__StdDev__Sum", next++, dtFloat));
    }
  }
  const bool intersects = std::any_of(FMergeQueries.begin(), FMergeQueries.end(), [](auto& M) {
    return M->MergeType() == TMergeType::mtIntersect ||
           M->MergeType() == TMergeType::mtIntersectAll;
  });
  if (intersects) Fields.push_back(HiddenField("Sys__Intersect__Mark", next, dtBoolean));
}

void TDataQuery::BuildResultIndexes(std::array<TIndexDefinition, MAX_QUERY_INDEXES>& Slots,
                                    uint8_t& SecondaryCount) const {
  SecondaryCount = 0;
  const bool groupIndex = FGroupedResult && !FSingleRowResult && !FGroupByFields.empty();
  TIndexDefinition groupBy = KeyedIndex("GroupBy", false, KEY_COMPRESSION_BOTH);
  if (groupIndex) {
    int32_t position = 0;
    for (const auto& item : FGroupByFields) {
      SetIndexKeyField(groupBy, position++, item->FieldNum(), false);
    }
  }

  TIndexDefinition primary = KeyedIndex("", true, KEY_COMPRESSION_BOTH);
  int32_t position = 0;
  if (!FOrderByFields.empty()) {
    bool allDescending = true;
    for (const auto& item : FOrderByFields) {
      SetIndexKeyField(primary, position++, item->FieldNum(), item->Descending());
      allDescending = allDescending && item->Descending();
    }
    primary.KeyCaseInsensitive = FOrderByCaseInsensitive;
    primary.KeyDescending = allDescending;
  } else if (groupIndex) {
    for (uint8_t i = 0; i < groupBy.KeyFieldCount; ++i) {
      SetIndexKeyField(primary, position++, groupBy.KeyFields[i], false);
    }
  } else if (const TSourceTable* driver = MasterSourceTable()) {
    // The driver table's primary order: for each of its key fields the first result column
    // that reads it.
    const TIndexDefinition* driverKey = driver->DataCursor()->GetIndexDefinition(0);
    for (uint8_t k = 0; driverKey != nullptr && k < driverKey->KeyFieldCount; ++k) {
      const uint16_t keyField = driverKey->KeyFields[k];
      if (keyField == 0) break;
      for (const auto& column : FResultFields) {
        if (column->SourceTable() != driver || column->IsExpression() || column->CountAll() ||
            column->IsHidden() || column->FieldNum() != keyField ||
            column->ResultDataType() == dtBlob) {
          continue;
        }
        SetIndexKeyField(primary, position++, column->ResultNum(),
                         driverKey->KeyDescendingFields[k]);
        break;
      }
    }
    if (position > 0) primary.KeyCaseInsensitive = driverKey->KeyCaseInsensitive;
  }
  if (position == 0) {
    primary = MakeAutoPrimaryIndex();
  } else {
    SetIndexKeyField(primary, position, RECORD_ID_FIELD_NUM, false);
  }
  Slots[0] = primary;

  if (groupIndex) {
    Slots[++SecondaryCount] = groupBy;
  } else if (FDistinctResult) {
    TIndexDefinition distinct = KeyedIndex("Distinct", false, KEY_COMPRESSION_LEAD);
    SetIndexKeyField(distinct, 0, RECORD_HASH_FIELD_NUM, false);
    Slots[++SecondaryCount] = distinct;
  }
}

void TDataQuery::CreateResultTable() {
  std::vector<TFieldDefinition> fields;
  TDataCursor::TIndexDefinitionArray indexes{};
  uint8_t secondaryCount = 0;
  if (FIdentityOnly) {
    TFieldDefinition identity;
    identity.FieldNum = 1;
    identity.FieldName = "Identity";
    identity.DataType = dtInteger;
    fields.push_back(identity);
    indexes[0] = MakeAutoPrimaryIndex();
  } else {
    BuildResultFields(fields);
    BuildResultIndexes(indexes, secondaryCount);
  }
  int32_t blobBlockSize = FBlobBlockSize;
  for (const auto& column : FResultFields) {
    const TSourceTable* table = column->SourceTable();
    if (table != nullptr && table->DataCursor() != nullptr && table->DataCursor()->IsOpen()) {
      blobBlockSize = std::max(blobBlockSize, table->DataCursor()->BlobBlockSize());
    }
  }
  const int32_t indexPageSize = TDataCursor::GetMaxPageSize(fields, secondaryCount, indexes);

  TDataCursor& cursor = *FResultTable;
  cursor.SetExclusive(true);
  cursor.SetReadOnly(false);
  cursor.SetTemporary(FResultTableName.empty());
  cursor.SetResultSet(true);
  cursor.SetSuppressTriggers(true);
  TResultPasswordGuard password(*FQueryStatement->DataSession(), FEncrypted, FEncryptionPassword);
  // An existing table of the name is replaced; one in use is refused by its directory.
  cursor.CreateTable(FLocaleID, FUserMajorVersion, FUserMinorVersion, FEncrypted,
                     FEncryptionPassword, FDescription, indexPageSize, blobBlockSize, FLastAutoInc,
                     nullptr, TCharSet{}, TCharSet{}, true, fields, secondaryCount, indexes, true);
}

}  // namespace zeltim
