// Building result rows: the source rows' values copied and converted into a row, expression
// columns computed, aggregates accumulated into a group's row and finished, running sums
// made cumulative and the HAVING condition tested on a finished row.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/core/blob_field_read.h"
#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/sql/exec/aggregate_values.h"
#include "engine/sql/join/source_fields.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

// Expression values longer than this are cut when they go into a column that is no BLOB.
constexpr int32_t MAX_EXPRESSION_VALUE_SIZE = 512;

// Zeroed bytes for one value of a result row: inside the object for every size a column that
// is no BLOB can have (512 characters and the room around them), so that the columns of a row
// cost no allocation; larger ones on the heap.
class TValueBytes {
 public:
  // Leaves FFixed unset; with a size of 0 there are no bytes to read until assign is called.
  TValueBytes() = default;
  explicit TValueBytes(size_t Size) { assign(Size); }
  void assign(size_t Size) {
    // 1024 bytes still fit inside the object; 1025 go to the heap.
    if (Size > sizeof FFixed) {
      FHeap.assign(Size, 0);
    } else {
      // An empty FHeap is what tells data() to use FFixed. Without this, an object that once held
      // a large value would go on handing out its old heap bytes after a smaller assign.
      FHeap.clear();
      std::memset(FFixed, 0, Size);
    }
    FSize = Size;
  }
  uint8_t* data() { return FHeap.empty() ? FFixed : FHeap.data(); }
  const uint8_t* data() const { return FHeap.empty() ? FFixed : FHeap.data(); }
  size_t size() const { return FSize; }

 private:
  uint8_t FFixed[1024];
  std::vector<uint8_t> FHeap;
  size_t FSize = 0;
};

// One column's value in a row: NULL, or its bytes with room for a string's terminator.
struct TColumnValue {
  bool IsNull = true;
  TValueBytes Bytes;
};

// The result table's field of a column; the table is made from the columns, so a missing
// one is an internal fault.
const TFieldDefinition& ResultColumn(TDataCursor& Result, uint16_t Number) {
  const TFieldDefinition* field = Result.GetPhysicalFieldDefinitionByNumber(Number);
  if (field == nullptr) {
    Result.CheckError(ZELTIM_SQLEXEC,
                      "Internal error: result column " + std::to_string(Number) + " is missing");
  }
  return *field;
}

// Reads a field into a buffer of its own, so later writes to Row don't change the value returned.
// The 16 zeroed bytes past the field size leave room for a terminator.
TColumnValue ReadColumn(TDataCursor& Result, uint16_t Number, const uint8_t* Row) {
  TColumnValue value;
  const TFieldDefinition& field = ResultColumn(Result, Number);
  value.Bytes.assign(size_t{field.DataSize} + 16);
  Result.GetPhysicalField(Number, Row, value.Bytes.data(), value.IsNull);
  return value;
}

// A null value pointer is how PutPhysicalField is told to store NULL, here and in the other
// methods.
void WriteColumn(TDataCursor& Result, uint16_t Number, uint8_t* Row, const TColumnValue& Value) {
  Result.PutPhysicalField(Number, Row, Value.IsNull ? nullptr : Value.Bytes.data(), false);
}

void WriteInteger(TDataCursor& Result, uint16_t Number, uint8_t* Row, int32_t Value) {
  uint8_t bytes[4];
  PutNativeValue<int32_t>(bytes, Value);
  Result.PutPhysicalField(Number, Row, bytes, false);
}

void WriteFloat(TDataCursor& Result, uint16_t Number, uint8_t* Row, double Value) {
  uint8_t bytes[8];
  PutNativeValue<double>(bytes, Value);
  Result.PutPhysicalField(Number, Row, bytes, false);
}

// NULL and values that can't be read as a number give 0, so callers can add counts without testing
// for NULL first.
int64_t IntegerOf(const TColumnValue& Value, uint8_t DataType) {
  TAggregateNumber number;
  if (Value.IsNull || !ReadAggregateNumber(DataType, Value.Bytes.data(), number)) return 0;
  return number.Integer;
}

// The bytes must hold a double; no type is checked. NULL gives 0, the start value for a mean or a
// sum of squares.
double FloatOf(const TColumnValue& Value) {
  return Value.IsNull ? 0 : GetNativeValue<double>(Value.Bytes.data());
}

// The BLOB of a result row's column open for writing: a value the row holds open already is
// used as it is, any other opened (a stored one read first).
void OpenResultBlob(TDataCursor& Result, uint16_t Number, uint8_t* Row) {
  TBlobValues blobs(Result);
  if (blobs.ValidBlobHandle(Number, Row, true)) return;
  int32_t size = 0;
  blobs.OpenBlob(Number, Row, BLOB_OPEN_READ_WRITE, true, false, size);
}

int32_t ResultBlobSize(TDataCursor& Result, uint16_t Number, uint8_t* Row) {
  int32_t size = 0;
  TBlobValues(Result).GetBlobSize(Number, Row, size, true);
  return size;
}

void AppendResultBlob(TDataCursor& Result, uint16_t Number, uint8_t* Row, const void* Data,
                      size_t Size) {
  // Returns before the BLOB is opened, so an empty separator or an empty value leaves the row
  // untouched.
  if (Size == 0) return;
  OpenResultBlob(Result, Number, Row);
  // The current size serves as the write position, which puts the new bytes directly behind those
  // already there.
  TBlobValues(Result).PutBlob(Number, Row, ResultBlobSize(Result, Number, Row), Data,
                              static_cast<int32_t>(Size), true);
}

// A new value for a result row's BLOB column, replacing what the row held.
void WriteResultBlob(TDataCursor& Result, uint16_t Number, uint8_t* Row, const void* Data,
                     size_t Size) {
  OpenResultBlob(Result, Number, Row);
  TBlobValues blobs(Result);
  // The old content has to go first: "abc" written over "hello" without this would read "abclo".
  blobs.TruncateBlob(Number, Row, 0, true);
  if (Size > 0) blobs.PutBlob(Number, Row, 0, Data, static_cast<int32_t>(Size), true);
}

std::vector<uint8_t> ReadResultBlob(TDataCursor& Result, uint16_t Number, uint8_t* Row) {
  OpenResultBlob(Result, Number, Row);
  const int32_t size = ResultBlobSize(Result, Number, Row);
  std::vector<uint8_t> value(static_cast<size_t>(std::max(size, 0)));
  int32_t read = 0;
  if (size > 0) TBlobValues(Result).GetBlob(Number, Row, 0, value.data(), size, read, true);
  // Keeps only the bytes that were really read, which can be fewer than the size asked for.
  value.resize(static_cast<size_t>(std::max(read, 0)));
  return value;
}

// The bytes of an expression result as a BLOB takes them: strings and memos without their
// terminating zero, other values by their size.
size_t BlobValueSize(const TExpToken& Token) {
  const auto size = static_cast<size_t>(std::max(Token.DataSize(), 0));
  const bool text =
      Token.DataType() == dtString || (Token.DataType() == dtBlob && Token.SubType() == stMemo);
  if (!text) return size;
  // The search stops at size, so text that fills its buffer without a terminating zero is still
  // measured correctly.
  return strnlen(reinterpret_cast<const char*>(Token.Value()), size);
}

// Running sums count as aggregates here too: AccumulateAggregates first sums them within a group,
// and AddRunningSums later carries the totals from row to row.
bool IsAggregate(const TResultField& Column) {
  return Column.CalculationType() != TResultCalculation::rcNone;
}

}  // namespace

// Callers go straight on after this call without a fallback value, so they rely on it not
// returning.
void TDataQuery::SumOverflowError(const TResultField& Column) const {
  ExecuteError("The value of the column " + Column.ResultName() +
               " is out of the range of its data type");
}

// Stores one source value as if it were a whole group of one row: the column gets the converted
// value, and an average or deviation also fills its hidden count and sum columns.
// AccumulateAggregates can then merge any two rows the same way. Value must have Size readable
// bytes unless IsNull is set, in which case it isn't touched.
void TDataQuery::StoreColumnValue(const TResultField& Column, uint8_t* Row, uint8_t SourceType,
                                  const uint8_t* Value, uint16_t Size, bool IsNull) {
  TDataCursor& result = *FResultTable;
  const uint16_t number = Column.ResultNum();
  const TFieldDefinition& field = ResultColumn(result, number);
  const TResultCalculation calculation = Column.CalculationType();
  const bool avg = calculation == TResultCalculation::rcAvg;
  const bool stdDev = calculation == TResultCalculation::rcStdDev;
  if (IsNull) {
    // A count starts at 0, never NULL, so that a group whose rows are all NULL counts 0.
    if (calculation == TResultCalculation::rcCount) {
      WriteInteger(result, number, Row, 0);
    } else {
      result.PutPhysicalField(number, Row, nullptr, false);
    }
    // The hidden columns are reset as well, so that this row adds neither a value nor a count when
    // it is merged into a group.
    if (avg || stdDev) {
      // A CountNum or SumNum of 0 means that the column has no such hidden column.
      if (Column.CountNum() != 0) WriteInteger(result, Column.CountNum(), Row, 0);
      if (Column.SumNum() != 0) result.PutPhysicalField(Column.SumNum(), Row, nullptr, false);
    }
    return;
  }
  // The value with room for the result's own size and a string's terminator.
  TValueBytes source(std::max<size_t>(Size, field.DataSize) + 16);
  std::memcpy(source.data(), Value, Size);
  TValueBytes target(source.size());
  // For a deviation the column itself holds the sum of squared distances from the mean, the SumNum
  // column the mean and the CountNum column the count. A value of 6 is thus stored as 0.0, 6.0 and
  // 1. FinishAggregates turns this into the deviation.
  if (stdDev) {
    TAggregateNumber x;
    if (!ReadAggregateNumber(SourceType, source.data(), x)) SumOverflowError(Column);
    // One value: its own mean, no deviation.
    WriteFloat(result, number, Row, 0.0);
    if (Column.SumNum() != 0) WriteFloat(result, Column.SumNum(), Row, AggregateNumberAsFloat(x));
    if (Column.CountNum() != 0) WriteInteger(result, Column.CountNum(), Row, 1);
    return;
  }
  // The size is passed as 16 bits, but a source of 65535 bytes plus 16 would not fit; without the
  // limit it would wrap to 15.
  const uint16_t copied = static_cast<uint16_t>(std::min<size_t>(source.size(), 65535));
  if (!ConvertAggregateValue(calculation, SourceType, source.data(), copied, field.DataType,
                             field.DataDecimals, target.data())) {
    SumOverflowError(Column);
  }
  result.PutPhysicalField(number, Row, target.data(), false);
  if (avg) {
    if (Column.CountNum() != 0) WriteInteger(result, Column.CountNum(), Row, 1);
    // The sum is kept as a 64-bit integer, so adding up many values of a narrower type does not
    // overflow at that type's limit.
    if (Column.SumNum() != 0) {
      TAggregateNumber sum;
      if (!ReadAggregateNumber(SourceType, source.data(), sum)) SumOverflowError(Column);
      TValueBytes wide(16);
      if (!WriteAggregateNumber(sum, dtLargeInt, 0, wide.data())) SumOverflowError(Column);
      result.PutPhysicalField(Column.SumNum(), Row, wide.data(), false);
    }
  }
}

// Fills the columns that come directly from the current source records, aggregates included.
// Expression columns are left to ComputeResultRow and expressions over aggregates to
// ComputeAggregateExpressions.
void TDataQuery::CopySourceRowToResult(uint8_t* Row) {
  TDataCursor& result = *FResultTable;
  for (const auto& owned : FResultFields) {
    const TResultField& column = *owned;
    if (column.IsExpression() || column.IsAggregateExpression()) continue;
    const uint16_t number = column.ResultNum();
    // Each source row counts 1 whatever its fields hold; AccumulateAggregates adds these ones up.
    if (column.CountAll()) {
      WriteInteger(result, number, Row, 1);
      continue;
    }
    TSourceTable* table = column.SourceTable();
    uint8_t* source = table != nullptr ? table->CurRecordBuffer() : nullptr;
    // A table without a current record gives NULL, which StoreColumnValue turns into 0 for a count
    // of one of its fields.
    if (source == nullptr || !table->CursorOpen()) {
      StoreColumnValue(column, Row, 0, nullptr, 0, true);
      continue;
    }
    TDataCursor& cursor = *table->DataCursor();
    const TFieldDefinition* sourceField =
        cursor.GetPhysicalFieldDefinitionByNumber(column.FieldNum());
    if (sourceField == nullptr) {
      StoreColumnValue(column, Row, 0, nullptr, 0, true);
      continue;
    }
    const TFieldDefinition& resultField = ResultColumn(result, number);
    bool blank = true;
    // With no buffer passed, this call only finds out whether the field is NULL; a BLOB's content
    // must not be read through a plain value buffer.
    cursor.GetPhysicalField(column.FieldNum(), source, nullptr, blank);
    if (sourceField->DataType == dtBlob) {
      if (blank) {
        StoreColumnValue(column, Row, dtBlob, nullptr, 0, true);
      } else if (column.CalculationType() == TResultCalculation::rcCount) {
        // A count needs only to know that the BLOB is not NULL, so its content isn't read.
        WriteInteger(result, number, Row, 1);
      } else if (resultField.DataType == dtBlob) {
        const std::vector<uint8_t> bytes =
            ReadBlobValue(cursor, column.FieldNum(), source, true, true);
        WriteResultBlob(result, number, Row, bytes.data(), bytes.size());
      }
      continue;
    }
    TValueBytes value(size_t{sourceField->DataSize} + 16);
    cursor.GetPhysicalField(column.FieldNum(), source, value.data(), blank);
    if (!blank && resultField.DataType == dtBlob) {
      // LIST over a text column: the text itself, without its terminator.
      const char* text = reinterpret_cast<const char*>(value.data());
      WriteResultBlob(result, number, Row, text, strnlen(text, value.size()));
      continue;
    }
    // One byte more than the field size is passed, so that a string filling its whole field takes
    // a terminating zero along. The byte comes from the zeroed room behind the value.
    StoreColumnValue(column, Row, sourceField->DataType, value.data(), sourceField->DataSize + 1,
                     blank);
  }
}

// Evaluates the expressions over source fields. ReadSourceField gets its values from the source
// tables and not from Row, so the source records must still be the current ones when this runs.
void TDataQuery::ComputeResultRow(uint8_t* Row) {
  TDataCursor& result = *FResultTable;
  for (const auto& owned : FResultFields) {
    const TResultField& column = *owned;
    if (!column.IsExpression() || column.IsAggregateExpression()) continue;
    TExpToken* tokens = column.ExpressionTokens();
    if (tokens == nullptr) continue;
    // The result is left in the token itself, from which the lines below read its type, size,
    // value and NULL state.
    EvaluateExpression(*tokens, nullptr, AsSourceObject(), &ReadSourceField, LocaleID());
    const uint16_t number = column.ResultNum();
    // A BLOB column takes the value at its full length; the limit of MAX_EXPRESSION_VALUE_SIZE
    // applies only to the other types further down.
    if (ResultColumn(result, number).DataType == dtBlob) {
      if (tokens->IsNull()) {
        result.PutPhysicalField(number, Row, nullptr, false);
      } else {
        WriteResultBlob(result, number, Row, tokens->Value(), BlobValueSize(*tokens));
      }
      continue;
    }
    // A negative size becomes 0 and a longer value is cut to 512 bytes, which also makes the cast
    // to 16 bits lossless.
    const int32_t size = std::clamp(tokens->DataSize(), 0, MAX_EXPRESSION_VALUE_SIZE);
    StoreColumnValue(column, Row, tokens->DataType(), tokens->Value(), static_cast<uint16_t>(size),
                     tokens->IsNull());
  }
}

// Evaluates expressions that use aggregates, reading their operands from Row through
// ReadResultField. Call it after FinishAggregates; before that an average column still holds a sum
// or a single value, and a deviation column its squares.
void TDataQuery::ComputeAggregateExpressions(uint8_t* Row) {
  TDataCursor& result = *FResultTable;
  for (const auto& owned : FResultFields) {
    const TResultField& column = *owned;
    if (!column.IsAggregateExpression()) continue;
    TExpToken* tokens = column.ExpressionTokens();
    if (tokens == nullptr) continue;
    EvaluateExpression(*tokens, Row, this, &TDataQuery::ReadResultField, LocaleID());
    const uint16_t number = column.ResultNum();
    if (tokens->IsNull()) {
      result.PutPhysicalField(number, Row, nullptr, false);
    } else if (ResultColumn(result, number).DataType == dtBlob) {
      WriteResultBlob(result, number, Row, tokens->Value(), BlobValueSize(*tokens));
    } else {
      const int32_t size = std::clamp(tokens->DataSize(), 0, MAX_EXPRESSION_VALUE_SIZE);
      StoreColumnValue(column, Row, tokens->DataType(), tokens->Value(),
                       static_cast<uint16_t>(size), false);
    }
  }
}

// Merges NewRow into GroupRow, column by column. Both rows have the form StoreColumnValue gives
// them, and hidden counts are added rather than raised by 1, so NewRow may itself stand for
// several source rows. Columns that are no aggregates keep the group's values.
void TDataQuery::AccumulateAggregates(uint8_t* NewRow, uint8_t* GroupRow) {
  TDataCursor& result = *FResultTable;
  for (const auto& owned : FResultFields) {
    const TResultField& column = *owned;
    if (!IsAggregate(column)) continue;
    const uint16_t number = column.ResultNum();
    const TFieldDefinition& field = ResultColumn(result, number);
    const TResultCalculation calculation = column.CalculationType();

    // NULL values are left out together with their separator: "a", NULL and "b" with the separator
    // "," give "a,b".
    if (calculation == TResultCalculation::rcList) {
      bool blank = true;
      result.GetPhysicalField(number, NewRow, nullptr, blank);
      if (blank) continue;
      const std::vector<uint8_t> value = ReadResultBlob(result, number, NewRow);
      bool groupBlank = true;
      result.GetPhysicalField(number, GroupRow, nullptr, groupBlank);
      // No separator before the group's first value.
      if (!groupBlank) {
        const std::string& separator = column.ListSeparator();
        AppendResultBlob(result, number, GroupRow, separator.data(), separator.size());
      }
      AppendResultBlob(result, number, GroupRow, value.data(), value.size());
      continue;
    }

    // Each side comes as a count, a mean and a sum of squares: the values 2 and 6 arrive as (1,
    // 2.0, 0.0) and (1, 6.0, 0.0). MergeDeviationSums updates the group's three numbers in place.
    if (calculation == TResultCalculation::rcStdDev) {
      const TColumnValue newCount = ReadColumn(result, column.CountNum(), NewRow);
      const TColumnValue newMean = ReadColumn(result, column.SumNum(), NewRow);
      const int64_t otherCount = IntegerOf(newCount, dtInteger);
      // A row whose value was NULL has a count of 0 and no mean, and leaves the group unchanged.
      if (newMean.IsNull || otherCount <= 0) continue;
      int64_t count = IntegerOf(ReadColumn(result, column.CountNum(), GroupRow), dtInteger);
      const TColumnValue groupMean = ReadColumn(result, column.SumNum(), GroupRow);
      double mean = FloatOf(groupMean);
      double m2 = FloatOf(ReadColumn(result, number, GroupRow));
      // A group without a mean has had no value yet, so its count must not weigh in the merge.
      if (groupMean.IsNull) count = 0;
      MergeDeviationSums(count, mean, m2, otherCount, FloatOf(newMean),
                         FloatOf(ReadColumn(result, number, NewRow)));
      // Values too far apart square past the largest finite value.
      if (count > INT32_MAX || !std::isfinite(mean) || !std::isfinite(m2)) {
        SumOverflowError(column);
      }
      // The three numbers belong together, so they are written only after all of them have passed
      // the range test.
      WriteFloat(result, number, GroupRow, m2);
      WriteFloat(result, column.SumNum(), GroupRow, mean);
      WriteInteger(result, column.CountNum(), GroupRow, static_cast<int32_t>(count));
      continue;
    }

    const TColumnValue newValue = ReadColumn(result, number, NewRow);
    TColumnValue groupValue = ReadColumn(result, number, GroupRow);
    if (calculation == TResultCalculation::rcCount) {
      // Added in 64 bits, so that 2147483647 + 1 is seen as too large instead of wrapping to a
      // negative count.
      const int64_t count = IntegerOf(groupValue, dtInteger) + IntegerOf(newValue, dtInteger);
      if (count > INT32_MAX) SumOverflowError(column);
      WriteInteger(result, number, GroupRow, static_cast<int32_t>(count));
      continue;
    }
    // Skips the average's count below as well as its sum: the values 10, NULL and 20 are averaged
    // over 2, not 3.
    if (newValue.IsNull) continue;
    const bool avg = calculation == TResultCalculation::rcAvg;
    if (avg && column.SumNum() != 0) {
      // The running sum of a narrow type lives in its hidden 64-bit column; the column keeps
      // a value only to say that the group has one.
      TColumnValue groupSum = ReadColumn(result, column.SumNum(), GroupRow);
      const TColumnValue newSum = ReadColumn(result, column.SumNum(), NewRow);
      // The hidden sum is tested for NULL on its own, apart from the column's visible value.
      if (!newSum.IsNull) {
        const TAccumulateResult added =
            AccumulateValue(calculation, dtLargeInt, 0, groupSum.IsNull, newSum.Bytes.data(),
                            groupSum.Bytes.data(), 8, LocaleID());
        if (added == TAccumulateResult::arOverflow) SumOverflowError(column);
        groupSum.IsNull = false;
        WriteColumn(result, column.SumNum(), GroupRow, groupSum);
      }
      if (groupValue.IsNull) WriteColumn(result, number, GroupRow, newValue);
    } else {
      // Whether the group is still NULL is passed along, since its buffer then holds no earlier
      // value to combine with.
      const TAccumulateResult added = AccumulateValue(
          calculation, field.DataType, field.DataDecimals, groupValue.IsNull, newValue.Bytes.data(),
          groupValue.Bytes.data(), static_cast<uint16_t>(groupValue.Bytes.size()), LocaleID());
      if (added == TAccumulateResult::arOverflow) SumOverflowError(column);
      // With any other outcome the group's field already holds the right value and isn't written
      // again.
      if (added == TAccumulateResult::arChanged) {
        groupValue.IsNull = false;
        WriteColumn(result, number, GroupRow, groupValue);
      }
    }
    // Reached only for a value that is not NULL, which keeps the count in step with the sum.
    if (avg && column.CountNum() != 0) {
      const int64_t count = IntegerOf(ReadColumn(result, column.CountNum(), GroupRow), dtInteger) +
                            IntegerOf(ReadColumn(result, column.CountNum(), NewRow), dtInteger);
      if (count > INT32_MAX) SumOverflowError(column);
      WriteInteger(result, column.CountNum(), GroupRow, static_cast<int32_t>(count));
    }
  }
}

// Turns the working numbers of a complete group into its results. Run it once, after the last
// AccumulateAggregates: it overwrites the sum of squares with the deviation and, where there is no
// hidden sum, the sum with the average, so a second run would compute from results.
void TDataQuery::FinishAggregates(uint8_t* Row) {
  TDataCursor& result = *FResultTable;
  for (const auto& owned : FResultFields) {
    const TResultField& column = *owned;
    const uint16_t number = column.ResultNum();
    if (column.CalculationType() == TResultCalculation::rcAvg) {
      const TFieldDefinition& field = ResultColumn(result, number);
      // A hidden sum is read as a 64-bit integer; without one the column itself holds the sum in
      // its own type.
      const bool narrow = column.SumNum() != 0;
      const TColumnValue sum = ReadColumn(result, narrow ? column.SumNum() : number, Row);
      // A group in which every value was NULL has no sum, and its average stays NULL.
      if (sum.IsNull) continue;
      TAggregateNumber total;
      if (!ReadAggregateNumber(narrow ? uint8_t{dtLargeInt} : field.DataType, sum.Bytes.data(),
                               total)) {
        continue;
      }
      // Without a count column the sum is divided by 1.
      const int64_t count = column.CountNum() != 0
                                ? IntegerOf(ReadColumn(result, column.CountNum(), Row), dtInteger)
                                : 1;
      std::vector<uint8_t> value(size_t{field.DataSize} + 16, 0);
      // The average has to fit the column's own type again, even where the sum was kept in a wider
      // one.
      if (!WriteAggregateNumber(AverageOf(total, count, field.DataType), field.DataType,
                                field.DataDecimals, value.data())) {
        SumOverflowError(column);
      }
      result.PutPhysicalField(number, Row, value.data(), false);
    } else if (column.CalculationType() == TResultCalculation::rcStdDev) {
      const TColumnValue m2 = ReadColumn(result, number, Row);
      // NULL here means the group had no value, so the deviation stays NULL too.
      if (m2.IsNull) continue;
      const int64_t count = IntegerOf(ReadColumn(result, column.CountNum(), Row), dtInteger);
      WriteFloat(result, number, Row, SampleDeviation(count, FloatOf(m2)));
    }
  }
}

// Takes the first row's values as the starting totals and leaves that row as it is. Totals gets
// one entry for each running sum column, in the order of FResultFields; AddRunningSums finds its
// entries by that order.
void TDataQuery::StartRunningSums(uint8_t* Row, std::vector<TRunningTotal>& Totals) {
  Totals.clear();
  for (const auto& owned : FResultFields) {
    if (owned->CalculationType() != TResultCalculation::rcRunSum) continue;
    TColumnValue value = ReadColumn(*FResultTable, owned->ResultNum(), Row);
    Totals.push_back({value.IsNull, std::vector<uint8_t>(value.Bytes.data(),
                                                         value.Bytes.data() + value.Bytes.size())});
  }
}

// Call this for each row after the first, in the order in which the rows are to be shown. Row
// values of 5, NULL and 3 become 5, 5 and 8: the 5 comes from StartRunningSums, the NULL row shows
// the total unchanged, and the last row adds 3.
void TDataQuery::AddRunningSums(uint8_t* Row, std::vector<TRunningTotal>& Totals) {
  TDataCursor& result = *FResultTable;
  size_t index = 0;
  for (const auto& owned : FResultFields) {
    const TResultField& column = *owned;
    if (column.CalculationType() != TResultCalculation::rcRunSum) continue;
    if (index >= Totals.size()) break;
    // The index moves on even when the row's value is NULL; otherwise the next running sum column
    // would be added to the wrong total.
    TRunningTotal& total = Totals[index++];
    const uint16_t number = column.ResultNum();
    const TFieldDefinition& field = ResultColumn(result, number);
    const TColumnValue value = ReadColumn(result, number, Row);
    if (!value.IsNull) {
      // Makes sure the total has at least as many bytes as the size passed to AccumulateValue
      // below.
      total.Value.resize(std::max(total.Value.size(), value.Bytes.size()), 0);
      const TAccumulateResult added =
          AccumulateValue(TResultCalculation::rcRunSum, field.DataType, field.DataDecimals,
                          total.IsNull, value.Bytes.data(), total.Value.data(),
                          static_cast<uint16_t>(value.Bytes.size()), LocaleID());
      if (added == TAccumulateResult::arOverflow) SumOverflowError(column);
      total.IsNull = false;
    }
    // A NULL value shows the total so far.
    if (!total.IsNull) result.PutPhysicalField(number, Row, total.Value.data(), false);
  }
}

// Tests the row's result columns, not the source records, so averages, deviations and expressions
// over aggregates must be in place before. Without a HAVING condition each row passes.
bool TDataQuery::EvaluateHaving(uint8_t* Row) {
  TExpToken* having = FHavingExpressionTokens.Get();
  if (having == nullptr) return true;
  EvaluateExpression(*having, Row, this, &TDataQuery::ReadResultField, LocaleID());
  return FilterResultPasses(*having);
}

}  // namespace zeltim
