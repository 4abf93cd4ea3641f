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

    if (Mode == STREAM_MODE_APPEND) {
      AppendRecord(record.data(), true, true, false, false, false);
    } else if (Mode == STREAM_MODE_COPY) {
      PutRecordNo(recordHeader.RecordNumber, record.data());
      PutRecordID(recordHeader.RecordID, record.data());
      PutRecordHash(recordHeader.HasHash ? recordHeader.Hash : CalcRecordHash(record.data()),
                    record.data());
      AppendRecord(record.data(), true, false, false, false, true);
    } else if (recordHeader.RecordNumber == 0) {
      // Appended in the copy; appended and deleted again never reached the table.
      if (!deleted) AppendRecord(record.data(), true, true, false, false, false);
    } else {
      PutRecordID(recordHeader.RecordID, record.data());
      if (recordHeader.HasHash) PutRecordHash(recordHeader.Hash, record.data());
      positionOnTarget(recordHeader);
      if (deleted) {
        std::copy_n(CurrentRecordBuffer(), FRecordSize, record.data());
        DeleteRecord(record.data(), true);
      } else {
        // The edit starts on the record as it is now; the stream's values replace it.
        if (GetCurrentRecord(old.data(), true) != 0) {
          GetDataEngine()->RaiseError(
              ZELTIM_KEYORRECDELETED,
              {.DatabaseName = ProperDataDirectoryName(), .TableName = ProperTableName()});
        }
        ModifyRecord(record.data(), true, true, false);
      }
    }
    progress.Report(static_cast<int64_t>(reader.Position()), static_cast<int64_t>(total));
  }
  progress.Finish();
}

}  // namespace zeltim
