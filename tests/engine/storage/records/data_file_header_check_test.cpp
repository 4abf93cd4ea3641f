// The data file's header check and repair on real files: the locale, a damaged file that
// verifying leaves untouched and repairing mends for good, and stray bytes after the last
// whole record. The rules one by one are in data_header_review_test.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/data_file.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "tests/engine/storage/records/three_field_header.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/fake_file_owner.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;

constexpr size_t kNextFreeRecordAt = 25;
constexpr size_t kLocaleIDAt = 189;
constexpr size_t kFieldNameAt = 2;  // in a definition
// The last field, Name, starts at 69 and needs 20 + 1 bytes plus a flag byte, so it ends at 91;
// rounding up to a multiple of 8 gives 96.
constexpr int64_t kRecordLength = 96;

// The size is computed from the type and length, but the offset is taken as given and has to agree
// with the fields before it: Amount at 25 takes 35 bytes and Notes at 60 takes 9, which puts Name
// at 69.
TFieldDefinition Field(uint16_t Num, const std::string& Name, uint8_t Type, uint16_t Length,
                       uint16_t Offset) {
  TFieldDefinition field;
  field.FieldNum = Num;
  field.FieldName = Name;
  field.DataType = Type;
  field.Length = Length;
  field.Offset = Offset;
  CalcFieldDataSize(field);
  return field;
}

class DataFileHeaderCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { GetDataEngine()->Initialize("zeltim.lck"); }

  std::string Path() const { return Dir.File("ledger.dat"); }

  // Amount DECIMAL(0,2), Notes BLOB and Name VARCHAR(20) in records of 96 bytes, two records.
  void CreateTable() {
    std::vector<TFieldDefinition> fields = {Field(1, "Amount", dtBCD, 0, 25),
                                            Field(2, "Notes", dtBlob, 0, 60),
                                            Field(3, "Name", dtString, 20, 69)};
    fields[0].Decimals = 2;
    CalcFieldDataDecimals(fields[0]);
    TDataFile file(&Table);
    file.SetFileName(Path());
    file.CreateFile();
    file.SetFieldDefinitions(fields);
    file.UpdateHeader(0, 0, 0, false, TMD5Digest{}, "", 4096, 512, 0);
    file.InitializeBuffers();
    for (int n = 0; n < 2; ++n) {
      TBuffer* record = nullptr;
      // With an empty free list the next number at the end is handed out, so the loop creates
      // records 1 and 2 and leaves 3 as the next one.
      ASSERT_TRUE(file.GetBuffer(nullptr, 0, file.GetNextFreeRecordNumber(), false, 0, record));
      // Nothing else is changed in the record, so this mark is what makes the flush store it.
      record->SetIsDirty(true);
      file.PutBuffer(record);
    }
    file.FlushBuffers();
    file.WriteFieldDefinitions();
    file.WriteHeader(false);
  }

  // Rewrites the whole file with the bytes replaced; its length stays the same as long as they lie
  // inside it. An open TDataFile may already have read the old bytes, so the tests patch before
  // opening.
  void Patch(size_t Offset, const std::string& Bytes) {
    std::string content = test::ReadFileContents(Path());
    content.replace(Offset, Bytes.size(), Bytes);
    test::WriteFileContents(Path(), content);
  }
  void Patch32(size_t Offset, int32_t Value) {
    std::string bytes(4, '\0');
    PutNativeValue<int32_t>(reinterpret_cast<uint8_t*>(bytes.data()), Value);
    Patch(Offset, bytes);
  }
  void Append(const std::string& Bytes) {
    test::WriteFileContents(Path(), test::ReadFileContents(Path()) + Bytes);
  }

  void Open(TDataFile& File) {
    File.SetFileName(Path());
    File.OpenFile();
  }

  test::TTempDir Dir;
  test::TFakeFileOwner Table;
};

TEST_F(DataFileHeaderCheckTest, SoundFilePasses) {
  CreateTable();
  TDataFile file(&Table);
  Open(file);
  EXPECT_NO_THROW(file.CheckHeader());
  // True means that nothing needed mending; the second argument asks for verifying without
  // changes.
  EXPECT_TRUE(file.RepairHeader(nullptr, true));
}

TEST_F(DataFileHeaderCheckTest, LocaleMustBeInstalledForTheCheckButNotTheRepair) {
  CreateTable();
  Patch32(kLocaleIDAt, 0x7C0B);  // no locale has this ID
  {
    TDataFile file(&Table);
    Open(file);
    EXPECT_EQ(ErrorCodeOf([&] { file.CheckHeader(); }), ZELTIM_CANNOTLOADLDDRV);
    EXPECT_TRUE(file.RepairHeader(nullptr, true));
  }
  Patch32(kLocaleIDAt, 0x041F);  // Turkish
  TDataFile file(&Table);
  Open(file);
  EXPECT_NO_THROW(file.CheckHeader());
}

TEST_F(DataFileHeaderCheckTest, VerifyingLeavesADamagedFileAloneAndRepairingMendsItForGood) {
  // The third definition starts at 512 + 2 * 768 = 2048, and its name at 2050 is a length byte
  // followed by the characters. The literal is split after the length byte because A is a hex
  // digit and would otherwise be read as part of the escape.
  CreateTable();
  // Field 3 takes the name of field 1 in capitals, the free list points past the end, and
  // ten stray bytes follow the last record.
  Patch(test::THREE_FIELD_HEADER_SIZE - 768 + kFieldNameAt, std::string("\x06"
                                                                        "AMOUNT",
                                                                        7));
  Patch32(kNextFreeRecordAt, 7);
  Append(std::string(10, 'x'));
  const std::string damaged = test::ReadFileContents(Path());

  TDataFile file(&Table);
  Open(file);
  EXPECT_EQ(ErrorCodeOf([&] { file.CheckHeader(); }), ZELTIM_HEADERCORRUPT);
  const TDataHeader before = file.Header();
  EXPECT_FALSE(file.RepairHeader(nullptr, true));
  EXPECT_EQ(test::ReadFileContents(Path()), damaged);
  EXPECT_EQ(file.Header().NextFreeRecord, before.NextFreeRecord);
  EXPECT_FALSE(file.Header().IsDirty);
  EXPECT_FALSE(file.FieldsAreDirty());
  EXPECT_EQ(file.GetFieldDefinitionByPos(1)->FieldName, "Amount");

  // The result tells that damage was found, so it is false even though the repair succeeds. The
  // file is cut to size at once, while names and header numbers change in memory and stay marked
  // dirty until the caller writes them.
  EXPECT_FALSE(file.RepairHeader(nullptr, false));
  EXPECT_EQ(test::ReadFileContents(Path()).size(),
            size_t(test::THREE_FIELD_HEADER_SIZE + 2 * kRecordLength));
  // Names are compared without regard to case. The earlier field gets the new name and the later
  // one keeps its own, although it was the later one that was patched.
  EXPECT_EQ(file.GetFieldDefinitionByPos(1)->FieldName, "_1Amount");
  EXPECT_EQ(file.GetFieldDefinitionByPos(3)->FieldName, "AMOUNT");
  EXPECT_EQ(file.Header().NextFreeRecord, 0);
  EXPECT_EQ(file.Header().NextEndingRecord, 3);
  EXPECT_TRUE(file.Header().IsDirty);
  EXPECT_TRUE(file.FieldsAreDirty());
  EXPECT_NO_THROW(file.CheckHeader());
  file.WriteFieldDefinitions();
  file.WriteHeader(false);
  file.CloseFile();

  // A new object reads from disk, so this shows that the repair was stored and not just held in
  // memory.
  TDataFile again(&Table);
  Open(again);
  EXPECT_NO_THROW(again.CheckHeader());
  EXPECT_TRUE(again.RepairHeader(nullptr, false));
}

TEST_F(DataFileHeaderCheckTest, StrayBytesAfterTheLastRecordAreCutAndNotCounted) {
  CreateTable();
  Append(std::string(10, 'x'));
  TDataFile file(&Table);
  Open(file);
  EXPECT_EQ(ErrorCodeOf([&] { file.CheckHeader(); }), ZELTIM_HEADERCORRUPT);
  EXPECT_FALSE(file.RepairHeader(nullptr, false));
  EXPECT_EQ(file.GetSize(), test::THREE_FIELD_HEADER_SIZE + 2 * kRecordLength);
  // Ten bytes are less than a record of 96, so the next number remains 3 for two records.
  EXPECT_EQ(file.Header().NextEndingRecord, 3);
  EXPECT_NO_THROW(file.CheckHeader());
}

}  // namespace
}  // namespace zeltim
