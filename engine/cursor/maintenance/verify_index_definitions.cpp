// The check of a set of index definitions against the fields: the primary slot (or the
// automatic index on the record ID), the secondary slots in order, then the full-text slot;
// each slot's key fields are walked as the index file's own header check walks them, so
// that whatever passes here also passes there when the table is opened.
#include <algorithm>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/definition_names.h"
#include "engine/cursor/maintenance/index_key_checks.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_key_fields.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/index/index_table_layout.h"

namespace zeltim {

namespace {

// Every page holds at least this many keys.
constexpr int32_t MIN_KEYS_PER_PAGE = 3;
inline constexpr const char* PRIMARY_INDEX_ERROR_NAME = "Primary";

// The definitions being checked in the form the key-field walk reads a table's fields.
class TDefinitionLayout final : public TIndexTableLayout {
 public:
  TDefinitionLayout(std::span<const TFieldDefinition> Fields, int32_t PageSize)
      : FFields(Fields), FPageSize(PageSize) {}
  int32_t IndexPageSize() const override { return FPageSize; }
  uint16_t FieldCount() const override {
    return static_cast<uint16_t>(std::min<size_t>(FFields.size(), MAX_FIELD_COUNT));
  }
  const TFieldDefinition* GetFieldDefinitionByPos(uint16_t FieldIndex) const override {
    if (FieldIndex < 1 || FieldIndex > FieldCount()) return nullptr;
    return &FFields[FieldIndex - 1];
  }

 private:
  std::span<const TFieldDefinition> FFields;
  int32_t FPageSize;
};

// Index errors name the table by its own name, not by an error name set on the cursor.
[[noreturn]] void RaiseIndexError(const TDataCursor& Cursor, uint16_t Code,
                                  const std::string& IndexName, const std::string& FieldName = {}) {
  GetDataEngine()->RaiseError(Code, {.DatabaseName = Cursor.ProperDataDirectoryName(),
                                     .TableName = Cursor.TableName(),
                                     .FieldName = FieldName,
                                     .IndexName = IndexName});
}

}  // namespace

TKeyFieldWalk CheckIndexKeyFields(const TDataCursor& Cursor, const TIndexTableLayout& Layout,
                                  const TIndexDefinition& Definition, const std::string& Name,
                                  bool TextIndex) {
  TKeyFieldWalk walk = WalkKeyFields(Definition, Layout, TextIndex);
  if (walk.Findings.empty()) return walk;
  const TKeyFieldFinding& finding = walk.Findings.front();
  const bool known =
      finding.Field != nullptr && FindFieldByNumber(Layout, finding.FieldNum) == finding.Field;
  if (finding.Fault == TKeyFieldFault::Gap || !known) {
    RaiseIndexError(Cursor, ZELTIM_INVALIDIDXDESC, Name, std::to_string(finding.FieldNum));
  }
  RaiseIndexError(Cursor, ZELTIM_SEARCHCOLREQD, Name, finding.Field->FieldName);
}

void CheckIndexKey(const TDataCursor& Cursor, const TIndexTableLayout& Layout,
                   TIndexDefinition& Definition, const std::string& Name) {
  // The index pages of no other compression can be read back.
  if (Definition.KeyCompressionType > KEY_COMPRESSION_BOTH) {
    RaiseIndexError(Cursor, ZELTIM_INDEXLIMIT, Name);
  }
  const TKeyFieldWalk walk = CheckIndexKeyFields(Cursor, Layout, Definition, Name, false);
  const int32_t pageRoom = (Layout.IndexPageSize() - PAGE_HEADER_SIZE) / MIN_KEYS_PER_PAGE;
  // Summed in 32 bits: 128 fields of 513 bytes must not wrap around to a small key.
  int32_t keySize = walk.KeySize;
  if (keySize == 0 || keySize > MAX_KEY_SIZE || keySize > pageRoom) {
    RaiseIndexError(Cursor, ZELTIM_INVALIDKEY, Name);
  }
  if (!Definition.KeyUnique) keySize += KEY_RECORD_ID_SIZE;
  Definition.KeyFieldCount = static_cast<uint8_t>(walk.FieldCount);
  Definition.KeySize = static_cast<uint16_t>(keySize);
}

void TDataCursor::VerifyIndexDefinitions(int32_t IndexPageSize,
                                         std::span<TFieldDefinition> FieldDefinitions,
                                         uint8_t IndexCount,
                                         TIndexDefinitionArray& IndexDefinitions) {
  const TDefinitionLayout layout(FieldDefinitions, IndexPageSize);

  const uint8_t lastSlot = std::min<uint8_t>(IndexCount, MAX_SECONDARY_INDEXES);
  for (uint8_t slot = PRIMARY_INDEX_POS; slot <= lastSlot; ++slot) {
    TIndexDefinition& definition = IndexDefinitions[slot];
    if (slot == PRIMARY_INDEX_POS) {
      definition.IndexName.clear();
      definition.KeyUnique = true;
      if (definition.KeyFields[0] == 0) definition = MakeAutoPrimaryIndex();
    } else {
      definition.IndexName = DefinitionName(definition.IndexName, INDEX_NAME_CAPACITY);
      if (!IsValidDefinitionName(definition.IndexName)) {
        RaiseIndexError(*this, ZELTIM_INVALIDINDEXNAME, definition.IndexName);
      }
      for (uint8_t other = 1; other <= lastSlot; ++other) {
        if (other != slot && SameDefinitionName(DefinitionName(IndexDefinitions[other].IndexName,
                                                               INDEX_NAME_CAPACITY),
                                                definition.IndexName)) {
          RaiseIndexError(*this, ZELTIM_INDEXEXISTS, definition.IndexName);
        }
      }
    }
    const std::string name =
        slot == PRIMARY_INDEX_POS ? PRIMARY_INDEX_ERROR_NAME : definition.IndexName;
    CheckIndexKey(*this, layout, definition, name);
  }

  TIndexDefinition& text = IndexDefinitions[TEXT_INDEX_POS];
  text.IndexName = TEXT_INDEX_NAME;
  text.KeySize = TEXT_INDEX_KEY_SIZE;
  text.KeyCompressionType = KEY_COMPRESSION_BOTH;
  text.NoKeyStatistics = true;
  const TKeyFieldWalk walk = CheckIndexKeyFields(*this, layout, text, text.IndexName, true);
  text.KeyFieldCount = static_cast<uint8_t>(walk.FieldCount);
}

}  // namespace zeltim
