// Restructuring a table: the guards, the new definitions checked and completed, the table's
// values filled in where the caller left them to it, and the choice between building a new
// table, rebuilding indexes and rewriting the definitions in place, which is done here.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/alter_table_request.h"
#include "engine/cursor/maintenance/temp_location.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// Closes the cursor on every way out of the operation; a failure of the close does not hide
// the operation's own.
class TCursorCloser {
 public:
  explicit TCursorCloser(TDataCursor& Cursor) : FCursor(Cursor) {}
  ~TCursorCloser() {
    // An exception leaving a destructor ends the program, so a failing close has to be swallowed
    // here.
    try {
      FCursor.CloseCursor(false);
    } catch (...) {
    }
  }
  // A copy would close the same cursor a second time.
  TCursorCloser(const TCursorCloser&) = delete;
  TCursorCloser& operator=(const TCursorCloser&) = delete;

 private:
  TDataCursor& FCursor;
};

// Whether two stop-word lists hold the same words under the locale of the first.
bool SameStopWords(const TLocaleStringList& New, const TLocaleStringList& Current) {
  // The current words are added again under the new locale, so that Find compares both lists by
  // one set of rules.
  TLocaleStringList current;
  current.SetLocaleID(New.GetLocaleID());
  for (int32_t i = 0; i < Current.Count(); ++i) current.Add(Current.Strings(i));
  // The loop below looks only for the new words, so without this test a word dropped from the list
  // would go unnoticed.
  if (current.Count() != New.Count()) return false;
  for (int32_t i = 0; i < New.Count(); ++i) {
    int32_t index = 0;
    if (!current.Find(New.Strings(i), index)) return false;
  }
  return true;
}

}  // namespace

// The cursor must come in closed: the method opens it itself and closes it on every way out.
// Definitions are verified before the open, and whatever is taken over from the table is read
// after it. The tests then run from the costliest change to the cheapest, and the first that
// applies decides which method does the work.
void TDataCursor::AlterTable(int32_t NewLocaleID, uint16_t NewUserMajorVersion,
                             uint16_t NewUserMinorVersion, bool NewEncrypted,
                             const std::string& NewPassword, const std::string& NewDescription,
                             int32_t NewIndexPageSize, int32_t NewBlobBlockSize,
                             int32_t NewLastAutoIncValue,
                             const std::vector<std::string>* TextStopWords,
                             const TCharSet& TextSpaceChars, const TCharSet& TextIncludeChars,
                             bool SuppressBackups, bool /*SendProgress*/, bool /*SendDataLost*/,
                             uint16_t NewFieldCount, std::span<TFieldDefinition> FieldDefinitions,
                             uint8_t NewIndexCount, TIndexDefinitionArray& IndexDefinitions) {
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  // The count is cut to the length of the span, because taking more elements than it has would be
  // undefined.
  TAlterRequest request(
      FieldDefinitions.first(std::min<size_t>(NewFieldCount, FieldDefinitions.size())),
      IndexDefinitions);
  request.LocaleID = NewLocaleID;
  request.UserMajorVersion = NewUserMajorVersion;
  request.UserMinorVersion = NewUserMinorVersion;
  request.Encrypted = NewEncrypted;
  request.Password = NewPassword;
  request.Description = NewDescription;
  // Both sizes are rounded before they are verified and compared, so a size that rounds to the
  // table's own does not count as a change.
  request.IndexPageSize = RoundedUpToEight(NewIndexPageSize);
  request.BlobBlockSize = RoundedUpToEight(NewBlobBlockSize);
  request.SuppressBackups = SuppressBackups;
  request.IndexCount = NewIndexCount;
  VerifyTableDefinition(NewLocaleID, NewEncrypted, NewPassword, request.IndexPageSize,
                        request.BlobBlockSize, NewLastAutoIncValue, request.Fields, NewIndexCount,
                        IndexDefinitions, false);

  OpenCursor(false);
  // Made after the open, so a failed open is not followed by a close. The temporary location is
  // made later still and is therefore destroyed before the cursor closes.
  TCursorCloser closer(*this);
  SetIndexPos(PHYSICAL_INDEX_POS);
  TTempLocation temp(*this);
  request.TempDirectory = &temp.Directory();

  // -1 keeps the table's last value, which can be read only now that the cursor is open.
  request.LastAutoIncValue = NewLastAutoIncValue == -1 ? LastAutoIncID() : NewLastAutoIncValue;
  request.StopWords.SetLocaleID(NewLocaleID);
  // Null keeps the table's words, while an empty list is taken as given and leaves no stop words.
  if (TextStopWords != nullptr) {
    for (const std::string& word : *TextStopWords) request.StopWords.Add(word);
  } else {
    const TLocaleStringList& current = this->TextStopWords();
    for (int32_t i = 0; i < current.Count(); ++i) request.StopWords.Add(current.Strings(i));
  }
  // Here an empty set means the table's own characters, unlike an empty list of stop words.
  request.SpaceChars = TextSpaceChars.any() ? TextSpaceChars : this->TextSpaceChars();
  request.IncludeChars = TextIncludeChars.any() ? TextIncludeChars : this->TextIncludeChars();

  // Each of these differences calls for a new table. The description, the user version and the
  // last AUTOINC value are left out on purpose of the test: a change in them alone ends in
  // RewriteDefinitions.
  bool restructure = NewEncrypted != Encrypted() || NewPassword != Password() ||
                     request.IndexPageSize != IndexPageSize() ||
                     request.BlobBlockSize != BlobBlockSize() || NewLocaleID != LocaleID() ||
                     PhysicalFieldCount() != request.Fields.size();
  // Positions count from 1 and request.Fields from 0. The loop does not run when a difference is
  // already known, so fields are not paired by position after the field count has changed.
  for (uint16_t position = 1; !restructure && position <= FFieldCount; ++position) {
    restructure = FieldDefinitionChanged(*GetPhysicalFieldDefinitionByPos(position),
                                         request.Fields[position - 1]);
  }
  if (restructure) {
    RestructureTable(request);
    return;
  }

  request.TextParamsChanged = !SameStopWords(request.StopWords, this->TextStopWords()) ||
                              request.SpaceChars != this->TextSpaceChars() ||
                              request.IncludeChars != this->TextIncludeChars();
  const uint8_t count = FDataTable->IndexCount();
  bool anyChanged = false;
  // This covers the slots the table has now. Slots the request adds need no flag here, because
  // RebuildChangedIndexes marks them itself.
  for (uint8_t slot = PRIMARY_INDEX_POS; slot <= count; ++slot) {
    request.IndexChanged[slot] = IndexDefinitionChanged(*FDataTable->GetIndexDefinition(slot),
                                                        IndexDefinitions[slot], request.Fields);
    anyChanged = anyChanged || request.IndexChanged[slot];
  }
  // The full-text slot is compared by itself, as the loop stops at the last secondary index.
  request.IndexChanged[TEXT_INDEX_POS] =
      IndexDefinitionChanged(*FDataTable->GetIndexDefinition(TEXT_INDEX_POS),
                             IndexDefinitions[TEXT_INDEX_POS], request.Fields);
  anyChanged = anyChanged || request.IndexChanged[TEXT_INDEX_POS];
  // The count needs its own test: dropping the last index can leave every other definition as it
  // was.
  if (NewIndexCount != count || request.TextParamsChanged || anyChanged) {
    RebuildChangedIndexes(request);
  } else {
    RewriteDefinitions(request);
  }
}

// Also the last step of RebuildChangedIndexes, after the rebuilt index is written. It pairs fields
// by position, so the field count and order must be those of the table.
void TDataCursor::RewriteDefinitions(const TAlterRequest& Request) {
  for (size_t i = 0; i < Request.Fields.size(); ++i) {
    UpdatePhysicalFieldDefinitionByPos(static_cast<uint16_t>(i + 1), Request.Fields[i]);
  }
  for (uint8_t slot = PRIMARY_INDEX_POS; slot <= Request.IndexCount; ++slot) {
    UpdateIndexDefinition(slot, Request.Indexes[slot]);
  }
  // On both ways here the locale, encryption, password, page size and block size already equal the
  // table's, since a difference would have gone to RestructureTable. What can really change is the
  // user version, the last AUTOINC value and the description.
  UpdateDataHeader(Request.LocaleID, Request.UserMajorVersion, Request.UserMinorVersion,
                   Request.LastAutoIncValue, Request.BlobBlockSize, Request.IndexPageSize,
                   Request.Description, Request.Password, Request.Encrypted);
  // Flushed last, so that one flush covers the fields, the indexes and the header.
  FlushBuffers(true, false, true, true, false);
}

}  // namespace zeltim
