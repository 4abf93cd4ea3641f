// Making and freeing a cursor's cached-updates copy: a private session, its in-memory
// directory and a temporary table that has the cursor's non-hidden fields, the indexes those
// fields key, the full-text index and the table's parameters.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_header.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

namespace {

// The copy's fields are numbered 1 on in their order; the key fields of the indexes follow.
using TFieldNumberMap = std::map<uint16_t, uint16_t>;

// The key fields of Index in the copy's numbers; false when one of them is not in the copy.
bool RenumberKeyFields(TIndexDefinition& Index, const TFieldNumberMap& Numbers) {
  for (uint16_t& field : Index.KeyFields) {
    if (field == 0) break;
    if (field == RECORD_ID_FIELD_NUM || field == RECORD_HASH_FIELD_NUM) continue;
    const auto found = Numbers.find(field);
    if (found == Numbers.end()) return false;
    field = found->second;
  }
  return true;
}

// The full-text index keeps those of its fields the copy has.
void KeepPresentTextFields(TIndexDefinition& Index, const TFieldNumberMap& Numbers) {
  std::vector<uint16_t> kept;
  for (const uint16_t field : Index.KeyFields) {
    if (field == 0) break;
    const auto found = Numbers.find(field);
    if (found != Numbers.end()) kept.push_back(found->second);
  }
  Index.KeyFields.fill(0);
  std::copy(kept.begin(), kept.end(), Index.KeyFields.begin());
  Index.KeyFieldCount = static_cast<uint8_t>(kept.size());
}

}  // namespace

TDataCursor* TDataCursor::GetCachedUpdatesCursor() {
  if (!FIsOpen) RaiseCursorError(ZELTIM_OSENOENT);
  if (FCacheDataCursor != nullptr) {
    PopulateCachedUpdates();
    return FCacheDataCursor;
  }
  try {
    CreateCachedUpdatesCopy();
    PopulateCachedUpdates();
  } catch (...) {
    FreeCachedUpdatesCopy();
    throw;
  }
  return FCacheDataCursor;
}

void TDataCursor::CreateCachedUpdatesCopy() {
  // Each step stores what it made at once, so that the caller's cleanup finds all of it.
  GetDataEngine()->StartDataSession(FCacheDataSession);
  FCacheDataDirectory =
      FCacheDataSession->OpenDataDirectory(MEMORY_DIRECTORY_NAME, "", false, false, true);
  FCacheDataCursor = new TDataCursor(FCacheDataDirectory);
  TDataCursor& copy = *FCacheDataCursor;
  copy.SetTableName(FCacheDataDirectory->GetTempDataTableName());
  copy.SetErrorTableName(FTableName);
  copy.SetCachedUpdates(true);
  copy.FCacheDataCopy = true;
  copy.SetTemporary(true);
  copy.SetExclusive(true);
  copy.SetSuppressTriggers(true);

  std::vector<TFieldDefinition> fields;
  TFieldNumberMap numbers;
  const uint16_t physicalCount = PhysicalFieldCount();
  for (uint16_t pos = 1; pos <= physicalCount; ++pos) {
    const TFieldDefinition* field = GetPhysicalFieldDefinitionByPos(pos);
    if (field == nullptr || field->Hidden) continue;
    fields.push_back(*field);
    fields.back().FieldNum = static_cast<uint16_t>(fields.size());
    numbers[field->FieldNum] = fields.back().FieldNum;
  }

  TIndexDefinitionArray indexes{};
  uint8_t secondaryCount = 0;
  const uint8_t count = IndexCount();
  for (uint8_t slot = 0; slot <= count; ++slot) {
    const TIndexDefinition* source = GetIndexDefinition(slot);
    if (source == nullptr || source->KeyFields[0] == 0) continue;
    // The automatic primary index is made by the creation itself.
    if (slot == PRIMARY_INDEX_POS && IsAutoPrimaryIndex(*source)) continue;
    TIndexDefinition index = *source;
    if (!RenumberKeyFields(index, numbers)) continue;
    if (slot == PRIMARY_INDEX_POS) {
      indexes[PRIMARY_INDEX_POS] = index;
    } else {
      indexes[++secondaryCount] = index;
    }
  }
  if (const TIndexDefinition* text = GetIndexDefinition(TEXT_INDEX_POS); text != nullptr) {
    indexes[TEXT_INDEX_POS] = *text;
    KeepPresentTextFields(indexes[TEXT_INDEX_POS], numbers);
  }

  const TLocaleStringList& stopWordList = TextStopWords();
  std::vector<std::string> stopWords;
  for (int32_t i = 0; i < stopWordList.Count(); ++i) stopWords.push_back(stopWordList.Strings(i));
  copy.CreateTable(LocaleID(), UserMajorVersion(), UserMinorVersion(), false, "", Description(),
                   IndexPageSize(), BlobBlockSize(), LastAutoIncID(), &stopWords, TextSpaceChars(),
                   TextIncludeChars(), false, fields, secondaryCount, indexes, true);

  // The copy shows its records in this cursor's order.
  if (IsPhysicalNavigation() || FIndexPos == TEXT_INDEX_POS) {
    copy.SetIndexPos(FIndexPos);
  } else {
    copy.SetIndexName(FIndexName);
  }

  // A result set over its source table shows the same mapped fields, their stored parts
  // moved to where the copy's table keeps them; computed fields follow the copy's record.
  if (FResultSet && FSourceTable) {
    std::vector<TFieldDefinition> mapping(FFieldDefinitions.begin(),
                                          FFieldDefinitions.begin() + FFieldCount);
    for (TFieldDefinition& visible : mapping) {
      if (visible.ExpressionField) continue;
      const TFieldDefinition* target = nullptr;
      for (uint16_t pos = 1; pos <= physicalCount && target == nullptr; ++pos) {
        const TFieldDefinition* stored = GetPhysicalFieldDefinitionByPos(pos);
        if (stored == nullptr || stored->Offset != visible.Offset) continue;
        const auto found = numbers.find(stored->FieldNum);
        if (found != numbers.end()) {
          target = copy.GetPhysicalFieldDefinitionByNumber(found->second);
        }
      }
      if (target == nullptr) RaiseCursorError(ZELTIM_OUTOFRANGE, visible.FieldName);
      visible.Offset = target->Offset;
      visible.FieldNum = target->FieldNum;
    }
    copy.SetFieldMapping(mapping);
  }
}

void TDataCursor::CloseCachedUpdates() {
  FreeCachedUpdatesCopy();
  FCacheErrorCallback = nullptr;
  FCacheErrorClientData = nullptr;
}

void TDataCursor::FreeCachedUpdatesCopy() noexcept {
  TDataSession* session = FCacheDataSession;
  TDataDirectory* directory = FCacheDataDirectory;
  TDataCursor* copy = FCacheDataCursor;
  FCacheDataSession = nullptr;
  FCacheDataDirectory = nullptr;
  FCacheDataCursor = nullptr;
  if (session == nullptr) return;
  // The engine frees its sessions, the newest first, when it goes: the private session may
  // be gone before this cursor closes, and with it the directory and the copy.
  const std::vector<TDataSession*>& sessions = GetDataEngine()->DataSessions();
  if (std::find(sessions.begin(), sessions.end(), session) == sessions.end()) return;
  if (copy != nullptr) {
    try {
      copy->CloseCursor(true);
    } catch (...) {
      // The copy is dropped whole; its table lives in memory only.
    }
    delete copy;
  }
  try {
    if (directory != nullptr) session->CloseDataDirectory(directory, false);
  } catch (...) {
    // The session that follows frees what the directory still holds.
  }
  GetDataEngine()->CloseDataSession(session);
}

}  // namespace zeltim
