// Feeds hostile bytes to the data file's open: the header, the definitions and their checks.
// A file that opens must then let every record it claims be fetched and every field of it be
// read within the record, and must survive re-reading its header. Input: the whole data file.
#include "engine/storage/records/data_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"
#include "fuzz/support/fuzz_data_table.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

// Records fetched per input: enough to cross the cache's read-ahead, few enough to stay fast.
constexpr int32_t MAX_RECORDS_READ = 16;

void ReadRecords(TDataFile& File) {
  std::vector<const TFieldDefinition*> blobs;
  for (uint16_t i = 1; i <= File.FieldCount(); ++i) {
    const TFieldDefinition* field = File.GetFieldDefinitionByPos(i);
    Require(field != nullptr, "a field within FieldCount is missing");
    if (field->DataType == dtBlob) blobs.push_back(field);
  }
  const int32_t records = std::min(File.IOBlocksUsed(), MAX_RECORDS_READ);
  for (int32_t number = 1; number <= records; ++number) {
    TBuffer* buffer = nullptr;
    const uint16_t code =
        ExpectEngineErrors("GetBuffer", {ZELTIM_READERR, ZELTIM_FILECORRUPT},
                           [&] { File.GetBuffer(nullptr, 0, number, true, 1, buffer); });
    if (code != 0) return;
    auto* record = static_cast<TRecord*>(buffer);
    Require(record->BufferSize() >= File.RecordLength(), "a record buffer is short");
    const uint8_t* image = record->Buffer();
    uint32_t sum = static_cast<uint32_t>(record->ID()) + record->Status();
    for (uint16_t i = 1; i <= File.FieldCount(); ++i) {
      const TFieldDefinition* field = File.GetFieldDefinitionByPos(i);
      if (!FieldHasValue(image, *field)) continue;
      const uint8_t* value = FieldValue(image, *field);
      for (uint16_t k = 0; k < field->DataSize; ++k) sum += value[k];
    }
    (void)sum;
    (void)CalcRecordHash(std::span<const uint8_t>(image, File.RecordLength()), blobs);
    File.PutBuffer(record);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  zeltim::fuzz::PrepareEngine();
  const std::string path = zeltim::fuzz::ScratchFolder() + "fuzz.dat";
  zeltim::fuzz::WriteWholeFile(path, Data, Size);

  zeltim::fuzz::TFuzzDataTable table;
  TDataFile file(&table);
  file.SetFileName(path);
  const uint16_t code = ExpectEngineErrors(
      "OpenFile", {ZELTIM_HEADERCORRUPT, ZELTIM_OLDVERSION, ZELTIM_BADSIGNATURE, ZELTIM_READERR},
      [&] { file.OpenFile(); });
  if (code != 0) {
    Require(!file.IsOpen(), "a failed open left the file open");
    return 0;
  }
  Require(file.FieldCount() <= MAX_FIELD_COUNT, "more fields than a table holds");
  ReadRecords(file);
  for (uint16_t i = 1; i <= file.FieldCount(); ++i) {
    const std::string name = file.GetFieldDefinitionByPos(i)->FieldName;
    Require(name.size() <= FIELD_NAME_CAPACITY, "a field name longer than its slot");
    Require(file.GetFieldNumber(name) != 0, "a field is not found by its own name");
  }
  ExpectEngineErrors("CheckForChanges", {}, [&] { file.CheckForChanges(); });
  file.CloseFile();
  return 0;
}
