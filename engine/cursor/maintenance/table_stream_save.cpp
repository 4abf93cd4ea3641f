// Writing a cursor's records into a table stream.
#include <cstring>
#include <span>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_stream_format.h"
#include "engine/cursor/maintenance/table_stream_order.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Closes a BLOB value opened for reading, also when reading it fails.
class TStreamBlobRead {
 public:
  // If OpenBlob throws here, the destructor never runs, so FreeBlob is called only for a value
  // that was really opened.
  TStreamBlobRead(TBlobValues& Blobs, uint16_t FieldNum, uint8_t* RecordBuffer, int32_t& Size)
      : FBlobs(Blobs), FFieldNum(FieldNum), FRecordBuffer(RecordBuffer) {
    FBlobs.OpenBlob(FFieldNum, FRecordBuffer, BLOB_OPEN_READ, false, true, Size);
  }
  ~TStreamBlobRead() {
    try {
      FBlobs.FreeBlob(FFieldNum, FRecordBuffer, false, true);
    } catch (...) {
      // The value was only read; the read's own failure is the one to report.
    }
  }
  TStreamBlobRead(const TStreamBlobRead&) = delete;
  TStreamBlobRead& operator=(const TStreamBlobRead&) = delete;

 private:
  TBlobValues& FBlobs;
  uint16_t FFieldNum;
  uint8_t* FRecordBuffer;
};

}  // namespace

// Builds the list of 1-based positions 1 to FFieldCount and hands it on, so with three fields the
// stream carries 1, 2, 3 in table order.
void TDataCursor::SaveToStream(std::vector<uint8_t>& DestBuffer, int32_t& DestBufferSize,
                               uint8_t Mode, bool /*SendProgress*/) {
  std::vector<uint16_t> positions(FFieldCount);
  for (uint16_t pos = 1; pos <= FFieldCount; ++pos) positions[pos - 1] = pos;
  SaveFieldsToStream(DestBuffer, DestBufferSize, Mode, positions);
}

// The order of Positions fixes both the header's field list and the entries of each record. The
// loader pairs them by index alone, so both loops must walk the same list.
void TDataCursor::SaveFieldsToStream(std::vector<uint8_t>& DestBuffer, int32_t& DestBufferSize,
                                     uint8_t Mode, std::span<const uint16_t> Positions) {
  // Cleared first and filled only at the very end, so a save that throws leaves the caller an
  // empty buffer and size 0.
  DestBuffer.clear();
  DestBufferSize = 0;
  std::unique_ptr<TStreamOrderScope> order;
  if (Mode == STREAM_MODE_CHANGES) order = std::make_unique<TStreamOrderScope>(*this);

  TStreamWriter writer;
  TStreamHeader header;
  header.Signature = GetDataEngine()->SignatureDigest();
  for (const uint16_t pos : Positions) {
    const TFieldDefinition& field = *GetFieldDefinitionByPos(pos);
    header.Fields.push_back({field.DataType, field.DataSize, field.DataDecimals, field.FieldName});
  }
  writer.PutHeader(header);

  std::vector<uint8_t> record(FRecordSize);
  std::vector<uint8_t> value;
  std::vector<uint8_t> blob;
  TBlobValues blobs(*this);
  // An entry is a flag byte, then the value if the flag is 1. A NULL takes one byte, and a field
  // with a DataSize of 4 takes five. A BLOB puts its length before its contents.
  auto writeFields = [&] {
    for (const uint16_t pos : Positions) {
      const TFieldDefinition& field = FFieldDefinitions[pos - 1];
      bool isBlank = true;
      GetField(pos, record.data(), nullptr, isBlank);
      writer.PutU8(isBlank ? 0 : 1);
      if (isBlank) continue;
      if (field.DataType == dtBlob) {
        int32_t size = 0;
        TStreamBlobRead open(blobs, pos, record.data(), size);
        blob.resize(static_cast<size_t>(size));
        int32_t actual = 0;
        if (size > 0) blobs.GetBlob(pos, record.data(), 0, blob.data(), size, actual, false);
        // The length written is what GetBlob delivered, not the size reported at opening, so the
        // prefix matches the bytes that follow it.
        writer.PutI32(actual);
        writer.PutDirect(blob.data(), static_cast<size_t>(actual));
      } else {
        value.resize(field.DataSize);
        GetField(pos, record.data(), value.data(), isBlank);
        writer.PutBytes(value.data(), value.size());
      }
    }
  };
  auto writeRecordHeader = [&] {
    TStreamRecordHeader recordHeader;
    recordHeader.RecordNumber = GetRecordNo(record.data());
    recordHeader.RecordID = GetRecordID(record.data());
    recordHeader.Hash = GetRecordHash(record.data());
    recordHeader.Status = GetRecordStatus(record.data());
    writer.PutRecordHeader(recordHeader);
  };

  TStreamProgress progress(*this);
  if (Mode == STREAM_MODE_CHANGES) {
    const int32_t total = PhysicalRecordsUsed();
    // Walks by physical number, which relies on the order scope set up above. The number inside
    // the record buffer is left alone: it names the record in the target table, and 0 makes the
    // loader append.
    for (int32_t number = 1; number <= total; ++number) {
      SetCurrentRecord(number);
      CopyCurrentRecord(record.data());
      const uint8_t status = GetRecordStatus(record.data());
      // A record appended and deleted again in the copy never reached the table: there is
      // nothing to apply for it.
      const bool appendedThenDeleted = status == 1 && GetRecordNo(record.data()) == 0;
      // Status 0 is skipped as having nothing to apply. A deleted record that has a number is
      // written with its fields too, because the loader reads past one entry per header field even
      // for a delete.
      if (status != 0 && !appendedThenDeleted) {
        writeRecordHeader();
        writeFields();
      }
      progress.Report(number, total);
    }
  } else {
    const int32_t total = RecordCount();
    int32_t visited = 0;
    SetToBegin();
    while (GetNextRecord(record.data()) == 0) {
      // Must come before writeRecordHeader, which takes the number from this buffer.
      PutRecordNo(FCurrentRecord->Number(), record.data());
      if (Mode == STREAM_MODE_COPY) writeRecordHeader();
      writeFields();
      progress.Report(++visited, total);
    }
  }
  // Read before Finish, which empties the writer.
  DestBufferSize = writer.Size();
  DestBuffer = writer.Finish();
  if (DestBuffer.empty()) DestBufferSize = 0;
  progress.Finish();
}

}  // namespace zeltim
