// Reading a table stream into a cursor's table: appends in modes 0 and 1, the deletes,
// changes and appends of a cached-updates copy in mode 2.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_stream_format.h"
#include "engine/cursor/maintenance/table_stream_order.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_conversion.h"

namespace zeltim {

namespace {

[[noreturn]] void RaiseStreamFault(const TDataCursor& Cursor, TStreamFault Fault,
                                   const std::string& FieldName) {
  GetDataEngine()->RaiseError(ZELTIM_LOADSTREAMERROR,
                              {.DatabaseName = Cursor.ProperDataDirectoryName(),
                               .TableName = Cursor.ProperTableName(),
                               .FieldName = FieldName,
                               .Message = StreamFaultMessage(Fault)});
}

// Puts a flag back to the value it had, on every way out.
class TStreamFlagRestore {
 public:
  TStreamFlagRestore(TDataCursor& Cursor, bool Value)
      : FCursor(Cursor), FSaved(Cursor.SuppressRecordIDs()) {
    Cursor.SetSuppressRecordIDs(Value);
  }
  ~TStreamFlagRestore() { FCursor.SetSuppressRecordIDs(FSaved); }
  TStreamFlagRestore(const TStreamFlagRestore&) = delete;
  TStreamFlagRestore& operator=(const TStreamFlagRestore&) = delete;

 private:
  TDataCursor& FCursor;
  bool FSaved;
};

// Refreshes the cursor when the record phase ends, however it ends.
class TStreamRefresh {
 public:
  explicit TStreamRefresh(TDataCursor& Cursor) : FCursor(Cursor) {}
  ~TStreamRefresh() {
    try {
      FCursor.ForceRefresh();
    } catch (...) {
      // The failure that ended the load is the one to report.
    }
  }
  TStreamRefresh(const TStreamRefresh&) = delete;
  TStreamRefresh& operator=(const TStreamRefresh&) = delete;

 private:
  TDataCursor& FCursor;
};

// Frees the BLOB values the engine opened for a record, also when storing it failed.
class TStreamBlobsRelease {
 public:
  explicit TStreamBlobsRelease(TDataCursor& Cursor) : FCursor(Cursor) {}
  ~TStreamBlobsRelease() {
    try {
      TBlobValues(FCursor).FreeAllBlobs(false);
    } catch (...) {
    }
  }
  TStreamBlobsRelease(const TStreamBlobsRelease&) = delete;
  TStreamBlobsRelease& operator=(const TStreamBlobsRelease&) = delete;

 private:
  TDataCursor& FCursor;
};

}  // namespace

void TDataCursor::LoadFromStream(const uint8_t* SourceBuffer, int32_t SourceBufferSize,
                                 uint8_t Mode, bool /*SendProgress*/, bool /*SendErrors*/) {
  if (SourceBufferSize < 1 || SourceBuffer == nullptr) {
    DoProgress(100);
    return;
  }
  const auto total = static_cast<size_t>(SourceBufferSize);
  TStreamReader reader({SourceBuffer, total});
  TStreamHeader header;
  const std::array<TMD5Digest, 2> accepted = {GetDataEngine()->SignatureDigest(),
                                              DigestOfText(DEFAULT_ENGINE_SIGNATURE)};
  try {
    reader.ReadHeader(accepted, header);
  } catch (const TStreamFaultError& fault) {
    RaiseStreamFault(*this, fault.Fault, fault.FieldName);
  }
  // Every stream field names a field of the table, before any record is written.
  std::vector<uint16_t> positions;
  for (const TStreamField& field : header.Fields) {
    const TFieldDefinition* target = GetFieldDefinitionByName(field.Name);
    uint16_t position = 1;
    while (position < FFieldCount && &FFieldDefinitions[position - 1] != target) ++position;
    positions.push_back(position);
  }
  TStreamProgress progress(*this);
  progress.Report(static_cast<int64_t>(reader.Position()), static_cast<int64_t>(total));
  if (reader.AtEnd()) {
    progress.Finish();
    return;
  }

  std::unique_ptr<TStreamOrderScope> order;
  if (Mode == STREAM_MODE_CHANGES) order = std::make_unique<TStreamOrderScope>(*this);
  TStreamFlagRestore suppressIDs(*this, Mode == STREAM_MODE_COPY);
  std::unique_ptr<TStreamRefresh> refresh;
  if (Mode != STREAM_MODE_COPY) refresh = std::make_unique<TStreamRefresh>(*this);

  std::vector<uint8_t> record(FRecordSize);
  std::vector<uint8_t> old(FRecordSize);
  std::vector<uint8_t> merged(FRecordSize);
  // The record a change writes: the stream's, or for a modify the stream's fields laid over
  // the record as it is now. The cache-error callback sees and may edit this one.
  uint8_t* changed = record.data();
  std::vector<uint8_t> value;
  TBlobValues blobs(*this);

  auto storeValue = [&](const TStreamField& source, uint16_t position,
                        std::span<const uint8_t> bytes) {
    const TFieldDefinition& target = FFieldDefinitions[position - 1];
    if (target.DataType == dtBlob || source.DataType == dtBlob) {
      if (target.DataType != source.DataType) {
        RaiseStreamFault(*this, TStreamFault::DataValue, target.FieldName);
      }
      int32_t size = 0;
      blobs.OpenBlob(position, record.data(), BLOB_OPEN_READ_WRITE, false, true, size);
      blobs.PutBlob(position, record.data(), 0, bytes.data(), static_cast<int32_t>(bytes.size()),
                    false);
      return;
    }
    value.assign(std::max<size_t>(bytes.size(), target.DataSize), 0);
    std::copy(bytes.begin(), bytes.end(), value.begin());
    // A string read from outside ends within its size, whatever the stream holds.
    if (source.DataType == dtString) value[bytes.size() - 1] = 0;
    if (source.DataType != target.DataType || source.DataSize != target.DataSize ||
        source.DataDecimals != target.DataDecimals) {
      bool converted = false;
      try {
        converted =
            ConvertNativeValue(source.DataType, source.DataSize, source.DataDecimals,
                               target.DataType, target.DataSize, target.DataDecimals, value);
      } catch (const std::exception&) {
        converted = false;
      }
      if (!converted) RaiseStreamFault(*this, TStreamFault::DataValue, target.FieldName);
    }
    PutField(position, record.data(), value.data(), false, false);
  };

  // A record named by a mode-2 stream must still be the one the copy was filled from.
  auto positionOnTarget = [&](const TStreamRecordHeader& recordHeader) {
    const int32_t number = recordHeader.RecordNumber;
    bool same = number >= 1 && number <= PhysicalRecordsUsed();
    if (same) {
      SetCurrentRecord(number);
      const uint8_t* current = CurrentRecordBuffer();
      same = GetRecordStatus(current) != RECORD_FREE &&
             GetRecordID(current) == recordHeader.RecordID &&
             (!recordHeader.HasHash || SameDigest(GetRecordHash(current), recordHeader.Hash));
    }
    if (!same) {
      GetDataEngine()->RaiseError(
          ZELTIM_KEYORRECDELETED,
          {.DatabaseName = ProperDataDirectoryName(), .TableName = ProperTableName()});
    }
  };

  auto applyChange = [&](const TStreamRecordHeader& recordHeader, uint8_t operation, bool& edited) {
    if (operation == 0) {
      AppendRecord(record.data(), true, true, false, false, false);
      return;
    }
    PutRecordID(recordHeader.RecordID, record.data());
    if (recordHeader.HasHash) PutRecordHash(recordHeader.Hash, record.data());
    positionOnTarget(recordHeader);
    if (operation == 2) {
      std::copy_n(CurrentRecordBuffer(), FRecordSize, old.data());
      std::copy_n(CurrentRecordBuffer(), FRecordSize, record.data());
      DeleteRecord(record.data(), true);
      return;
    }
    // The edit starts on the record as it is now, once. The stream's fields replace that
    // record's; a field the stream does not carry (one a result set leaves out, a hidden
    // one) keeps its value rather than falling back to its default.
    if (!edited) {
      if (GetCurrentRecord(old.data(), true) != 0) {
        GetDataEngine()->RaiseError(
            ZELTIM_KEYORRECDELETED,
            {.DatabaseName = ProperDataDirectoryName(), .TableName = ProperTableName()});
      }
      merged = old;
      for (const uint16_t position : positions) {
        const TFieldDefinition& field = FFieldDefinitions[position - 1];
        if (field.ExpressionField) continue;
        std::copy_n(record.begin() + field.Offset, size_t{field.DataSize} + 1,
                    merged.begin() + field.Offset);
      }
      PutRecordID(recordHeader.RecordID, merged.data());
      if (recordHeader.HasHash) PutRecordHash(recordHeader.Hash, merged.data());
      changed = merged.data();
      edited = true;
    }
    ModifyRecord(merged.data(), true, true, false);
  };

  while (!reader.AtEnd()) {
    TStreamBlobsRelease releaseBlobs(*this);
    TStreamRecordHeader recordHeader;
    try {
      if (Mode != STREAM_MODE_APPEND) reader.ReadRecordHeader(header.Version, recordHeader);
    } catch (const TStreamFaultError& fault) {
      RaiseStreamFault(*this, fault.Fault, fault.FieldName);
    }
    const bool changes = Mode == STREAM_MODE_CHANGES;
    const bool deleted = changes && recordHeader.Status == RECORD_FREE;
    if (deleted) {
      ClearRecord(record.data());
    } else {
      InitRecord(record.data());
    }
    for (size_t i = 0; i < header.Fields.size(); ++i) {
      bool isNull = true;
      std::span<const uint8_t> bytes;
      try {
        reader.ReadFieldEntry(header.Fields[i], isNull, bytes);
      } catch (const TStreamFaultError& fault) {
        RaiseStreamFault(*this, fault.Fault, fault.FieldName);
      }
      if (deleted) continue;
      if (isNull) {
        PutField(positions[i], record.data(), nullptr, false, false);
      } else {
        storeValue(header.Fields[i], positions[i], bytes);
      }
    }

    if (!changes) {
      if (Mode == STREAM_MODE_APPEND) {
        AppendRecord(record.data(), true, true, false, false, false);
      } else {
        PutRecordNo(recordHeader.RecordNumber, record.data());
        PutRecordID(recordHeader.RecordID, record.data());
        PutRecordHash(recordHeader.HasHash ? recordHeader.Hash : CalcRecordHash(record.data()),
                      record.data());
        AppendRecord(record.data(), true, false, false, false, true);
      }
    } else if (recordHeader.RecordNumber != 0 || !deleted) {
      // Appended in the copy and deleted again, a record never reached the table.
      const uint8_t operation = recordHeader.RecordNumber == 0 ? 0 : deleted ? 2 : 1;
      bool retrying = false;
      bool edited = false;
      changed = record.data();
      for (;;) {
        try {
          applyChange(recordHeader, operation, edited);
          break;
        } catch (const std::exception& E) {
          uint8_t response = 0;
          CacheError(recordHeader.RecordNumber, changed, operation == 0 ? changed : old.data(), E,
                     operation, retrying, response);
          if (response == 1) return;
          if (response == 3) break;
          if (response != 2) throw;
          retrying = true;
        }
      }
    }
    progress.Report(static_cast<int64_t>(reader.Position()), static_cast<int64_t>(total));
  }
  progress.Finish();
}

void TDataCursor::CacheError(int32_t RecordNumber, uint8_t* RecordBuffer, uint8_t* OldRecordBuffer,
                             const std::exception& E, uint8_t OperationType, bool Retrying,
                             uint8_t& Response) {
  Response = 0;
  // The old record's open BLOB values go, whatever the callback does; an appended record is
  // its own old record and keeps its values for a retry.
  struct TReleaseOld {
    TDataCursor& Cursor;
    uint8_t* Old;
    bool Release;
    ~TReleaseOld() {
      if (!Release) return;
      try {
        TBlobValues(Cursor).ReleaseBlobHandles(Old, false);
      } catch (...) {
      }
    }
  } releaseOld{*this, OldRecordBuffer,
               OldRecordBuffer != RecordBuffer && FIsOpen && BlobFieldCount() > 0};
  if (FCacheErrorCallback != nullptr) {
    FCacheErrorCallback(FCacheErrorClientData, RecordNumber, FRecordSize, RecordBuffer,
                        OldRecordBuffer, E, OperationType, Retrying, Response);
  }
  if (Response > 3) Response = 0;
}

}  // namespace zeltim
