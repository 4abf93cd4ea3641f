// UNION, INTERSECT and EXCEPT at work: each operand's result merged, left to right, into the
// first query's canned result through a temporary "Merge" index on the rows' record hashes,
// with the intersection marks that say which rows the current INTERSECT operand matched.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/core/blob_field_read.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/exec/merge_values.h"
#include "engine/sql/exec/result_row_bytes.h"
#include "engine/sql/query/data_query.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

const char* const MERGE_INDEX_NAME = "Merge";
const char* const MARK_FIELD_PREFIX = "Sys__Intersect__Mark";
const char* const TYPE_MISMATCH =
    "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT operation";

bool IsIntersectKind(TMergeType Type) {
  return Type == TMergeType::mtIntersect || Type == TMergeType::mtIntersectAll;
}

bool IsAllKind(TMergeType Type) {
  return Type == TMergeType::mtUnionAll || Type == TMergeType::mtIntersectAll ||
         Type == TMergeType::mtExceptAll;
}

// Drops the "Merge" index however the merge of one operand ends.
class TMergeIndexScope {
 public:
  TMergeIndexScope(TDataQuery& Query, TMergeType Type, bool Wanted) : FQuery(Query) {
    if (Wanted) Query.AddMergeIndex(Type);
  }
  ~TMergeIndexScope() {
    try {
      FQuery.DropMergeIndex();
    } catch (...) {
      // The failure that ended the merge is the one to report.
    }
  }
  TMergeIndexScope(const TMergeIndexScope&) = delete;
  TMergeIndexScope& operator=(const TMergeIndexScope&) = delete;

 private:
  TDataQuery& FQuery;
};

// One visible column: its field among the operand cursor's visible fields, and the first
// query's result field it goes into.
struct TMergeColumn {
  uint16_t SourceNum = 0;
  TFieldDefinition Source;
  uint16_t TargetNum = 0;
  TFieldDefinition Target;
};

// A row built from an operand row: the BLOB columns' contents beside the buffer, since their
// references differ in every row and only their contents can be compared.
struct TBuiltBlob {
  uint16_t TargetNum = 0;
  bool IsNull = true;
  std::vector<uint8_t> Content;
};

void WriteBlobContent(TDataCursor& Result, uint16_t FieldNum, uint8_t* Row,
                      const std::vector<uint8_t>& Content) {
  TBlobValues blobs(Result);
  int32_t size = 0;
  blobs.OpenBlob(FieldNum, Row, BLOB_OPEN_READ_WRITE, true, false, size);
  blobs.TruncateBlob(FieldNum, Row, 0, true);
  if (!Content.empty()) {
    blobs.PutBlob(FieldNum, Row, 0, Content.data(), static_cast<int32_t>(Content.size()), true);
  }
}

// Whether a stored row's BLOB columns hold the built row's contents.
bool SameBlobContents(TDataCursor& Result, uint8_t* Stored, const std::vector<TBuiltBlob>& Built) {
  for (const TBuiltBlob& blob : Built) {
    bool blank = true;
    Result.GetPhysicalField(blob.TargetNum, Stored, nullptr, blank);
    if (blank != blob.IsNull) return false;
    if (blank) continue;
    if (ReadBlobValue(Result, blob.TargetNum, Stored, true, true) != blob.Content) return false;
  }
  return true;
}

uint16_t MarkFieldNum(TDataCursor& Result) {
  const uint16_t count = Result.PhysicalFieldCount();
  for (uint16_t position = count; position >= 1; --position) {
    const TFieldDefinition* field = Result.GetPhysicalFieldDefinitionByPos(position);
    if (field != nullptr && field->FieldName.rfind(MARK_FIELD_PREFIX, 0) == 0) {
      return field->FieldNum;
    }
  }
  return 0;
}

bool MarkIsNull(TDataCursor& Result, uint16_t MarkNum, const uint8_t* Row) {
  bool blank = true;
  Result.GetPhysicalField(MarkNum, Row, nullptr, blank);
  return blank;
}

// The current record of the result with its mark set (TRUE) or cleared (NULL).
void WriteMark(TDataCursor& Result, uint16_t MarkNum, uint8_t* Row, bool Marked) {
  Result.CheckError(static_cast<uint16_t>(Result.GetCurrentRecord(Row, true)), "");
  uint8_t value[2];
  PutNativeValue<uint16_t>(value, 1);
  Result.PutPhysicalField(MarkNum, Row, Marked ? value : nullptr, false);
  Result.ModifyRecord(Row, true, true, false);
}

}  // namespace

void TDataQuery::AddMergeIndex(TMergeType Type) {
  TDataCursor& result = *FResultTable;
  TIndexDefinition index;
  index.IndexName = MERGE_INDEX_NAME;
  index.KeyUnique = !IsAllKind(Type);
  index.KeyCompressionType = KEY_COMPRESSION_LEAD;
  index.NoKeyStatistics = true;
  SetIndexKeyField(index, 0, RECORD_HASH_FIELD_NUM, false);
  // A unique index keeps one row of each hash: the others go without asking.
  result.AddSecondaryIndex(index, true, false, false);
  result.SetIndexName(MERGE_INDEX_NAME);
}

void TDataQuery::DropMergeIndex() {
  if (FResultTable == nullptr || !FResultTable->IsOpen()) return;
  TDataCursor& result = *FResultTable;
  if (result.IndexExists(MERGE_INDEX_NAME)) result.DeleteIndex(MERGE_INDEX_NAME);
  result.SetIndexPos(PRIMARY_INDEX_POS);
}

bool TDataQuery::ExecuteMerge() {
  if (FMergeQueries.empty()) return true;
  TDataCursor& result = *FResultTable;
  result.Refresh();
  const uint16_t markNum = MarkFieldNum(result);
  std::vector<uint8_t> row(result.RecordSize());
  std::vector<uint8_t> spare(result.RecordSize());

  // The first query's visible columns, in order: the targets of every operand's columns.
  std::vector<uint16_t> targets;
  for (const auto& column : FResultFields) {
    if (!column->IsHidden()) targets.push_back(column->ResultNum());
  }

  const TMergeType lastType = FMergeQueries.back()->MergeType();
  for (size_t m = 0; m < FMergeQueries.size(); ++m) {
    TDataQuery& operand = *FMergeQueries[m];
    const TMergeType type = operand.MergeType();
    TDataCursor* sourceCursor = operand.ResultTable();
    if (sourceCursor == nullptr) ExecuteError(TYPE_MISMATCH);
    TDataCursor& source = *sourceCursor;

    std::vector<TMergeColumn> columns;
    for (uint16_t i = 1; i <= source.FieldCount(); ++i) {
      const TFieldDefinition* field = source.GetFieldDefinition(i);
      if (field == nullptr || field->Hidden) continue;
      if (columns.size() == targets.size()) break;
      TMergeColumn column;
      column.SourceNum = i;
      column.Source = *field;
      column.TargetNum = targets[columns.size()];
      const TFieldDefinition* target = result.GetPhysicalFieldDefinitionByNumber(column.TargetNum);
      if (target == nullptr) ExecuteError(TYPE_MISMATCH);
      column.Target = *target;
      columns.push_back(column);
    }
    if (columns.size() != targets.size()) ExecuteError(TYPE_MISMATCH);
    // Only the ALL kinds allow BLOB columns; their contents decide which rows are equal.
    const bool compareBlobs =
        IsAllKind(type) && std::any_of(columns.begin(), columns.end(), [](const TMergeColumn& C) {
          return C.Target.DataType == dtBlob;
        });

    TMergeIndexScope mergeIndex(
        *this, type, !(type == TMergeType::mtUnionAll && lastType == TMergeType::mtUnionAll));

    std::vector<uint8_t> sourceRow(source.RecordSize());
    std::vector<uint8_t> value;
    std::vector<uint8_t> converted;
    std::vector<TBuiltBlob> blobs;
    bool anyAppended = false;
    source.SetToBegin();
    while (source.GetNextRecord(sourceRow.data()) == 0) {
      result.ClearRecord(row.data());
      blobs.clear();
      for (const TMergeColumn& column : columns) {
        bool blank = true;
        source.GetField(column.SourceNum, sourceRow.data(), nullptr, blank);
        if (column.Target.DataType == dtBlob) {
          TBuiltBlob blob;
          blob.TargetNum = column.TargetNum;
          blob.IsNull = blank;
          if (!blank) {
            blob.Content =
                column.Source.DataType == dtBlob
                    ? ReadBlobValue(source, column.SourceNum, sourceRow.data(), false, true)
                    : std::vector<uint8_t>{};
            WriteBlobContent(result, column.TargetNum, row.data(), blob.Content);
          }
          blobs.push_back(std::move(blob));
          continue;
        }
        if (blank) continue;
        value.assign(size_t{column.Source.DataSize} + 16, 0);
        source.GetField(column.SourceNum, sourceRow.data(), value.data(), blank);
        if (blank) continue;
        converted.assign(size_t{column.Target.DataSize} + 16, 0);
        if (!ConvertMergeValue(column.Source, value.data(), column.Target, converted.data())) {
          TBlobValues(result).ReleaseBlobHandles(row.data(), true);
          ExecuteError(TYPE_MISMATCH);
        }
        result.PutPhysicalField(column.TargetNum, row.data(), converted.data(), false);
      }
      NormalizeResultRow(result, row.data());
      const TMD5Digest hash = result.CalcRecordHash(row.data());
      TDataCursor::PutRecordHash(hash, row.data());
      // A row of the kinds that append none is matched by its hash and its contents alone:
      // its values go now, since a result row it matches may be deleted, and no record's
      // values are written while another record's changed value is open.
      const bool mayAppend = type == TMergeType::mtUnionAll || type == TMergeType::mtUnion;
      if (!mayAppend) TBlobValues(result).ReleaseBlobHandles(row.data(), true);

      // A merged row carries its digest already. Rows are only appended and looked up by
      // their whole key, which needs neither the cursor's position nor its range: both are
      // brought up to date once the operand's rows are in.
      bool appended = false;
      switch (type) {
        case TMergeType::mtUnionAll:
          result.AppendRecord(row.data(), false, false, false, false, false);
          appended = true;
          break;
        case TMergeType::mtUnion:
          // Only whether the row is there counts: the record found is not read.
          if (!result.HoldsKeyOf(row.data())) {
            result.AppendRecord(row.data(), false, false, false, false, false);
            appended = true;
          }
          break;
        case TMergeType::mtIntersect:
        case TMergeType::mtIntersectAll:
        case TMergeType::mtExcept:
        case TMergeType::mtExceptAll: {
          // The rows of this hash, in the "Merge" index: one for the kinds without ALL. The
          // walk starts at the first of them (a prefix search lands there; a whole-key search
          // may land on any), so that every row of the hash is a candidate.
          bool found = result.Find(false, row.data(), 1, false, 0, spare.data());
          while (found && TDataCursor::GetRecordHash(spare.data()) == hash) {
            const bool candidate =
                (!IsIntersectKind(type) || MarkIsNull(result, markNum, spare.data())) &&
                (!compareBlobs || SameBlobContents(result, spare.data(), blobs));
            if (candidate) {
              if (IsIntersectKind(type)) {
                WriteMark(result, markNum, spare.data(), true);
              } else {
                result.DeleteRecord(spare.data(), true);
              }
              break;
            }
            if (!IsAllKind(type)) break;
            found = result.GetNextRecord(spare.data()) == 0;
          }
          break;
        }
        case TMergeType::mtNone:
          break;
      }
      if (!appended) TBlobValues(result).ReleaseBlobHandles(row.data(), true);
      anyAppended = anyAppended || appended;
    }
    if (anyAppended) {
      result.RefreshRangeAndFilters();
      result.RepositionCurrentRecord();
    }

    if (IsIntersectKind(type) && markNum != 0) {
      // Rows the operand did not match go; the others are unmarked again for whatever
      // INTERSECT comes later, so that none of them survives it unmatched.
      result.SetToBegin();
      while (result.GetNextRecord(row.data()) == 0) {
        if (MarkIsNull(result, markNum, row.data())) {
          result.DeleteRecord(row.data(), true);
        } else {
          WriteMark(result, markNum, row.data(), false);
        }
      }
    }
  }
  result.Refresh();
  return true;
}

}  // namespace zeltim
