#include "engine/sql/exec/definition_items.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/query/data_query.h"
#include "platform/rtl/text_compare.h"

namespace zeltim {

namespace {

std::string Cut(const std::string& Text, size_t Capacity) {
  return Text.size() > Capacity ? Text.substr(0, Capacity) : Text;
}

// Resolves each of Item's columns into Definition through the query's checked key store.
void ResolveKeyFields(const TDataQuery& Query, TExpressionVerifier& Verifier,
                      const TCreateIndex& Item, const std::vector<const TFieldDefinition*>& Fields,
                      TIndexDefinition& Definition) {
  int32_t position = 0;
  for (const auto& column : Item.FieldsList()) {
    const uint16_t fieldNum = FindKeyFieldNum(column->FieldName(), Fields);
    if (fieldNum == 0) {
      if (column->ExpressionTokens() != nullptr) {
        Verifier.ExpectedExpressionError(column->ExpressionTokens(), "column name");
      }
      // A column option's index names its own column; without a token the item's position
      // stands for the column.
      Verifier.GeneralError(Item.Line(), Item.Column(),
                            "Expected column name but instead found " + column->FieldName());
    }
    Query.SetIndexKeyField(Definition, position, fieldNum, column->Descending());
    if (column->Descending()) Definition.KeyDescending = true;
    ++position;
  }
}

}  // namespace

TFieldDefinition MakeFieldDefinition(const TCreateField& Item, uint16_t FieldNum) {
  TFieldDefinition field;
  field.FieldNum = FieldNum;
  field.FieldName = Cut(Item.FieldName(), FIELD_NAME_CAPACITY);
  field.Description = Cut(Item.Description(), FIELD_TEXT_CAPACITY);
  field.DataType = Item.DataType();
  field.SubType = Item.SubType();
  field.Length = Item.Length();
  field.Decimals = Item.Decimals();
  field.Required = Item.Required();
  field.CharCase = Item.CharCase();
  field.Compression = Item.Compression();
  field.Default = Cut(Item.DefaultValue(), FIELD_TEXT_CAPACITY);
  field.Minimum = Cut(Item.MinimumValue(), FIELD_TEXT_CAPACITY);
  field.Maximum = Cut(Item.MaximumValue(), FIELD_TEXT_CAPACITY);
  field.ExpressionField = false;
  return field;
}

uint16_t FindKeyFieldNum(const std::string& Name,
                         const std::vector<const TFieldDefinition*>& Fields) {
  // Field names are kept cut to their capacity, so the name they are matched with is too.
  const std::string name = Cut(Name, FIELD_NAME_CAPACITY);
  for (const TFieldDefinition* field : Fields) {
    if (zplat::SameText(field->FieldName, name)) return field->FieldNum;
  }
  if (zplat::SameText(name, RECORD_ID_FIELD_NAME)) return RECORD_ID_FIELD_NUM;
  if (zplat::SameText(name, RECORD_HASH_FIELD_NAME)) return RECORD_HASH_FIELD_NUM;
  return 0;
}

TIndexDefinition MakeIndexDefinition(const TDataQuery& Query, TExpressionVerifier& Verifier,
                                     const TCreateIndex& Item,
                                     const std::vector<const TFieldDefinition*>& Fields) {
  TIndexDefinition index;
  index.IndexName = Cut(Item.IndexName(), FIELD_NAME_CAPACITY);
  index.KeyUnique = Item.Unique();
  index.KeyCaseInsensitive = Item.CaseInsensitive();
  index.KeyCompressionType = Item.CompressionLevel();
  index.NoKeyStatistics = Item.NoKeyStats();
  ResolveKeyFields(Query, Verifier, Item, Fields, index);
  index.KeyFieldCount = static_cast<uint8_t>(Item.FieldsList().size());
  return index;
}

TIndexDefinition MakeTextIndexDefinition(const TDataQuery& Query, TExpressionVerifier& Verifier,
                                         const TCreateIndex& Item,
                                         const std::vector<const TFieldDefinition*>& Fields) {
  TIndexDefinition index;
  index.IndexName = TEXT_INDEX_NAME;
  index.KeyUnique = false;
  index.KeyCaseInsensitive = false;
  index.KeyCompressionType = KEY_COMPRESSION_BOTH;
  index.NoKeyStatistics = true;
  ResolveKeyFields(Query, Verifier, Item, Fields, index);
  // Full-text keys run in one direction.
  index.KeyDescending = false;
  index.KeyDescendingFields.fill(false);
  index.KeyFieldCount = static_cast<uint8_t>(Item.FieldsList().size());
  return index;
}

TStatementCursorCloser::~TStatementCursorCloser() {
  try {
    if (FCursor != nullptr) FCursor->CloseCursor(false);
  } catch (...) {
  }
}

void TStatementCursorCloser::Close() {
  TDataCursor* cursor = FCursor;
  FCursor = nullptr;
  if (cursor != nullptr) cursor->CloseCursor(false);
}

}  // namespace zeltim
