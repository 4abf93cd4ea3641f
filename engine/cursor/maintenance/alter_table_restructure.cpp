// Restructuring by building a new table: every record converted into a new table in the
// temporary location, the losses reported through the data-lost callback, and the new files
// put in place of the old ones; a stop or a failure deletes the new table and leaves the old
// one as it was.
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/cursor/maintenance/alter_table_request.h"
#include "engine/cursor/maintenance/progress_steps.h"
#include "engine/cursor/maintenance/table_file_swap.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/cache/buffer_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/engine/report_callbacks.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_conversion.h"

namespace zeltim {

namespace {

// A password the new table needs, held by the session for the operation only when the
// session did not hold it already.
class TSessionPasswordHold {
 public:
  TSessionPasswordHold(TDataSession& Session, const std::string& Password)
      : FSession(Session),
        FPassword(Password),
        FAdded(!Password.empty() && !Session.CheckForPassword(Password)) {
    if (FAdded) FSession.AddPassword(FPassword);
  }
  ~TSessionPasswordHold() {
    try {
      if (FAdded) FSession.DeletePassword(FPassword);
    } catch (...) {
    }
  }
  TSessionPasswordHold(const TSessionPasswordHold&) = delete;
  TSessionPasswordHold& operator=(const TSessionPasswordHold&) = delete;

 private:
  TDataSession& FSession;
  std::string FPassword;
  bool FAdded;
};

// The files of the new table, deleted on every way out unless they were put in place.
class TNewTableFiles {
 public:
  TNewTableFiles(TDataDirectory& Directory, const std::string& TableName)
      : FInMemory(Directory.InMemory()) {
    const TDataEngine& engine = *GetDataEngine();
    const std::string base = Directory.Directory() + TableName;
    FNames = {base + engine.DataExtension(), base + engine.IndexExtension(),
              base + engine.BlobExtension()};
  }
  ~TNewTableFiles() {
    if (FKept) return;
    for (const std::string* name : {&FNames.Data, &FNames.Index, &FNames.Blob}) {
      if (GetDataEngine()->FileExists(*name, FInMemory, false)) {
        GetDataEngine()->DeleteFile(*name, FInMemory);
      }
    }
  }
  TNewTableFiles(const TNewTableFiles&) = delete;
  TNewTableFiles& operator=(const TNewTableFiles&) = delete;

  // The names of the files there are; a table without BLOB fields may have no BLOB file.
  TTableFileNames Existing() const {
    TTableFileNames names = FNames;
    if (!GetDataEngine()->FileExists(names.Blob, FInMemory, false)) names.Blob.clear();
    return names;
  }
  void Keep() { FKept = true; }

 private:
  TTableFileNames FNames;
  bool FInMemory;
  bool FKept = false;
};

// Drops the BLOB values a cursor opened for one record, however the record ends.
class TRecordBlobsRelease {
 public:
  explicit TRecordBlobsRelease(TDataCursor& Cursor) : FCursor(Cursor) {}
  ~TRecordBlobsRelease() {
    try {
      TBlobValues(FCursor).FreeAllBlobs(true);
    } catch (...) {
    }
  }
  TRecordBlobsRelease(const TRecordBlobsRelease&) = delete;
  TRecordBlobsRelease& operator=(const TRecordBlobsRelease&) = delete;

 private:
  TDataCursor& FCursor;
};

// A new table given up: its buffers are dropped unwritten (a write may be what failed), so
// that closing it cannot fail and its files can go.
void DiscardNewTable(TDataCursor& Target) {
  try {
    Target.FreeBuffers(false, false, false);
  } catch (...) {
  }
  try {
    Target.CloseCursor(false);
  } catch (...) {
  }
}

bool IsValidityError(uint16_t Code) {
  return Code == ZELTIM_MINVALERR || Code == ZELTIM_MAXVALERR || Code == ZELTIM_REQDERR;
}

}  // namespace

void TDataCursor::RestructureTable(TAlterRequest& Request) {
  TDataDirectory& tempDirectory = *Request.TempDirectory;
  TSessionPasswordHold password(*tempDirectory.DataSession(),
                                Request.Encrypted ? Request.Password : std::string{});
  // Declared before the cursor, so that the files go only once the cursor has closed them.
  std::optional<TNewTableFiles> newFiles;
  auto target = std::make_unique<TDataCursor>(&tempDirectory);
  target->SetTableName(tempDirectory.GetTempDataTableName());
  newFiles.emplace(tempDirectory, target->TableName());
  target->SetErrorTableName(FTableName);
  target->SetTemporary(false);
  target->SetExclusive(true);
  target->SetAlteringStructure(true);
  // The new table's fields are numbered by their positions from the start, and the keys
  // name them so; each old field finds the position of the definition that continues it.
  // (The number lookups of a table being altered would miss fields numbered past the count.)
  std::vector<TFieldDefinition> fields(Request.Fields.begin(), Request.Fields.end());
  TIndexDefinitionArray indexes = Request.Indexes;
  std::vector<uint16_t> newPosition(size_t{FDataTable->FieldCount()} + 1, 0);
  const auto positionOf = [&fields](uint16_t Number) -> uint16_t {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].FieldNum == Number) return static_cast<uint16_t>(i + 1);
    }
    return 0;
  };
  const auto renumberKeys = [&](TIndexDefinition& Index) {
    for (int32_t i = 0; i < MAX_KEY_FIELDS && Index.KeyFields[i] != 0; ++i) {
      const uint16_t number = Index.KeyFields[i];
      if (number == RECORD_ID_FIELD_NUM || number == RECORD_HASH_FIELD_NUM) continue;
      if (const uint16_t position = positionOf(number); position != 0) {
        Index.KeyFields[i] = position;
      }
    }
  };
  for (uint8_t slot = PRIMARY_INDEX_POS; slot <= Request.IndexCount; ++slot) {
    renumberKeys(indexes[slot]);
  }
  renumberKeys(indexes[TEXT_INDEX_POS]);
  for (uint16_t number = 1; number < newPosition.size(); ++number) {
    newPosition[number] = positionOf(number);
  }
  for (size_t i = 0; i < fields.size(); ++i) fields[i].FieldNum = static_cast<uint16_t>(i + 1);

  std::vector<std::string> stopWords;
  for (int32_t i = 0; i < Request.StopWords.Count(); ++i) {
    stopWords.push_back(Request.StopWords.Strings(i));
  }
  target->CreateTable(Request.LocaleID, Request.UserMajorVersion, Request.UserMinorVersion,
                      Request.Encrypted, Request.Password, Request.Description,
                      Request.IndexPageSize, Request.BlobBlockSize, Request.LastAutoIncValue,
                      &stopWords, Request.SpaceChars, Request.IncludeChars, true, fields,
                      Request.IndexCount, indexes, true);
  target->SetSuppressRecordIDs(true);
  target->SetSuppressTriggers(true);
  target->SetIndexPos(PHYSICAL_INDEX_POS);

  bool keepGoing = true;
  bool stopAsking = false;
  const auto lose = [&](uint8_t Cause, const std::string& Context) {
    if (!stopAsking) DoDataLost(Cause, Context, keepGoing, stopAsking);
  };
  try {
    const int32_t oldSize = FDataTable->RecordSize();
    std::vector<uint8_t> oldRecord(std::max<int32_t>(oldSize, FRecordSize), 0);
    std::vector<uint8_t> newRecord(target->RecordSize(), 0);
    std::vector<uint8_t> value;
    const uint16_t fieldCount = FDataTable->FieldCount();
    TProgressSteps progress(*this, FDataTable->PhysicalRecordsUsed());
    for (int32_t number = 1; keepGoing && number <= FDataTable->PhysicalRecordsUsed(); ++number) {
      bool live = false;
      {
        TRecordRef record(*FDataTable);
        if (!FDataTable->GetRecord(this, number, true, READ_AHEAD_FORWARD, record.get())) {
          RaiseCursorError(ZELTIM_FILECORRUPT);
        }
        live = record->Status() != RECORD_FREE;
        if (live) std::copy_n(record->Buffer(), oldSize, oldRecord.begin());
      }
      if (!live) {
        progress.Report(number);
        continue;
      }
      TRecordBlobsRelease oldBlobs(*this);
      TRecordBlobsRelease newBlobs(*target);
      target->InitRecord(newRecord.data());
      for (uint16_t position = 1; keepGoing && position <= fieldCount; ++position) {
        const TFieldDefinition& from = *FDataTable->GetFieldDefinitionByPos(position);
        if (from.Hidden) continue;
        const uint16_t toPosition =
            from.FieldNum < newPosition.size() ? newPosition[from.FieldNum] : 0;
        if (toPosition == 0) {
          lose(dlFieldDeletion, from.FieldName);
          continue;
        }
        const TFieldDefinition* to = target->GetPhysicalFieldDefinitionByPos(toPosition);
        bool blank = false;
        GetPhysicalField(position, oldRecord.data(), nullptr, blank);
        if (blank) {
          target->PutPhysicalField(to->FieldNum, newRecord.data(), nullptr, false);
          continue;
        }
        if (from.DataType == dtBlob) {
          if (to->DataType != dtBlob) {
            lose(dlFieldConversion, from.FieldName);
            continue;
          }
          TBlobValues source(*this);
          int32_t size = 0;
          source.OpenBlob(position, oldRecord.data(), BLOB_OPEN_READ, true, false, size);
          value.assign(static_cast<size_t>(std::max(size, 1)), 0);
          int32_t read = 0;
          source.GetBlob(position, oldRecord.data(), 0, value.data(), size, read, true);
          TBlobValues dest(*target);
          int32_t newSize = 0;
          dest.OpenBlob(to->FieldNum, newRecord.data(), BLOB_OPEN_READ_WRITE, true, false, newSize);
          dest.PutBlob(to->FieldNum, newRecord.data(), 0, value.data(), read, true);
          continue;
        }
        value.assign(std::max(from.DataSize, to->DataSize) + size_t{8}, 0);
        GetPhysicalField(position, oldRecord.data(), value.data(), blank);
        bool converted = false;
        try {
          converted = ConvertNativeValue(from.DataType, from.DataSize, from.DataDecimals,
                                         to->DataType, to->DataSize, to->DataDecimals, value);
        } catch (const EZELTIMEngineError&) {
          throw;
        } catch (const std::exception&) {
          // The one value the conversion refuses by raising: it does not convert.
          converted = false;
        }
        if (!converted) {
          lose(dlFieldConversion, from.FieldName);
          continue;
        }
        target->PutPhysicalField(to->FieldNum, newRecord.data(), value.data(), false);
      }
      if (!keepGoing) break;

      PutRecordID(GetRecordID(oldRecord.data()), newRecord.data());
      try {
        target->AppendRecord(newRecord.data(), false, true, false, false, false);
      } catch (const EZELTIMEngineError& E) {
        // Anything else than a record the new definitions refuse (a full disk, a read error)
        // is no loss of data: the operation ends and the old table stays.
        if (E.ErrorCode() == ZELTIM_KEYVIOL) {
          TBlobValues(*target).FreeAllBlobs(true);
          lose(dlKeyViolation, E.ErrorIndexName());
        } else if (IsValidityError(E.ErrorCode())) {
          TBlobValues(*target).FreeAllBlobs(true);
          lose(dlValidityCheckFail, E.ErrorFieldName());
        } else {
          throw;
        }
      }
      progress.Report(number);
    }
    progress.Finish();
    if (keepGoing) {
      target->RenumberFields();
      if (target->LastAutoIncID() < Request.LastAutoIncValue) {
        target->SetLastAutoIncID(Request.LastAutoIncValue);
      }
      target->SetLastRecordID(LastRecordID());
      target->FlushBuffers(true, false, true, true, true);
      target->CloseCursor(false);
    }
  } catch (...) {
    DiscardNewTable(*target);
    throw;
  }
  if (!keepGoing) {
    DiscardNewTable(*target);
    return;
  }
  target.reset();
  const bool inMemory = FDataDirectory->InMemory();
  CloseCursor(false);
  SwapTableFiles(
      *FDataDirectory, FTableName, newFiles->Existing(),
      inMemory || Request.SuppressBackups ? TReplacedFiles::Delete : TReplacedFiles::Backup);
  newFiles->Keep();
}

}  // namespace zeltim
