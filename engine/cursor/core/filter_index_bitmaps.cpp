// Comparisons of an indexed field with constants answered from the keys of the cursor's
// current index: whether the keys can answer one exactly, the key ranges of a comparison and
// of BETWEEN, and the records of those ranges set in a bitmap or counted. The record test is
// the meaning of a filter, so what the keys cannot answer exactly is tested record by record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

size_t ConstantTextLength(const TExpToken& Constant) {
  if (Constant.Value() == nullptr) return 0;
  return strnlen(reinterpret_cast<const char*>(Constant.Value()),
                 static_cast<size_t>(Constant.ValueBufferSize()));
}

bool IsNullConstant(const TExpToken* Constant) { return Constant == nullptr || Constant->IsNull(); }

// In an ordering of two texts a NULL reads as the empty text, below every other text; a NULL
// of another type (the NULL literal among them) makes every ordering false.
bool OrdersAsEmptyText(const TExpToken* Constant, bool Text) {
  if (!Text || Constant == nullptr || Constant->DataType() != dtString) return false;
  return Constant->IsNull() || ConstantTextLength(*Constant) == 0;
}

bool NeverOrders(const TExpToken* Constant, bool Text) {
  return IsNullConstant(Constant) && !OrdersAsEmptyText(Constant, Text);
}

// A node that tests one comparison record by record on borrowed operands; a missing constant
// is a NULL of the field's type.
class TRecordTestNode {
 public:
  // The tested value is the field, or UPPER or LOWER of it when the field sits in one (the
  // comparison then ignores case, as the node it came from did).
  TRecordTestNode(TExpOperator Operator, TExpToken* Field, bool IndexCaseInsensitive,
                  int32_t PartialLength) {
    TExpToken* tested = Field;
    bool caseInsensitive = IndexCaseInsensitive && Field->DataType() == dtString;
    TExpToken* upper = Field->UpperExpToken();
    const bool caseFunction =
        upper != nullptr && upper->TokenType() == etFUNC &&
        (upper->TokenOperator() == eoUPPER || upper->TokenOperator() == eoLOWER);
    if (caseFunction) tested = upper;
    FNode.SetTokenOperator(Operator);
    FNode.SetTokenType(PartialLength > 0 || (caseInsensitive && !caseFunction) ? etCOMPARE
                                                                               : etBINARY);
    FNode.SetPartialLength(PartialLength);
    FNode.SetCaseInsensitive(caseInsensitive || caseFunction);
    FNode.SetDataType(dtBoolean);
    FNode.SetDataSize(2);
    FTested = tested;
    FNode.SetLeftExpToken(tested);
  }
  TExpToken* Tested() const { return FTested; }
  ~TRecordTestNode() {
    FNode.SetLeftExpToken(nullptr);
    FNode.SetRightExpToken(nullptr);
    FNode.ArgumentExpTokens().clear();
  }
  TRecordTestNode(const TRecordTestNode&) = delete;
  TRecordTestNode& operator=(const TRecordTestNode&) = delete;

  TExpToken* Operand(TExpToken* Constant, const TExpToken& Field) {
    if (Constant != nullptr) return Constant;
    auto null = std::make_unique<TExpToken>();
    null->SetTokenType(etCONST);
    // Of no type, as the NULL literal: no ordering holds for it.
    null->SetDataType(0);
    null->SetDataSize(std::max(Field.DataSize(), 1));
    null->SetIsNull(true);
    FNulls.push_back(std::move(null));
    return FNulls.back().get();
  }
  TExpToken& Node() { return FNode; }

 private:
  TExpToken FNode;
  TExpToken* FTested = nullptr;
  std::vector<std::unique_ptr<TExpToken>> FNulls;
};

}  // namespace

bool TDataCursor::KeyCanAnswer(TExpOperator Operator, const TExpToken* FieldToken,
                               const TExpToken* ConstantToken, int32_t PartialLength) const {
  if (!FIsOpen || FIndexPos == PHYSICAL_INDEX_POS || FIndexPos == TEXT_INDEX_POS ||
      FKeyFieldCount == 0 || FieldToken == nullptr) {
    return false;
  }
  const TFieldDefinition* field = FKeyFieldDefinitions[0];
  if (field == nullptr || field->FieldNum != FieldToken->FieldNumber()) return false;
  const uint8_t type = field->DataType;
  const bool text = type == dtString;
  if (type == dtBlob || (text && field->SubType == stWideChar)) return false;
  // Booleans only compare for equality; every ordering of them is false.
  if (type == dtBoolean && Operator != eoEQ && Operator != eoNE && Operator != eoIN &&
      Operator != eoNOTIN) {
    return false;
  }
  if (PartialLength < 0 || (PartialLength > 0 && (!text || PartialLength > field->Length))) {
    return false;
  }
  // A locale orders texts by their letters first and by case only between equal letters, so
  // the texts starting with the same letters in another case lie among those of a prefix: no
  // range holds exactly the texts with that prefix, unless the index holds them upper-cased.
  if (PartialLength > 0 && FLocaleID != 0 && !FKeyCaseInsensitive) return false;
  if (IsNullConstant(ConstantToken)) return true;
  // A constant the folding could not bring into the field's type exactly, or of another
  // type, has no key that orders as it does.
  if (ConstantToken->InvalidValue() || ConstantToken->DataType() != type ||
      ConstantToken->Value() == nullptr) {
    return false;
  }
  if (text) return ConstantTextLength(*ConstantToken) <= field->Length;
  if (type == dtFloat || type == dtTimestamp) {
    return !std::isnan(GetNativeValue<double>(ConstantToken->Value()));
  }
  if (type == dtBytes || type == dtVarBytes) return ConstantToken->DataSize() == field->DataSize;
  return true;
}

void TDataCursor::ComparisonRanges(TExpOperator Operator, const TExpToken* ConstantToken,
                                   int32_t PartialLength, TComparisonRanges& Ranges) {
  Ranges = TComparisonRanges{};
  const TFieldDefinition& field = *FKeyFieldDefinitions[0];
  const uint8_t type = field.DataType;
  const bool text = type == dtString;
  const int32_t fieldKeySize = FieldKeySize(field);
  bool isNull = IsNullConstant(ConstantToken);
  if (IsOrdering(Operator)) {
    if (NeverOrders(ConstantToken, text)) return;
    isNull = OrdersAsEmptyText(ConstantToken, text);
  }
  TKeyBuffer value{};
  if (!isNull) {
    value[0] = FIELD_HAS_VALUE;
    FieldValueToKey(field, ConstantToken->Value(), value.data(), FLocaleID, FKeyCaseInsensitive);
  }
  const auto build = [&](TExpOperator Op, TKeyBuffer& Begin, TKeyBuffer& End) {
    Begin = value;
    return BuildKeyRange(Op, type, false, isNull, End.data(), Begin.data(), PartialLength,
                         fieldKeySize);
  };
  if (Operator == eoNE && !isNull) {
    // Every key but the equal ones, NULLs included: with a prefix the records outside the
    // prefix's range (read to drop the deleted ones), otherwise all keys less that range.
    if (PartialLength > 0) {
      build(eoEQ, Ranges.Begin, Ranges.End);
      Ranges.Invert = true;
    } else {
      SetLowestKey(Ranges.Begin.data());
      SetHighestKey(Ranges.End.data());
      Ranges.HasExcept = build(eoEQ, Ranges.ExceptBegin, Ranges.ExceptEnd);
    }
    Ranges.Empty = false;
    return;
  }
  if (text && FLocaleID != 0 && !isNull && (Operator == eoGT || Operator == eoLT)) {
    // Under a locale no key lies right next to a text, since characters may sort equal and
    // bytes after the text do not count: the strict range is the closed one less the keys
    // equal to the value.
    Ranges.Empty = !build(Operator == eoGT ? eoGE : eoLE, Ranges.Begin, Ranges.End);
    Ranges.HasExcept = build(eoEQ, Ranges.ExceptBegin, Ranges.ExceptEnd);
    return;
  }
  Ranges.Empty = !build(Operator, Ranges.Begin, Ranges.End);
}

void TDataCursor::BetweenRanges(TExpOperator Operator, const TExpToken* LowerToken,
                                const TExpToken* UpperToken, TComparisonRanges& Ranges) {
  Ranges = TComparisonRanges{};
  const TFieldDefinition& field = *FKeyFieldDefinitions[0];
  const uint8_t type = field.DataType;
  const bool text = type == dtString;
  const int32_t fieldKeySize = FieldKeySize(field);
  const bool lowerNull = OrdersAsEmptyText(LowerToken, text);
  const bool upperNull = OrdersAsEmptyText(UpperToken, text);
  const bool unordered = NeverOrders(LowerToken, text) || NeverOrders(UpperToken, text);
  const auto keyOf = [&](const TExpToken* Constant, TKeyBuffer& Key) {
    Key.fill(0);
    Key[0] = FIELD_HAS_VALUE;
    FieldValueToKey(field, Constant->Value(), Key.data(), FLocaleID, FKeyCaseInsensitive);
  };
  // The records between the bounds: a NULL that is no text bounds nothing.
  TComparisonRanges between;
  if (unordered) {
    between.Empty = true;
  } else if (lowerNull && upperNull) {
    between.Empty = !BuildKeyRange(eoBETWEEN, type, false, true, between.End.data(),
                                   between.Begin.data(), 0, fieldKeySize);
  } else if (lowerNull) {
    keyOf(UpperToken, between.Begin);
    between.Empty = !BuildKeyRange(eoLE, type, false, false, between.End.data(),
                                   between.Begin.data(), 0, fieldKeySize);
  } else if (upperNull) {
    between.Empty = true;
  } else {
    keyOf(LowerToken, between.Begin);
    keyOf(UpperToken, between.End);
    between.Empty = !BuildKeyRange(eoBETWEEN, type, false, false, between.End.data(),
                                   between.Begin.data(), 0, fieldKeySize);
  }
  if (Operator == eoBETWEEN) {
    Ranges = between;
    return;
  }
  // Outside the bounds: every key less those between them, NULLs included.
  SetLowestKey(Ranges.Begin.data());
  SetHighestKey(Ranges.End.data());
  Ranges.Empty = false;
  Ranges.HasExcept = !between.Empty;
  Ranges.ExceptBegin = between.Begin;
  Ranges.ExceptEnd = between.End;
}

void TDataCursor::FillComparisonRanges(const TComparisonRanges& Ranges, TDataBitmap& Bitmap) {
  const int32_t used = PhysicalRecordsUsed();
  if (Bitmap.BitCount() < used) Bitmap.WriteBitCount(used);
  if (Ranges.Empty) {
    Bitmap.ClearBits();
    return;
  }
  FillBitmapForKeyRange(Ranges.Begin.data(), Ranges.End.data(), Bitmap);
  if (Ranges.Invert) {
    Bitmap.NotBits();
    RemoveDeletedFromBitmap(Bitmap);
  }
  if (Ranges.HasExcept) {
    TDataBitmap except;
    except.WriteBitCount(Bitmap.BitCount());
    FillBitmapForKeyRange(Ranges.ExceptBegin.data(), Ranges.ExceptEnd.data(), except);
    except.NotBits();
    Bitmap.AndBits(except);
  }
}

int64_t TDataCursor::CountComparisonRanges(const TComparisonRanges& Ranges) {
  if (Ranges.Empty) return 0;
  int64_t count = CountKeysInRange(Ranges.Begin.data(), Ranges.End.data());
  if (Ranges.Invert) count = int64_t{PhysicalRecordsUsed()} - count;
  if (Ranges.HasExcept) {
    count -= CountKeysInRange(Ranges.ExceptBegin.data(), Ranges.ExceptEnd.data());
  }
  return std::max<int64_t>(count, 0);
}

void TFilter::IndexCompareIntoBitmap(TDataBitmap& Bitmap, TExpOperator Operator,
                                     int32_t PartialLength, TExpToken* ConstantToken,
                                     TExpToken* FieldToken) {
  TDataCursor& cursor = *FDataCursor;
  const int32_t used = cursor.PhysicalRecordsUsed();
  if (Bitmap.BitCount() < used) Bitmap.WriteBitCount(used);
  if (FieldToken == nullptr) {
    Bitmap.ClearBits();
    return;
  }
  // Checked here and not only when grading: resetting a filter gives its constants new
  // values, which the keys may not be able to hold.
  if (!cursor.KeyCanAnswer(Operator, FieldToken, ConstantToken, PartialLength)) {
    TRecordTestNode test(Operator, FieldToken, cursor.FKeyCaseInsensitive, PartialLength);
    test.Node().SetRightExpToken(test.Operand(ConstantToken, *FieldToken));
    cursor.ScanRecordsIntoBitmap(Bitmap, &test.Node(), nullptr, nullptr, eoNOTDEFINED);
    return;
  }
  TDataCursor::TComparisonRanges ranges;
  cursor.ComparisonRanges(Operator, ConstantToken, PartialLength, ranges);
  cursor.FillComparisonRanges(ranges, Bitmap);
}

void TFilter::IndexBetweenIntoBitmap(TDataBitmap& Bitmap, TExpOperator Operator,
                                     TExpToken* UpperToken, TExpToken* LowerToken,
                                     TExpToken* FieldToken) {
  TDataCursor& cursor = *FDataCursor;
  const int32_t used = cursor.PhysicalRecordsUsed();
  if (Bitmap.BitCount() < used) Bitmap.WriteBitCount(used);
  if (FieldToken == nullptr) {
    Bitmap.ClearBits();
    return;
  }
  if (!cursor.KeyCanAnswer(Operator, FieldToken, LowerToken, 0) ||
      !cursor.KeyCanAnswer(Operator, FieldToken, UpperToken, 0)) {
    TRecordTestNode test(Operator, FieldToken, cursor.FKeyCaseInsensitive, 0);
    test.Node().SetTokenType(etEXTBINARY);
    test.Node().SetLeftExpToken(nullptr);
    std::vector<TExpToken*>& arguments = test.Node().ArgumentExpTokens();
    arguments = {test.Tested(), test.Operand(LowerToken, *FieldToken),
                 test.Operand(UpperToken, *FieldToken)};
    cursor.ScanRecordsIntoBitmap(Bitmap, &test.Node(), nullptr, nullptr, eoNOTDEFINED);
    return;
  }
  TDataCursor::TComparisonRanges ranges;
  cursor.BetweenRanges(Operator, LowerToken, UpperToken, ranges);
  cursor.FillComparisonRanges(ranges, Bitmap);
}

}  // namespace zeltim
