// Creating a table through a cursor: the guards, the sizes rounded, the definitions checked
// and completed, the files made by the directory (only when the table does not exist, unless
// it is to be replaced), and the full-text parameters the table starts with.
#include <cstdint>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// Rounded up to a multiple of 8. A size within 7 of the largest integer stays the largest
// integer rather than wrap around to a negative one; the range checks refuse it either way.
int32_t RoundedToEight(int32_t Size) {
  if (Size > INT32_MAX - 7) return INT32_MAX;
  return static_cast<int32_t>(static_cast<uint32_t>(Size + 7) & ~uint32_t{7});
}

}  // namespace

void TDataCursor::CreateTable(int32_t NewLocaleID, uint16_t NewUserMajorVersion,
                              uint16_t NewUserMinorVersion, bool NewEncrypted,
                              const std::string& NewPassword, const std::string& NewDescription,
                              int32_t NewIndexPageSize, int32_t NewBlobBlockSize,
                              int32_t NewLastAutoIncValue,
                              const std::vector<std::string>* TextStopWords,
                              const TCharSet& TextSpaceChars, const TCharSet& TextIncludeChars,
                              bool OverwriteExisting, std::span<TFieldDefinition> FieldDefinitions,
                              uint8_t NewIndexCount, TIndexDefinitionArray& IndexDefinitions,
                              bool LeaveOpen) {
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  const int32_t indexPageSize = RoundedToEight(NewIndexPageSize);
  const int32_t blobBlockSize = RoundedToEight(NewBlobBlockSize);
  VerifyTableDefinition(NewLocaleID, NewEncrypted, NewPassword, indexPageSize, blobBlockSize,
                        NewLastAutoIncValue, FieldDefinitions, NewIndexCount, IndexDefinitions,
                        false);
  // The early answer for a table that is there; the creation itself makes the data file only
  // when it is absent, so a table made by another process in between is not replaced either.
  if (!OverwriteExisting && FDataDirectory->DataTableExists(FTableName, false, FTemporary)) {
    RaiseCursorError(ZELTIM_TABLEEXISTS);
  }

  TIndexDefinitionSlots slots{};
  slots[PRIMARY_INDEX_POS] = &IndexDefinitions[PRIMARY_INDEX_POS];
  for (uint8_t slot = 1; slot <= NewIndexCount; ++slot) slots[slot] = &IndexDefinitions[slot];
  slots[TEXT_INDEX_POS] = &IndexDefinitions[TEXT_INDEX_POS];
  // A temporary table the cursor keeps open goes when it is closed; one closed at once stays
  // for the open that follows, which marks it to go then.
  TDataTable* table = FDataDirectory->CreateDataTable(
      FTableName, NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted, NewPassword,
      NewDescription, indexPageSize, blobBlockSize, NewLastAutoIncValue, FieldDefinitions,
      NewIndexCount, slots, FTemporary, LeaveOpen, FResultSet, OverwriteExisting);
  SetDataTable(table);
  // From here the cursor holds the table: any failure closes the cursor, which hands the
  // table back, and passes on.
  OpenCursor(true);
  try {
    TLocaleStringList stopWords;
    stopWords.SetLocaleID(NewLocaleID);
    TCharSet spaceChars;
    TCharSet includeChars;
    GetDataEngine()->GetDefaultTextIndexParams(stopWords, spaceChars, includeChars);
    if (TextStopWords != nullptr) {
      stopWords.Clear();
      for (const std::string& word : *TextStopWords) stopWords.Add(word);
    }
    if (TextSpaceChars.any()) spaceChars = TextSpaceChars;
    if (TextIncludeChars.any()) includeChars = TextIncludeChars;
    AssignTextIndexParams(stopWords, spaceChars, includeChars);
    if (!LeaveOpen) CloseCursor(false);
  } catch (...) {
    try {
      CloseCursor(false);
    } catch (...) {
      // The creation's own failure is the one to report.
    }
    throw;
  }
}

}  // namespace zeltim
