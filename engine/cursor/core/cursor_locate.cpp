// Locating a record by field values: the index whose key fields lead with the fields asked
// for, the search in it, and the way back into the cursor's own order (or, when nothing is
// found, to where the cursor was); without such an index, a passing filter of its own.
// Comparing index definitions field by field.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/fold/tree_reshaping.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

bool TDataCursor::CompareIndexDefinitions(const TIndexDefinition& First,
                                          const TIndexDefinition& Second, bool PartialFieldsMatch,
                                          bool DescendingFieldsMatch) {
  if (!PartialFieldsMatch && First.KeyFieldCount != Second.KeyFieldCount) return false;
  if (DescendingFieldsMatch && First.KeyDescending != Second.KeyDescending) return false;
  bool hasText = false;
  for (uint16_t number : First.KeyFields) {
    if (number == 0) break;
    const TFieldDefinition* field = GetPhysicalFieldDefinitionByNumber(number);
    if (field != nullptr && field->DataType == dtString) hasText = true;
  }
  if (hasText && First.KeyCaseInsensitive != Second.KeyCaseInsensitive) return false;
  for (size_t i = 0; i < First.KeyFields.size() && First.KeyFields[i] != 0; ++i) {
    if (Second.KeyFields[i] != First.KeyFields[i]) return false;
    if (DescendingFieldsMatch && First.KeyDescendingFields[i] != Second.KeyDescendingFields[i]) {
      return false;
    }
  }
  return true;
}

bool TDataCursor::IndexAvailableForFields(std::span<const uint16_t> Fields, bool IsCaseInsensitive,
                                          bool MatchDescending, uint8_t& AvailableIndexPos) {
  if (!FIsOpen || Fields.empty()) return false;
  TIndexDefinition wanted;
  const size_t count = std::min(Fields.size(), wanted.KeyFields.size());
  wanted.KeyFieldCount = static_cast<uint8_t>(count);
  std::copy_n(Fields.begin(), count, wanted.KeyFields.begin());
  wanted.KeyCaseInsensitive = IsCaseInsensitive;
  const uint8_t indexCount = IndexCount();
  for (uint8_t slot = 0; slot <= indexCount; ++slot) {
    const TIndexDefinition* definition = GetIndexDefinition(slot);
    if (definition != nullptr &&
        CompareIndexDefinitions(wanted, *definition, true, MatchDescending)) {
      AvailableIndexPos = slot;
      return true;
    }
  }
  return false;
}

bool TDataCursor::Locate(std::span<const uint16_t> Fields, const uint8_t* RecordBuffer,
                         bool IsCaseInsensitive, uint16_t LastPartialLength,
                         uint8_t* NewRecordBuffer) {
  if (RecordBuffer == nullptr || !FIsOpen || Fields.empty()) return false;
  TReadLockRelease release(*this);
  CheckForTableChanges();
  uint8_t slot = 0;
  // Another index than the cursor's own cannot honour its range.
  if (IndexAvailableForFields(Fields, IsCaseInsensitive, false, slot) &&
      (!FRangeInEffect || slot == FIndexPos)) {
    return LocateWithIndex(slot, RecordBuffer, NewRecordBuffer, LastPartialLength,
                           static_cast<uint16_t>(std::min<size_t>(Fields.size(), MAX_KEY_FIELDS)));
  }
  return LocateWithFilter(Fields, RecordBuffer, NewRecordBuffer, LastPartialLength,
                          IsCaseInsensitive);
}

bool TDataCursor::LocateWithFilter(std::span<const uint16_t> Fields, const uint8_t* Buffer,
                                   uint8_t* Target, uint16_t PartialLength,
                                   bool IsCaseInsensitive) {
  std::vector<uint8_t> bookmark(static_cast<size_t>(std::max(BookmarkSize(), 4)), 0);
  GetBookmark(bookmark.data());
  // Field = value for each field, joined by AND from the left; partial compares, so that the
  // case option and the last text field's partial length count.
  TExpToken* tree = nullptr;
  struct TTreeGuard {
    TExpToken*& Tree;
    ~TTreeGuard() { FreeExpTokens(Tree); }
  } treeGuard{tree};
  for (size_t i = 0; i < Fields.size(); ++i) {
    const TFieldDefinition* field = GetPhysicalFieldDefinitionByNumber(Fields[i]);
    if (field == nullptr) return false;
    auto* compare = new TExpToken;
    AndExpTokens(tree, compare);
    compare->SetTokenType(etCOMPARE);
    compare->SetTokenOperator(eoEQ);
    compare->SetDataType(dtBoolean);
    compare->SetDataSize(2);
    compare->SetCaseInsensitive(IsCaseInsensitive);
    if (i + 1 == Fields.size() && field->DataType == dtString) {
      compare->SetPartialLength(PartialLength);
    }
    for (bool left : {true, false}) {
      auto* operand = new TExpToken;
      if (left) {
        compare->SetLeftExpToken(operand);
      } else {
        compare->SetRightExpToken(operand);
      }
      operand->SetUpperExpToken(compare);
      operand->SetTokenType(left ? etFIELD : etCONST);
      operand->SetFieldName(field->FieldName);
      operand->SetFieldNumber(field->FieldNum);
      operand->SetDataType(field->DataType);
      operand->SetSubType(field->SubType);
      operand->SetDataSize(field->DataSize);
      operand->SetDataDecimals(field->DataDecimals);
      if (!left) {
        bool blank = true;
        GetPhysicalField(field->FieldNum, Buffer, operand->Value(), blank);
        operand->SetIsNull(blank);
      }
    }
  }
  if (tree == nullptr) return false;
  int32_t handle = 0;
  AddFilter(nullptr, nullptr, tree, true, nullptr, true, true, IsCaseInsensitive, false, handle);
  tree = nullptr;
  bool found = false;
  {
    // The search's filter goes again on every way out.
    struct TDropGuard {
      TDataCursor& Cursor;
      int32_t Handle;
      ~TDropGuard() {
        try {
          Cursor.DropFilter(Handle);
        } catch (...) {
        }
      }
    } drop{*this, handle};
    ActivateFilter(handle);
    if (RecordCount() > 0) {
      MoveToFirstRecord();
      if (!FBOF || !FEOF) {
        FBOF = false;
        FEOF = false;
        RefreshCurrentRecord(READ_AHEAD_FORWARD);
        VerifyCurrentRecord(READ_AHEAD_FORWARD);
        found = !FBOF && !FEOF;
      }
    }
    if (found) CopyCurrentRecord(Target);
  }
  if (!found) SetToBookmark(bookmark.data(), true, true);
  return found;
}

bool TDataCursor::LocateWithIndex(uint8_t FoundIndexPos, const uint8_t* Buffer, uint8_t* Target,
                                  uint16_t PartialLength, uint16_t FieldCount) {
  const uint8_t ownIndexPos = FIndexPos;
  const bool ownFilters = FFiltersInEffect;
  // Where the cursor was, to return to when nothing is found.
  const std::vector<uint8_t> savedRecord(FCurrentRecord->Buffer(),
                                         FCurrentRecord->Buffer() + FCurrentRecord->Size());
  const int32_t savedNumber = FCurrentRecord->Number();
  const bool savedBOF = FBOF;
  const bool savedEOF = FEOF;

  bool found = false;
  TKeyPrefix prefix;
  {
    // Back to the cursor's own index on every way out of the search.
    struct TIndexRestore {
      TDataCursor& Cursor;
      uint8_t IndexPos;
      bool Filters;
      ~TIndexRestore() {
        Cursor.SelectIndexPos(IndexPos);
        Cursor.FFiltersInEffect = Filters;
      }
    } restore{*this, ownIndexPos, ownFilters};
    if (FoundIndexPos != ownIndexPos) {
      SelectIndexPos(FoundIndexPos);
      // The physical order's record set holds every record, which the index search needs
      // no filter for.
      if (ownIndexPos == PHYSICAL_INDEX_POS) FFiltersInEffect = false;
    }
    TKeyBuffer key{};
    GetKeyValues(Buffer, key.data());
    // A partial length counts only for a string last field; any other is searched whole.
    prefix = MakeKeyPrefix(FieldCount - 1, PartialLength);
    if (prefix.PartialLength == 0) prefix = MakeKeyPrefix(FieldCount, 0);
    const bool wholeKey =
        FKeyUnique && prefix.PartialLength == 0 && prefix.CompareLength >= FKeySize;
    if (wholeKey) prefix.CompareLength = FKeySize;
    found = SearchKeyPrefix(key, prefix, wholeKey, false);
    if (found) found = CompareCurrentRecordToKey(key.data(), prefix.CompareLength);
  }

  if (found && FoundIndexPos != ownIndexPos) {
    if (IsPhysicalNavigation()) {
      // No key of the cursor's own order to stand on: the record found by its number.
      FCurRecordNumber = FCurrentRecord->Number();
      FSequenceNumber = 0;
      FBOF = false;
      FEOF = false;
    } else {
      TKeyBuffer ownKey{};
      GetKeyValues(FCurrentRecord->Buffer(), ownKey.data());
      found = PositionOnKey(ownKey.data(), true, false);
      RefreshCurrentRecord(READ_AHEAD_NONE);
      found = found && CompareCurrentRecordToKey(ownKey.data(), FKeySize);
    }
  }
  if (found) {
    CopyCurrentRecord(Target);
    return true;
  }
  // Nothing found: back onto the record the cursor was on, before or after the records as
  // it was.
  std::memcpy(FCurrentRecord->Buffer(), savedRecord.data(), savedRecord.size());
  FCurrentRecord->SetNumber(savedNumber);
  FBOF = savedBOF;
  FEOF = savedEOF;
  if (IsPhysicalNavigation()) FCurRecordNumber = savedNumber;
  RepositionCurrentRecord();
  return false;
}

}  // namespace zeltim
