// The data file of an upgrade: the old field definitions checked and converted under the
// table locale's format settings, the new header, and every old record converted in order.
#include <exception>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/legacy/old_formats.h"
#include "engine/cursor/legacy/old_record.h"
#include "engine/cursor/maintenance/progress_steps.h"
#include "engine/cursor/maintenance/upgrade_table_run.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/locale_settings_guard.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/data_file_limits.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_password.h"
#include "engine/storage/text/version_text.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text_compare.h"

namespace zeltim {

namespace {

// Versions before this one wrote their texts in the regional formats.
constexpr uint8_t FIRST_CANONICAL_TEXT_VERSION = 5;

// Adding 7 and clearing the low three bits leaves a multiple of 8 alone and lifts anything else:
// 512 stays 512, 513 becomes 520. The sum is taken in 64 bits so that a large header value cannot
// overflow while 7 is added.
int32_t RoundUpTo8(int32_t Value) {
  return static_cast<int32_t>((static_cast<int64_t>(Value) + 7) & ~int64_t{7});
}

}  // namespace

// Has to run before the other steps of Convert: it fills FFields, FHeader, FOldRecordsAt and
// FNewBlobBlockSize, which the record check and the writers of the data and BLOB files read. It
// creates no file, so a table refused here leaves no temporary behind.
void TTableUpgrade::ConvertFieldDefinitions() {
  const uint8_t version = FOld.VersionNum;
  // Checked before use, as the field count sizes the buffer below and the record length bounds
  // each field's place.
  if (FOld.FieldCount < 1 || FOld.FieldCount > MAX_FIELD_COUNT) Raise(ZELTIM_HEADERCORRUPT);
  if (FOld.RecordLength < OLD_RECORD_HEADER_SIZE) Raise(ZELTIM_HEADERCORRUPT);
  FNewBlobBlockSize = RoundUpTo8(FOld.BlobBlockSize);
  // Blocks are read with the old size and must hold at least the block header.
  if (!ValidBlobBlockSize(FNewBlobBlockSize)) Raise(ZELTIM_HEADERCORRUPT);

  const size_t definitionSize = OldFieldDefinitionSize(version);
  std::vector<uint8_t> area(definitionSize * FOld.FieldCount);
  ReadOld(FOldData, OLD_DATA_HEADER_SIZE, area.data(), static_cast<int32_t>(area.size()));
  // The old records follow the last definition directly, so their start depends on the version's
  // definition size.
  FOldRecordsAt = static_cast<int64_t>(OLD_DATA_HEADER_SIZE + area.size());
  FFields.resize(FOld.FieldCount);
  uint16_t blobFields = 0;
  // Each definition is unscrambled as an image of its own, not the whole area in one go.
  for (size_t i = 0; i < FFields.size(); ++i) {
    uint8_t* image = area.data() + i * definitionSize;
    Unscramble(image, definitionSize);
    TOldFieldDefinition& field = FFields[i];
    if (!DecodeOldFieldDefinition(std::span<const uint8_t>(image, definitionSize), version,
                                  field)) {
      Raise(ZELTIM_HEADERCORRUPT);
    }
    TFieldDefinition& d = field.Definition;
    if (!IsFieldType(d.DataType)) Raise(ZELTIM_HEADERCORRUPT);
    CalcFieldDataSize(d);
    CalcFieldDataDecimals(d);
    // A field must lie wholly between the record header and the record's end, or converting a
    // record would read past its buffer. With a record length of 100, a field at 90 storing 10
    // bytes just fits; one storing 11 is refused.
    if (field.OldOffset < OLD_RECORD_HEADER_SIZE ||
        field.OldOffset + OldFieldStoredSize(d, version) > FOld.RecordLength) {
      Raise(ZELTIM_HEADERCORRUPT);
    }
    if (d.DataType == dtBlob) ++blobFields;
  }
  // ConvertBlobFile decides by the header's count whether there is a BLOB file to convert, so that
  // count must agree with the definitions.
  if (blobFields != FOld.BlobFieldCount) Raise(ZELTIM_HEADERCORRUPT);

  {
    // The old texts were written in the table locale's formats.
    TLocaleSettingsGuard locale(FEngine, ConvertOldDataHeader(FOld).LocaleID);
    TProgressSteps progress(FCursor, FOld.FieldCount,
                            "Upgrading field definitions for " + FTableName);
    for (size_t i = 0; i < FFields.size(); ++i) {
      TFieldDefinition& d = FFields[i].Definition;
      if (version < FIRST_CANONICAL_TEXT_VERSION) {
        // Done before the capacity check further down, which has to measure the texts in the form
        // they will be stored in.
        for (std::string* text : {&d.Minimum, &d.Maximum, &d.Default}) {
          *text = TDataCursor::UpgradeValueText(*text, d.DataType);
        }
      }
      if (zplat::SameText(d.FieldName, RECORD_ID_FIELD_NAME) ||
          zplat::SameText(d.FieldName, RECORD_HASH_FIELD_NAME)) {
        // The underscore goes in front and the result is cut to the capacity, so a name already at
        // full length loses its last character.
        const std::string renamed = ("_" + d.FieldName).substr(0, FIELD_NAME_CAPACITY);
        Log("Field name '" + d.FieldName + "' is a reserved field name and has been changed to '" +
            renamed + "'");
        d.FieldName = renamed;
      }
      // A text the new definition cannot hold would be cut; the table is refused instead.
      for (const std::string* text : {&d.Description, &d.Minimum, &d.Maximum, &d.Default}) {
        if (text->size() > FIELD_TEXT_CAPACITY) Raise(ZELTIM_INVALIDVCHKSTRUCT, d.FieldName);
      }
      progress.Report(static_cast<int64_t>(i) + 1);
    }
    progress.Finish();
  }

  // Each field takes its data size plus one byte, so data sizes 4 and 10 put the second field 5
  // bytes after the first and end 16 bytes after the record header. Only the stored offset is
  // capped; the running sum is not, so the length check below sees the real total.
  uint32_t running = RECORD_HEADER_SIZE;
  for (TOldFieldDefinition& field : FFields) {
    field.Definition.Offset = static_cast<uint16_t>(std::min<uint32_t>(running, UINT16_MAX));
    running += uint32_t{field.Definition.DataSize} + 1;
  }
  const uint32_t recordLength = RecordLengthFor(running);
  if (recordLength > MAX_RECORD_LENGTH) Raise(ZELTIM_RECTOOBIG);

  // Starts from the converted old header and then replaces what the new layout changes. The record
  // count goes out as 0, and this run does not write the header again after the records.
  FHeader = ConvertOldDataHeader(FOld);
  FHeader.VersionNum = CURRENT_TABLE_VERSION;
  FHeader.RecordLength = static_cast<uint16_t>(recordLength);
  FHeader.BlobBlockSize = FNewBlobBlockSize;
  FHeader.RecordCount = 0;
  // Older headers are given one signature for every BLOB field of every record slot: 2 BLOB fields
  // and a next ending record of 101 give 200. The product is unsigned, so a large one wraps
  // instead of being a signed overflow.
  if (version < FIRST_BLOB_SIGNATURE_VERSION) {
    FHeader.LastBlobSignature = static_cast<int32_t>(
        uint32_t{FOld.BlobFieldCount} * static_cast<uint32_t>(FOld.NextEndingRecord - 1));
  }
  if (FPassword != nullptr) {
    // Stored enciphered under the password itself, as for every encrypted table.
    FHeader.Digest = FPassword->Digest();
    FEngine.Encrypt(FPassword->Data(), FHeader.Digest.Bytes.data(),
                    static_cast<int32_t>(FHeader.Digest.Bytes.size()));
  }
}

// The next ending record is one past the last slot, so 1 means an empty table. With records
// starting at 1000, a length of 100 and a next ending record of 11, the file must reach 2000
// bytes. Convert calls this before any new file is created, so WriteDataFile can rely on the slots
// being there.
void TTableUpgrade::CheckRecordArea() {
  if (FOld.NextEndingRecord < 1) Raise(ZELTIM_HEADERCORRUPT);
  const int64_t end = FOldRecordsAt + int64_t{FOld.NextEndingRecord - 1} * FOld.RecordLength;
  if (end > FOldData.GetSize()) Raise(ZELTIM_HEADERCORRUPT);
}

// Carries each old slot over under the same record number. It must run before ConvertBlobFile,
// because it collects in FBlobChains the chain starts which that step lays anew.
void TTableUpgrade::WriteDataFile() {
  TEngineFile& file = NewTempFile(FEngine.DataTempExtension(), FNewFiles.Data);
  // Unlike the index and BLOB headers, this one is written unenciphered; only the digest inside it
  // was enciphered beforehand.
  std::array<uint8_t, DATA_HEADER_SIZE> header{};
  EncodeDataHeader(FHeader, header);
  WriteAt(file, 0, header.data(), static_cast<int32_t>(header.size()));

  std::vector<uint8_t> area(FFields.size() * FIELD_DEFINITION_SIZE);
  for (size_t i = 0; i < FFields.size(); ++i) {
    EncodeFieldDefinition(FFields[i].Definition,
                          std::span<uint8_t, FIELD_DEFINITION_SIZE>(
                              area.data() + i * FIELD_DEFINITION_SIZE, FIELD_DEFINITION_SIZE));
  }
  // The new definitions are enciphered as one area, in a single call, where the old ones were
  // unscrambled one by one.
  Encipher(area.data(), static_cast<int32_t>(area.size()));
  WriteAt(file, DATA_HEADER_SIZE, area.data(), static_cast<int32_t>(area.size()));
  LogUpgraded("Field definitions");

  std::vector<TFieldDefinition> definitions;
  definitions.reserve(FFields.size());
  for (const TOldFieldDefinition& field : FFields) definitions.push_back(field.Definition);
  const TOldRecordLayout layout{.Version = FOld.VersionNum,
                                .Fields = FFields,
                                .BlobFieldCount = FOld.BlobFieldCount,
                                .OldBlobBlockSize = FOld.BlobBlockSize,
                                .NewRecordLength = FHeader.RecordLength};
  const int32_t count = FOld.NextEndingRecord - 1;
  const int64_t newRecordsAt = DataHeaderSize(FOld.FieldCount);
  std::vector<uint8_t> oldRecord(FOld.RecordLength);
  std::vector<uint8_t> newRecord(FHeader.RecordLength);
  TProgressSteps progress(FCursor, count, "Upgrading records for " + FTableName);
  for (int32_t n = 1; n <= count; ++n) {
    ReadOld(FOldData, FOldRecordsAt + int64_t{n - 1} * FOld.RecordLength, oldRecord.data(),
            FOld.RecordLength);
    Unscramble(oldRecord.data(), oldRecord.size());
    try {
      ConvertOldRecord(layout, oldRecord.data(), n, newRecord.data());
    } catch (const zplat::EConvertError&) {
      // A DECIMAL value no current field can hold: the record is damaged.
      Raise(ZELTIM_FILECORRUPT);
    }
    // Read while the new record is still plain. Values without a first block are skipped; a number
    // beyond the last block is not caught here but ignored by RelayValue.
    for (const TFieldDefinition& field : definitions) {
      if (field.DataType != dtBlob) continue;
      const auto first = GetNativeValue<int32_t>(FieldValue(newRecord.data(), field));
      if (first > 0) FBlobChains.push_back(first);
    }
    // The hash is computed over the plain converted record and stored in it before enciphering;
    // the other way round it would be taken from enciphered bytes and then overwrite some of them.
    SetRecordHash(newRecord.data(), TDataCursor::CalcUpgradeRecordHash(newRecord, definitions));
    Encipher(newRecord.data(), FHeader.RecordLength);
    WriteAt(file, newRecordsAt + int64_t{n - 1} * FHeader.RecordLength, newRecord.data(),
            FHeader.RecordLength);
    progress.Report(n);
  }
  progress.Finish();
  Log(std::to_string(count) + " records of " + FTableName + " upgraded to latest table version " +
      VersionToStr(CURRENT_TABLE_VERSION));
}

}  // namespace zeltim
