// Preparing ALTER TABLE: the table's values and definitions read from the table, the column
// and primary-key changes and the text index applied to them in text order, and whether
// anything changed at all.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/exec/definition_items.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "platform/rtl/text_compare.h"

namespace zeltim {

namespace {

using TFieldList = std::vector<TFieldDefinition>;

// Gives the column's place in the list, or end() when no name matches; names compare without
// regard to case.
TFieldList::iterator FindField(TFieldList& Fields, const std::string& Name) {
  return std::find_if(Fields.begin(), Fields.end(), [&](const TFieldDefinition& Field) {
    return zplat::SameText(Field.FieldName, Name);
  });
}

// The pointers lead into Fields itself, so they hold only while that list is neither changed nor
// destroyed.
std::vector<const TFieldDefinition*> FieldPointers(const TFieldList& Fields) {
  std::vector<const TFieldDefinition*> pointers;
  for (const TFieldDefinition& field : Fields) pointers.push_back(&field);
  return pointers;
}

// A column that must exist and does not: the token-kind error at the column.
[[noreturn]] void MissingColumn(TExpressionVerifier& Verifier, const TCreateField& Item) {
  // The callers go on to use the iterator they searched for, which is end() here, so this must not
  // return.
  Verifier.ExpectedExpressionError(Item.ExpressionTokens(), "column name");
}

}  // namespace

// Edits a local list of the visible columns item by item and fills the query's field slots only
// once the last item is applied; the index slots follow, since index definitions are made against
// the finished columns.
void TDataQuery::PrepareAlterTable() {
  ClearDefinitions();
  PrepareResultDirectory();
  // With IF EXISTS a missing table ends the preparation here: the definitions stay empty, both
  // counts stay 0 and no cursor is opened.
  if (FOnlyIfExists &&
      !FResultDataDirectory->DataTableExists(FResultTable->TableName(), false, false)) {
    return;
  }
  TDataCursor& cursor = *FResultTable;
  // The modes are set before OpenCursor. Unlike CREATE INDEX, which reads the definitions through
  // a shared opening, this asks for the table exclusively.
  cursor.SetExclusive(true);
  cursor.SetSystemOpen(true);
  cursor.SetTemporary(false);
  cursor.SetResultSet(false);
  cursor.OpenCursor(false);
  TStatementCursorCloser closer(&cursor);
  TExpressionVerifier& verifier = FQueryStatement->ExpressionVerifier();

  // Values the statement gave change the table; the others are the table's own.
  if (FEncryptedSet) {
    // Giving a value counts as a change even when it equals the table's own; nothing is compared.
    FStructureAltered = true;
  } else {
    // The encryption flag and the password are taken over together, so a table whose encryption
    // the statement leaves alone keeps both.
    FEncrypted = cursor.Encrypted();
    FEncryptionPassword = cursor.Password();
  }
  if (FLocaleIDSet) {
    FStructureAltered = true;
  } else {
    FLocaleID = cursor.LocaleID();
  }
  if (FIndexPageSizeSet) {
    FStructureAltered = true;
  } else {
    FIndexPageSize = cursor.IndexPageSize();
  }
  if (FBlobBlockSizeSet) {
    FStructureAltered = true;
  } else {
    FBlobBlockSize = cursor.BlobBlockSize();
  }
  if (FDescriptionSet) {
    FStructureAltered = true;
  } else {
    FDescription = cursor.Description();
  }
  if (FUserMajorVersionSet) {
    FStructureAltered = true;
  } else {
    FUserMajorVersion = cursor.UserMajorVersion();
  }
  if (FUserMinorVersionSet) {
    FStructureAltered = true;
  } else {
    FUserMinorVersion = cursor.UserMinorVersion();
  }
  if (FStopWordsSet || FSpaceCharsSet || FIncludeCharsSet) FStructureAltered = true;

  // The visible fields in order. New columns are numbered past every field the table has,
  // hidden ones included, one number per ADD: AlterTable matches fields by number, so a
  // shared or reused number would carry another column's values into the new one.
  TFieldList fields;
  uint16_t highest = 0;
  for (uint16_t position = 1; position <= cursor.PhysicalFieldCount(); ++position) {
    const TFieldDefinition* field = cursor.GetPhysicalFieldDefinitionByPos(position);
    if (field == nullptr) continue;
    // Must come before the hidden fields are skipped. With visible fields 1 and 2 and a hidden
    // field 5, the first added column gets 6, not 3.
    highest = std::max(highest, field->FieldNum);
    if (field->Hidden) continue;
    fields.push_back(*field);
    // The expression trees stay the open table's.
    fields.back().ExpressionTokens = nullptr;
  }

  // Each item searches the list as the earlier items left it: after a rename from A to B, a later
  // item finds the column as B only. The search is repeated per item because inserting and erasing
  // invalidate iterators.
  for (const auto& owned : FCreateFields) {
    const TCreateField& item = *owned;
    const auto existing = FindField(fields, item.FieldName());
    if (item.AddField()) {
      if (existing != fields.end()) {
        // A skipped item leaves FStructureAltered as it was, so a statement whose items are all
        // skipped does not count as a change through them.
        if (item.OnlyIfNotExists()) continue;
        verifier.GeneralError(item.ExpressionTokens()->Line(), item.ExpressionTokens()->Column(),
                              "Duplicate " + item.FieldName() + " column not allowed");
      }
      // Only visible columns count here, less those dropped by earlier items, so a DROP ahead of
      // an ADD makes room for it.
      if (fields.size() >= MAX_QUERY_FIELDS) {
        RaiseEngineError(ZELTIM_FLDLIMIT, {.TableName = LimitTableName()});
      }
      ++highest;
      TFieldDefinition field = MakeFieldDefinition(item, highest);
      // Positions count from 1, and 0 means none was given. With four columns, position 2 inserts
      // at index 1 and position 5 at the end; a position of 6 or more is appended below.
      if (item.AtPos() > 0 && item.AtPos() <= fields.size() + 1) {
        fields.insert(fields.begin() + (item.AtPos() - 1), std::move(field));
      } else {
        fields.push_back(std::move(field));
      }
      FStructureAltered = true;
    } else if (item.RedefineField()) {
      if (existing == fields.end()) {
        if (item.OnlyIfExists()) continue;
        MissingColumn(verifier, item);
      }
      auto at = existing;
      if (item.AtPos() > 0) {
        TFieldDefinition moved = std::move(*existing);
        fields.erase(existing);
        // The limit is the size after the erase. Of five columns, one moved to position 4 lands at
        // index 3 and becomes the fourth; position 9 gives min(8, 4), the last place.
        const size_t target = std::min<size_t>(item.AtPos() - 1, fields.size());
        at = fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(target), std::move(moved));
        FStructureAltered = true;
      }
      TFieldDefinition& field = *at;
      // A type of 0 means the item gave none, so a column can be renamed or moved while keeping
      // its type, length and decimals.
      if (item.DataType() != 0) {
        field.DataType = item.DataType();
        field.SubType = item.SubType();
        field.Length = item.Length();
        field.Decimals = item.Decimals();
        FStructureAltered = true;
      }
      if (!item.NewFieldName().empty()) {
        // Only the name changes; FieldNum stays, and by it the renamed column keeps its values.
        field.FieldName = item.NewFieldName().substr(0, FIELD_NAME_CAPACITY);
        FStructureAltered = true;
      }
      // A full definition is built from the item, but only the attributes the item set are copied
      // from it; the others keep the table's values.
      const TFieldDefinition given = MakeFieldDefinition(item, field.FieldNum);
      if (item.DescriptionSet()) field.Description = given.Description;
      if (item.RequiredSet()) field.Required = given.Required;
      if (item.CharCaseSet()) field.CharCase = given.CharCase;
      if (item.DefaultValueSet()) field.Default = given.Default;
      if (item.MinimumValueSet()) field.Minimum = given.Minimum;
      if (item.MaximumValueSet()) field.Maximum = given.Maximum;
      if (item.CompressionSet()) field.Compression = given.Compression;
      if (item.DescriptionSet() || item.RequiredSet() || item.CharCaseSet() ||
          item.DefaultValueSet() || item.MinimumValueSet() || item.MaximumValueSet() ||
          item.CompressionSet()) {
        FStructureAltered = true;
      }
    } else if (item.DropField()) {
      if (existing == fields.end()) {
        if (item.OnlyIfExists()) continue;
        MissingColumn(verifier, item);
      }
      // The dropped number is not given out again, so dropping a column and adding one of the same
      // name starts a new column without the old values.
      fields.erase(existing);
      FStructureAltered = true;
    }
  }
  SetFieldCount(static_cast<int32_t>(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    // Copied, not moved: the index definitions below still read the columns from the local list.
    SetFieldDefinition(static_cast<int32_t>(i), std::make_unique<TFieldDefinition>(fields[i]));
  }

  // The table's indexes, then the primary-key changes in order.
  const uint8_t indexCount = cursor.IndexCount();
  SetIndexCount(indexCount);
  // Slot 0 is the primary index and is not part of the count, hence <=: a count of 3 copies slots
  // 0 to 3.
  for (uint8_t slot = 0; slot <= indexCount; ++slot) {
    if (const TIndexDefinition* index = cursor.GetIndexDefinition(slot)) {
      SetIndexDefinition(slot, std::make_unique<TIndexDefinition>(*index));
    }
  }
  const std::vector<const TFieldDefinition*> pointers = FieldPointers(fields);
  // Read from the table as opened: an automatic primary index does not stand in the way of ADD.
  const bool ownPrimary = !cursor.AutoPrimaryIndex();
  bool primaryDropped = false;
  for (const auto& item : FCreateIndexes) {
    FStructureAltered = true;
    if (item->DropIndex()) {
      // Dropping puts the automatic primary index in slot 0 instead of emptying it, and lets a
      // later ADD in the same statement pass.
      SetIndexDefinition(0, std::make_unique<TIndexDefinition>(MakeAutoPrimaryIndex()));
      primaryDropped = true;
      continue;
    }
    if (item->AddIndex() && ownPrimary && !primaryDropped) {
      verifier.GeneralError(item->Line(), item->Column(),
                            "Cannot REDEFINE an existing primary index using the ADD keyword");
    }
    // Reached by a permitted ADD and by a redefinition; both overwrite slot 0. The altered columns
    // are passed, so a key can name a column added by this statement.
    SetIndexDefinition(0, std::make_unique<TIndexDefinition>(
                              MakeIndexDefinition(*this, verifier, *item, pointers)));
  }

  if (FCreateTextIndex != nullptr) {
    SetIndexDefinition(TEXT_INDEX_SLOT, std::make_unique<TIndexDefinition>(MakeTextIndexDefinition(
                                            *this, verifier, *FCreateTextIndex, pointers)));
    FStructureAltered = true;
  } else if (const TIndexDefinition* text = cursor.GetIndexDefinition(TEXT_INDEX_SLOT)) {
    // Without a new text index the table's own is carried over, which is not a change.
    SetIndexDefinition(TEXT_INDEX_SLOT, std::make_unique<TIndexDefinition>(*text));
  }
  // The table's definitions are read up to this point; the slots hold copies of them, so they
  // outlast the closing.
  closer.Close();
}

}  // namespace zeltim
