// The check of a whole definition set before a table is created or restructured: the table
// parameters in their fixed order, then the fields and the indexes.
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/data_header.h"
#include "engine/storage/values/date_part_text.h"

namespace zeltim {

namespace {

constexpr size_t MAX_PASSWORD_LENGTH = 128;

}  // namespace

// Parameters are checked before fields and fields before indexes, so which error is reported for a
// set with several faults depends on this order. The field and index definitions are also
// completed in place.
void TDataCursor::VerifyTableDefinition(int32_t NewLocaleID, bool NewEncrypted,
                                        const std::string& NewPassword, int32_t NewIndexPageSize,
                                        int32_t NewBlobBlockSize, int32_t /*NewLastAutoIncValue*/,
                                        std::span<TFieldDefinition> FieldDefinitions,
                                        uint8_t NewIndexCount,
                                        TIndexDefinitionArray& IndexDefinitions,
                                        bool AllowExpressionFields) {
  if (NewEncrypted) {
    // The length is taken after trimming, so a password of nothing but blanks counts as 0 and is
    // refused.
    const size_t length = TrimText(NewPassword).size();
    if (length == 0 || length > MAX_PASSWORD_LENGTH) RaiseCursorError(ZELTIM_INVALIDPASSWORD);
  }
  // Locale 0 is accepted without asking the engine.
  if (NewLocaleID != 0 && !GetDataEngine()->IsValidLocale(NewLocaleID)) {
    RaiseCursorError(ZELTIM_CANNOTLOADLDDRV);
  }
  // The layout used for the index check caps its field count at the same maximum, so a larger set
  // would lose its last fields there without an error.
  if (FieldDefinitions.empty() || FieldDefinitions.size() > MAX_FIELD_COUNT) {
    RaiseCursorError(ZELTIM_FLDLIMIT);
  }
  if (NewIndexPageSize < MIN_INDEX_PAGE_SIZE || NewIndexPageSize > MAX_INDEX_PAGE_SIZE) {
    RaiseCursorError(ZELTIM_INDEXLIMIT);
  }
  // VerifyIndexDefinitions merely clamps the count to this maximum; without the refusal here the
  // surplus definitions would go unchecked.
  if (NewIndexCount > MAX_SECONDARY_INDEXES) RaiseCursorError(ZELTIM_INDEXLIMIT);
  if (NewBlobBlockSize < MIN_BLOB_BLOCK_SIZE || NewBlobBlockSize > MAX_BLOB_BLOCK_SIZE) {
    RaiseCursorError(ZELTIM_BLOBLIMIT);
  }
  // This must come first: it trims names and fills in sizes and offsets, and the index check then
  // walks these same definitions.
  VerifyFieldDefinitions(true, FieldDefinitions, AllowExpressionFields);
  VerifyIndexDefinitions(NewIndexPageSize, FieldDefinitions, NewIndexCount, IndexDefinitions);
}

}  // namespace zeltim
