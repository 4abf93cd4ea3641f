// Feeds hostile bytes to the BLOB file's open and header check, to the walk of a value's chain
// of blocks, and to the BLOB values: the same chain opened as a compressed field's value, and
// written back longer. A chain that reads must give exactly the length its first block
// records; a value written must open again as written.
// Input: a settings byte (bits 0 and 1 the block size: 64, 256, 512 or 4,096 bytes; bit 2
// encrypts), the first block's number and the value's signature (32-bit, little-endian
// each), then the whole BLOB file.
#include "engine/storage/blob/blob_chain.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_cursor.h"
#include "engine/storage/blob/blob_file.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/handle_objects.h"
#include "fuzz/support/fuzz_data_table.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

constexpr size_t SETTINGS_BYTES = 9;
constexpr int32_t BLOCK_SIZES[4] = {64, 256, 512, 4096};

int32_t DecodeInt32(const uint8_t* Bytes) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) bits |= uint32_t{Bytes[i]} << (8 * i);
  return static_cast<int32_t>(bits);
}

// A cursor whose records hold one compressed BLOB field, over the fuzzed file. Its record
// is never found again, so a value rewritten since the record was read cannot be opened.
class TFuzzBlobCursor : public TBlobCursor {
 public:
  explicit TFuzzBlobCursor(TBlobFile& File) : FFile(File) {
    FField.FieldNum = 1;
    FField.FieldName = "Packed";
    FField.DataType = dtBlob;
    FField.DataSize = 8;
    FField.Offset = RECORD_HEADER_SIZE;
    FField.Compression = 6;
  }

  std::string ProperTableName() const override { return "fuzz"; }
  std::string ProperDataDirectoryName() const override { return "fuzz"; }
  uint16_t FieldCount() const override { return 1; }
  uint16_t PhysicalFieldCount() override { return 1; }
  TFieldDefinition* GetFieldDefinition(uint16_t FieldNum) override {
    return FieldNum == 1 ? &FField : nullptr;
  }
  TFieldDefinition* GetPhysicalFieldDefinition(uint16_t FieldNum) override {
    return GetFieldDefinition(FieldNum);
  }
  bool IsTextIndexField(uint16_t) override { return true; }
  void CheckForTableChanges() override {}
  void ReadUnlockTable() override {}
  bool TakeReadLock() override { return false; }
  bool OperationHoldsReadLock() const override { return false; }
  int32_t CountReadAheadRecords(int32_t Count, uint8_t) override { return Count; }
  int32_t ClampReadAheadBlocks(int32_t Count) override { return Count; }
  bool FetchRecordBuffer(int32_t, bool, uint8_t, bool, TRecord*&) override { return false; }
  void ReleaseRecordBuffer(TRecord*) override {}
  TBlobFile& BlobFile() override { return FFile; }
  int32_t NextBlobSignature() override { return ++FSignature; }
  THandleObjects& BlobBuffers() override { return FBlobBuffers; }

  const TFieldDefinition& Field() const { return FField; }

 private:
  TBlobFile& FFile;
  TFieldDefinition FField;
  int32_t FSignature = 1 << 30;
  THandleObjects FBlobBuffers{MAX_BLOB_BUFFERS, false};
};

// A record buffer (number 1) whose field refers to the chain at First under Signature.
std::vector<uint8_t> RecordBuffer(const TFieldDefinition& Field, int32_t First, int32_t Signature) {
  std::vector<uint8_t> record(RECORD_HEADER_SIZE + 16, 0);
  SetOriginalNumber(record.data(), 1);
  SetFieldHasValue(record.data(), Field, true);
  PutBlobReference(record.data(), Field, First);
  PutBlobFieldSignature(record.data(), Field, Signature);
  return record;
}

bool NoBlockHeld(TBlobFile& File) {
  for (TBuffer* buffer = File.FirstBuffer(); buffer != nullptr; buffer = buffer->NextBuffer()) {
    if (buffer->UseCount() != 0) return false;
  }
  return true;
}

// Opens the chain as a compressed value; when it opens, makes it longer, writes it back and
// opens the written chain again.
void OpenAndRewrite(TBlobFile& File, int32_t First, int32_t Signature) {
  TFuzzBlobCursor cursor(File);
  TBlobValues values(cursor);
  std::vector<uint8_t> record = RecordBuffer(cursor.Field(), First, Signature);
  int32_t size = 0;
  // A field value below 0 names an open value, and this cursor has none.
  const uint16_t opened =
      First < 0
          ? ExpectEngineErrors(
                "OpenBlob", {ZELTIM_INVALIDBLOBOFFSET},
                [&] { values.OpenBlob(1, record.data(), BLOB_OPEN_READ_WRITE, true, false, size); })
          : ExpectEngineErrors("OpenBlob",
                               {ZELTIM_MEMOCORRUPT, ZELTIM_ENDOFBLOB, ZELTIM_READERR,
                                ZELTIM_UNCOMPRESS, ZELTIM_KEYORRECDELETED},
                               [&] {
                                 values.OpenBlob(1, record.data(), BLOB_OPEN_READ_WRITE, true,
                                                 false, size);
                               });
  Require(NoBlockHeld(File), "an open left a block held");
  if (opened != 0) {
    Require(cursor.BlobBuffers().FindObject(1) == nullptr, "a failed open left a value open");
    Require(GetBlobReference(record.data(), cursor.Field()) == First,
            "a failed open changed the field");
    return;
  }
  Require(size >= 0 && size <= MAX_DECOMPRESSED_BYTES, "an open value outgrew the ceiling");

  std::vector<uint8_t> value(static_cast<size_t>(size) + 70);
  int32_t actual = 0;
  values.GetBlob(1, record.data(), 0, value.data(), size, actual, true);
  Require(actual == size, "an open value did not read whole");
  for (size_t i = static_cast<size_t>(size); i < value.size(); ++i) value[i] = uint8_t(i * 13);
  values.PutBlob(1, record.data(), size, value.data() + size, 70, true);
  const TBlobBuffer& open = *values.FindBlobBuffer(1);
  const int32_t firstBefore = open.BlockNumber();
  const uint16_t written = ExpectEngineErrors(
      "WriteDirtyBlobs",
      {ZELTIM_MEMOCORRUPT, ZELTIM_ENDOFBLOB, ZELTIM_READERR, ZELTIM_COMPRESS, ZELTIM_TABLEFULL},
      [&] {
        values.UpdateBlobSignatures(record.data(), true);
        values.WriteDirtyBlobs(record.data(), true);
      });
  Require(NoBlockHeld(File), "a write left a block held");
  if (written != 0) {
    Require(open.IsDirty() && open.BlockNumber() == firstBefore,
            "a failed write changed its value");
    return;
  }
  std::vector<uint8_t> again = RecordBuffer(cursor.Field(), open.BlockNumber(), open.Signature());
  values.FreeAllBlobs(true);
  values.OpenBlob(1, again.data(), BLOB_OPEN_READ, true, false, size);
  Require(size == static_cast<int32_t>(value.size()), "a written value changed its length");
  std::vector<uint8_t> back(value.size());
  values.GetBlob(1, again.data(), 0, back.data(), size, actual, true);
  Require(back == value, "a written value did not open as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < SETTINGS_BYTES) return 0;
  zeltim::fuzz::PrepareEngine();
  const std::string path = zeltim::fuzz::ScratchFolder() + "fuzz.blb";
  zeltim::fuzz::WriteWholeFile(path, Data + SETTINGS_BYTES, Size - SETTINGS_BYTES);

  zeltim::fuzz::TFuzzDataTable table;
  if ((Data[0] & 4) != 0) table.UseFuzzKey();
  TBlobFile file(&table, BLOCK_SIZES[Data[0] & 3]);
  file.SetFileName(path);
  const uint16_t code = ExpectEngineErrors(
      "OpenFile", {ZELTIM_HEADERCORRUPT, ZELTIM_OLDVERSION, ZELTIM_BADSIGNATURE, ZELTIM_READERR},
      [&] { file.OpenFile(); });
  if (code != 0) {
    Require(!file.IsOpen(), "a failed open left the file open");
    return 0;
  }
  ExpectEngineErrors("CheckHeader", {ZELTIM_HEADERCORRUPT}, [&] { file.CheckHeader(); });

  const int32_t first = DecodeInt32(Data + 1);
  const int32_t signature = DecodeInt32(Data + 5);
  std::vector<uint8_t> value;
  bool owned = false;
  const uint16_t walked =
      ExpectEngineErrors("WalkBlobChain", {ZELTIM_MEMOCORRUPT, ZELTIM_ENDOFBLOB, ZELTIM_READERR},
                         [&] { owned = WalkBlobChain(file, first, signature, value); });
  if (walked != 0 || !owned) {
    Require(value.empty(), "a chain that did not read left a value");
  } else if (first != 0) {
    Require(value.size() <= static_cast<size_t>(file.GetSize()), "a value outgrew its file");
  }
  Require(NoBlockHeld(file), "a walk left a block held");
  OpenAndRewrite(file, first, signature);
  file.CloseFile();
  return 0;
}
