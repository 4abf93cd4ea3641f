// The data file on real files: creation, records through the cache, reopening, the checks of
// an open against damaged headers, the counters, lookups, locks and change detection.
#include "engine/storage/records/data_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/data_file_owner.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/file_contents.h"
#include "tests/support/stand_in_file_owner.h"
#include "tests/support/table_definitions.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;
using test::LaidOut;
using test::SampleField;

// The data file's owner: strict change detection, and a password check that takes up the
// cipher of the one password it knows.
class TFakeTable : public test::TStandInFileOwner<TDataFileOwner> {
 public:
  TFakeTable() {
    TableName = "Orders";
    IsStrict = true;
  }
  // The digest is noted before it is judged, so a refused attempt is recorded too. A table that
  // already has its cipher, such as one that CreateTable encrypted, keeps it.
  void VerifyDigest(const TMD5Digest& Digest) override {
    VerifiedDigests.push_back(Digest);
    if (Digest != DigestOfText(Password)) {
      RaiseEngineError(ZELTIM_NOTSUFFTABLERIGHTS, {.TableName = "Orders"});
    }
    if (!Encrypted()) UseCipher(Password);
  }

  std::string Password = "secret";
  std::vector<TMD5Digest> VerifiedDigests;
};

std::vector<TFieldDefinition> SampleFields() {
  return LaidOut({SampleField("Id", dtInteger), SampleField("Name", dtString, 0, 20),
                  SampleField("Note", dtBlob, stMemo), SampleField("Price", dtBCD)});
}

// The members are public because the damage cases in CorruptSizesAreReportedNotUsed patch the file
// through a DataFileTest reference, and C++ does not give a derived test class access to protected
// members through its base type.
class DataFileTest : public ::testing::Test {
 public:
  void SetUp() override { GetDataEngine()->Initialize("zeltim.lck"); }
  // The engine is shared by the whole process, so a signature set by one test must not reach the
  // next.
  void TearDown() override { GetDataEngine()->SetSignature(DEFAULT_ENGINE_SIGNATURE); }

  std::string Path() const { return Dir.File("orders.dat"); }

  // A closed data file with the fields and Records records whose ID is 100 + number.
  void CreateTable(const std::vector<TFieldDefinition>& Fields, int32_t Records = 0,
                   bool Encrypt = false) {
    TDataFile file(&Table);
    file.SetFileName(Path());
    file.CreateFile();
    // The cipher has to be in place before the records and definitions are written, while the
    // header receives the password's digest for a later open to check.
    if (Encrypt) Table.UseCipher(Table.Password);
    file.SetFieldDefinitions(Fields);
    file.UpdateHeader(0x041F, 1, 2, Encrypt, Encrypt ? DigestOfText(Table.Password) : TMD5Digest{},
                      "Customer orders", 4096, 512, 0);
    file.InitializeBuffers();
    for (int32_t n = 1; n <= Records; ++n) {
      TBuffer* buffer = nullptr;
      // On a new file the free list is empty, so the numbers come out as 1, 2, 3 and match n.
      ASSERT_TRUE(file.GetBuffer(nullptr, 0, file.GetNextFreeRecordNumber(), false, 0, buffer));
      auto* record = static_cast<TRecord*>(buffer);
      record->SetOriginalNumber(n);
      record->SetID(100 + n);
      record->SetStatus(RECORD_IN_USE);
      // Fetching a buffer for a new record does not count it; the record count has to be raised
      // separately.
      file.IncRecordCount();
      file.PutBuffer(record);
    }
    // Records go out first, then the definitions, then the header, whose single write leaves the
    // update stamp at 1.
    file.FlushBuffers();
    file.WriteFieldDefinitions();
    file.WriteHeader(false);
    file.CloseFile();
  }

  // Rewrites Count bytes of the file at Offset.
  void Patch(size_t Offset, const std::vector<uint8_t>& Bytes) {
    std::string content = test::ReadFileContents(Path());
    ASSERT_LE(Offset + Bytes.size(), content.size());
    std::memcpy(content.data() + Offset, Bytes.data(), Bytes.size());
    test::WriteFileContents(Path(), content);
  }
  void Patch16(size_t Offset, uint16_t Value) {
    // Low byte first: 900 is 0x0384 and becomes 84 03.
    Patch(Offset, {uint8_t(Value), uint8_t(Value >> 8)});
  }
  void Patch32(size_t Offset, int32_t Value) {
    std::vector<uint8_t> bytes(4);
    PutNativeValue<int32_t>(bytes.data(), Value);
    Patch(Offset, bytes);
  }

  // Opens the file with a new object that is gone on return, so a test can patch and try again.
  // The result is 0 when the open succeeds.
  int32_t OpenError() {
    TDataFile file(&Table);
    file.SetFileName(Path());
    return ErrorCodeOf([&] { file.OpenFile(); });
  }

  test::TTempDir Dir;
  TFakeTable Table;
};

TEST_F(DataFileTest, CreatedWrittenClosedAndReopened) {
  const zplat::TDateTime before = zplat::Now();
  CreateTable(SampleFields(), 3);
  const zplat::TDateTime after = zplat::Now();

  // The file: header, four definitions, three records of 25 + 5 + 21 + 9 + 35 = 95 -> 96 bytes.
  const std::string content = test::ReadFileContents(Path());
  ASSERT_EQ(content.size(), 512u + 4 * 768 + 3 * 96);
  // The second definition starts at 512 + 768 = 1280. Its name is at +2 as a length byte and
  // characters, and its type is at +164.
  EXPECT_EQ(content.substr(512 + 1 * 768 + 2, 5), std::string("\x04Name", 5));
  EXPECT_EQ(content[512 + 1 * 768 + 164], dtString);

  TDataFile file(&Table);
  file.SetFileName(Path());
  file.OpenFile();
  EXPECT_EQ(file.VersionNum(), 6);
  EXPECT_EQ(file.FieldCount(), 4);
  EXPECT_EQ(file.BlobFieldCount(), 1);
  EXPECT_EQ(file.RecordLength(), 96);
  EXPECT_EQ(file.RecordCount(), 3);
  EXPECT_EQ(file.IOBlocksUsed(), 3);
  EXPECT_EQ(file.HeaderSize(), 512 + 4 * 768);
  EXPECT_EQ(file.Description(), "Customer orders");
  EXPECT_EQ(file.LocaleID(), 0x041F);
  EXPECT_EQ(file.UserMajorVersion(), 1);
  EXPECT_EQ(file.UserMinorVersion(), 2);
  EXPECT_EQ(file.IndexPageSize(), 4096);
  EXPECT_EQ(file.BlobBlockSize(), 512);
  EXPECT_EQ(file.LastUpdateStamp(), 1);
  EXPECT_FALSE(file.Header().IsDirty);
  // LastUpdated is the local time of the write, stored less 693594 days. The stored
  // difference is about 647,000 days, where a double steps by some 10 microseconds, so the
  // value read back may lie up to one stored step outside the times taken around the write.
  const double stored = std::abs(file.Header().LastUpdated);
  // The stored value is negative, hence the absolute value above: the distance to the next larger
  // double is the step at that size.
  const double step = std::nextafter(stored, 1e300) - stored;
  EXPECT_GE(file.LastUpdated(), before - step);
  EXPECT_LE(file.LastUpdated(), after + step);
  EXPECT_DOUBLE_EQ(file.Header().LastUpdated, file.LastUpdated() - 693594.0);

  const std::vector<TFieldDefinition> fields = SampleFields();
  for (uint16_t i = 1; i <= 4; ++i) {
    const TFieldDefinition* d = file.GetFieldDefinitionByPos(i);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->FieldName, fields[i - 1].FieldName);
    EXPECT_EQ(d->DataSize, fields[i - 1].DataSize);
    EXPECT_EQ(d->Offset, fields[i - 1].Offset);
  }
  for (int32_t n = 1; n <= 3; ++n) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file.GetBuffer(nullptr, 0, n, false, 0, buffer));
    auto* record = static_cast<TRecord*>(buffer);
    EXPECT_EQ(record->OriginalNumber(), n);
    EXPECT_EQ(record->ID(), 100 + n);
    file.PutBuffer(record);
  }
  EXPECT_EQ(file.GetNextFreeRecordNumber(), 4);
}

TEST_F(DataFileTest, OpenRefusesOtherVersionsAndForeignSignatures) {
  CreateTable(SampleFields());
  // 900 is within the limit of 1024, so the count itself is accepted; the definitions would need
  // 512 + 900 * 768 = 691712 bytes, far more than the file has.
  Patch16(47, 900);  // more definitions than the file holds: a short read
  EXPECT_EQ(OpenError(), ZELTIM_READERR);
  Patch16(47, 4);
  // Byte 8 holds the version. 6 is the one that opens; 5 is reported as old and 7 as a bad
  // signature.
  Patch(8, {5});
  EXPECT_EQ(OpenError(), ZELTIM_OLDVERSION);
  Patch(8, {7});
  EXPECT_EQ(OpenError(), ZELTIM_BADSIGNATURE);
  Patch(8, {6});
  EXPECT_EQ(OpenError(), 0);
  Patch(9, {0x55});
  EXPECT_EQ(OpenError(), ZELTIM_BADSIGNATURE);
}

TEST_F(DataFileTest, BuiltInSignatureIsAcceptedBesideTheConfiguredOne) {
  CreateTable(SampleFields());  // stamped with the built-in signature
  GetDataEngine()->SetSignature("'Company7'");
  EXPECT_EQ(OpenError(), 0);
  // Creating again replaces the file at the same path. It now carries the configured signature,
  // which after the next change matches neither the configured nor the built-in one.
  CreateTable(SampleFields());  // stamped with the configured one
  EXPECT_EQ(OpenError(), 0);
  GetDataEngine()->SetSignature("'Company8'");
  EXPECT_EQ(OpenError(), ZELTIM_BADSIGNATURE);
}

TEST_F(DataFileTest, CorruptSizesAreReportedNotUsed) {
  struct Case {
    const char* What;
    std::function<void(DataFileTest&)> Damage;
  };
  // Field 2 ("Name") lies at 512 + 768; its offset at +172, its data size at +169.
  const size_t name = 512 + 768;
  // Offsets in the header: 29 next record number, 45 record length, 47 field count, 49 BLOB field
  // count, 51 BLOB block size, 59 index page size. A record length of 88 is a multiple of 8 but
  // smaller than the 96 that these fields need.
  const Case cases[] = {
      {"1025 fields", [](DataFileTest& t) { t.Patch16(47, 1025); }},
      {"record length not a multiple of 8", [](DataFileTest& t) { t.Patch16(45, 100); }},
      {"record length 65528 + 1", [](DataFileTest& t) { t.Patch16(45, 65529); }},
      {"record length below its fields", [](DataFileTest& t) { t.Patch16(45, 88); }},
      {"record length 0", [](DataFileTest& t) { t.Patch16(45, 0); }},
      {"257 BLOB fields", [](DataFileTest& t) { t.Patch16(49, 257); }},
      {"index page size 0", [](DataFileTest& t) { t.Patch32(59, 0); }},
      {"index page size 32768", [](DataFileTest& t) { t.Patch32(59, 32768); }},
      {"BLOB block size 32", [](DataFileTest& t) { t.Patch32(51, 32); }},
      {"BLOB block size negative", [](DataFileTest& t) { t.Patch32(51, -512); }},
      {"BLOB block size not a multiple of 8", [](DataFileTest& t) { t.Patch32(51, 516); }},
      {"no next record", [](DataFileTest& t) { t.Patch32(29, 0); }},
      {"field offset past the record", [&](DataFileTest& t) { t.Patch16(name + 172, 90); }},
      {"field offset in the prefix", [&](DataFileTest& t) { t.Patch16(name + 172, 3); }},
      {"field size its type does not give", [&](DataFileTest& t) { t.Patch16(name + 169, 60000); }},
      {"field length making it overflow",
       [&](DataFileTest& t) {
         // Length and size are changed together so that they agree with each other (500 + 1 =
         // 501); what is left to object to is that the value does not fit into 96 bytes.
         t.Patch16(name + 166, 500);
         t.Patch16(name + 169, 501);
       }},
  };
  for (const Case& c : cases) {
    // The table is built anew for each case, so damage does not add up.
    CreateTable(SampleFields(), 2);
    c.Damage(*this);
    EXPECT_EQ(OpenError(), ZELTIM_HEADERCORRUPT) << c.What;
  }
}

TEST_F(DataFileTest, TheLargestLayoutsOpen) {
  // 1,024 fields.
  std::vector<TFieldDefinition> many;
  for (int i = 0; i < 1024; ++i) many.push_back(SampleField("F" + std::to_string(i), dtBoolean));
  CreateTable(LaidOut(many), 1);
  EXPECT_EQ(OpenError(), 0);

  // A record of 65,528 bytes: 25 + 127 fields of 512 + 1 bytes + one of 351 + 1.
  std::vector<TFieldDefinition> wide;
  // A field costs its size plus a flag byte: 127 * 513 = 65151, plus 352 and the 25-byte prefix,
  // gives 65528, the largest multiple of 8 that 16 bits can hold.
  for (int i = 0; i < 127; ++i)
    wide.push_back(SampleField("W" + std::to_string(i), dtBytes, 0, 512));
  wide.push_back(SampleField("Last", dtBytes, 0, 351));
  CreateTable(LaidOut(wide), 2);
  TDataFile file(&Table);
  file.SetFileName(Path());
  file.OpenFile();
  EXPECT_EQ(file.RecordLength(), 65528);
  TBuffer* buffer = nullptr;
  // Record 2 begins 65528 bytes after record 1, so finding ID 102 there shows that positions are
  // worked out correctly at the largest record length.
  ASSERT_TRUE(file.GetBuffer(nullptr, 0, 2, false, 0, buffer));
  EXPECT_EQ(static_cast<TRecord*>(buffer)->ID(), 102);
  file.PutBuffer(buffer);
}

// SetFieldDefinitions is called repeatedly on one file object. A successful call replaces the list
// of the one before, so the limits can be tried one after another without creating the file again.
TEST_F(DataFileTest, DefinitionLimitsWhenATableIsBuilt) {
  TDataFile file(&Table);
  file.SetFileName(Path());
  file.CreateFile();

  std::vector<TFieldDefinition> blobs;
  for (int i = 0; i < 256; ++i) blobs.push_back(SampleField("B" + std::to_string(i), dtBlob));
  file.SetFieldDefinitions(LaidOut(blobs));
  EXPECT_EQ(file.BlobFieldCount(), 256);
  blobs.push_back(SampleField("OneMore", dtBlob));
  EXPECT_EQ(ErrorCodeOf([&] { file.SetFieldDefinitions(LaidOut(blobs)); }), ZELTIM_BLOBLIMIT);

  // Stored sizes of 65,503 bytes (flag bytes included) give 65,528; one more is too big.
  std::vector<TFieldDefinition> wide;
  for (int i = 0; i < 127; ++i)
    wide.push_back(SampleField("W" + std::to_string(i), dtBytes, 0, 512));
  wide.push_back(SampleField("Last", dtBytes, 0, 351));
  file.SetFieldDefinitions(LaidOut(wide));
  EXPECT_EQ(file.RecordLength(), 65528);
  // One byte more gives 65529, which would round up to 65536.
  wide.back() = SampleField("Last", dtBytes, 0, 352);
  EXPECT_EQ(ErrorCodeOf([&] { file.SetFieldDefinitions(LaidOut(wide)); }), ZELTIM_RECTOOBIG);

  // A computed field takes no room in the record.
  std::vector<TFieldDefinition> computed = LaidOut({SampleField("A", dtString, 0, 512)});
  // The computed field is added after LaidOut has placed the other one, and it must be marked
  // before SetFieldDefinitions adds up the record length. It still counts as a field.
  computed.push_back(SampleField("C", dtString, stWideChar, 256));
  computed.back().ExpressionField = true;
  file.SetFieldDefinitions(computed);
  EXPECT_EQ(file.RecordLength(), 25 + 514 + 5);  // 539 rounded up to 544
  EXPECT_EQ(file.FieldCount(), 2);

  std::vector<TFieldDefinition> tooMany(1025, SampleField("X", dtBoolean));
  EXPECT_EQ(ErrorCodeOf([&] { file.SetFieldDefinitions(tooMany); }), ZELTIM_FLDLIMIT);

  // A BLOB block size the open would refuse is refused here, even without BLOB fields, and
  // the header keeps what it had.
  for (int32_t blockSize : {0, 56, 516, 65544}) {
    // 0 and 56 are below 64, 516 is not a multiple of 8, and 65544 is above 65536.
    EXPECT_EQ(ErrorCodeOf(
                  [&] { file.UpdateHeader(0, 0, 0, false, TMD5Digest{}, "", 4096, blockSize, 0); }),
              ZELTIM_BLOBLIMIT)
        << blockSize;
  }
  EXPECT_EQ(file.BlobBlockSize(), 0);
  file.UpdateHeader(0, 0, 0, false, TMD5Digest{}, "", 4096, 65536, 0);
  EXPECT_EQ(file.BlobBlockSize(), 65536);
}

TEST_F(DataFileTest, CountersAndTheFreeRecordList) {
  TDataFile file(&Table);
  file.SetFileName(Path());
  file.CreateFile();
  file.SetFieldDefinitions(SampleFields());
  file.WriteHeader(true);
  EXPECT_FALSE(file.Header().IsDirty);

  file.SetLastRecordID(0);  // unchanged: stays clean
  file.SetRecordCount(0);
  file.SetNextFreeRecordNumber(0);
  EXPECT_FALSE(file.Header().IsDirty);

  // One below the largest int32_t, so the next ID is the last one, and the one after it starts
  // again at 1, not at 0 or below.
  file.SetLastRecordID(2147483646);
  EXPECT_TRUE(file.Header().IsDirty);
  EXPECT_EQ(file.GetNextRecordID(), 2147483647);
  EXPECT_EQ(file.GetNextRecordID(), 1);
  EXPECT_EQ(file.GetLastRecordID(), 1);
  file.SetLastBlobSignature(2147483647);
  EXPECT_EQ(file.GetNextBlobSignature(), 1);
  file.SetLastAutoIncID(41);
  EXPECT_EQ(file.GetLastAutoIncID(), 41);

  EXPECT_EQ(file.GetNextFreeRecordNumber(), 1);  // empty list: the next at the end
  // A number that heads the free list is preferred to a new one at the end.
  file.SetNextFreeRecordNumber(7);
  EXPECT_EQ(file.GetNextFreeRecordNumber(), 7);
  file.IncRecordCount();
  file.IncRecordCount();
  file.DecRecordCount();
  EXPECT_EQ(file.RecordCount(), 1);
}

TEST_F(DataFileTest, ClearHeaderEmptiesTheTableButKeepsTheBlobSignature) {
  CreateTable(SampleFields(), 3);
  TDataFile file(&Table);
  file.SetFileName(Path());
  file.OpenFile();
  // The signature counter survives the clearing, unlike the record ID, so new BLOBs go on from 55
  // instead of starting again with signatures already given out.
  file.SetLastBlobSignature(55);
  file.SetNextFreeRecordNumber(2);
  file.ClearHeader();
  EXPECT_EQ(file.RecordCount(), 0);
  EXPECT_EQ(file.GetLastRecordID(), 0);
  EXPECT_EQ(file.GetNextFreeRecordNumber(), 1);
  EXPECT_EQ(file.GetLastBlobSignature(), 55);
  EXPECT_EQ(file.FieldCount(), 4);
  EXPECT_EQ(file.GetSize(), 512 + 4 * 768);
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file.GetBuffer(nullptr, 0, file.GetNextFreeRecordNumber(), false, 0, buffer));
  EXPECT_EQ(buffer->Number(), 1);
  file.PutBuffer(buffer);
}

TEST_F(DataFileTest, FieldLookups) {
  CreateTable(SampleFields());
  TDataFile file(&Table);
  file.SetFileName(Path());
  file.OpenFile();

  // The two built-in fields can be looked up although FieldCount does not include them; their
  // numbers are at the top of the 16-bit range, away from those of the table's own fields. Names
  // match without regard to case.
  EXPECT_EQ(file.GetFieldNumber("recordhash"), 0xFFFE);
  EXPECT_EQ(file.GetFieldNumber("RECORDID"), 0xFFFF);
  EXPECT_EQ(file.GetFieldNumber("price"), 4);
  EXPECT_EQ(file.GetFieldNumber("Missing"), 0);
  EXPECT_EQ(file.GetFieldDefinitionByName("recordHash")->FieldNum, 0xFFFE);
  EXPECT_EQ(file.GetFieldDefinitionByPos(0xFFFF)->Offset, 5);
  EXPECT_EQ(file.GetFieldDefinitionByNumber(0xFFFE)->DataSize, 16);
  // The table's own positions run from 1 to 4; the neighbours on both sides give null, while an
  // update at position 5 below raises an error.
  EXPECT_EQ(file.GetFieldDefinitionByPos(0), nullptr);
  EXPECT_EQ(file.GetFieldDefinitionByPos(5), nullptr);
  EXPECT_EQ(file.GetFieldDefinitionByName("Missing"), nullptr);
  EXPECT_EQ(file.GetFieldDefinitionByNumber(9), nullptr);

  TFieldDefinition* name = file.GetFieldDefinitionByName("NAME");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->FieldPos, 2);
  EXPECT_EQ(file.GetFieldDefinitionByNumber(3)->FieldPos, 3);

  TFieldDefinition change = *name;
  change.FieldName = "Customer";
  change.Default = "n/a";
  change.DataSize = 1;  // the layout is not taken over
  file.UpdateFieldDefinitionByPos(2, change);
  EXPECT_TRUE(file.FieldsAreDirty());
  EXPECT_EQ(file.GetFieldDefinitionByPos(2)->FieldName, "Customer");
  EXPECT_EQ(file.GetFieldDefinitionByPos(2)->DataSize, 21);
  EXPECT_EQ(ErrorCodeOf([&] { file.UpdateFieldDefinitionByPos(5, change); }), ZELTIM_OUTOFRANGE);
  // True when something was written; the write clears the dirty mark, so the second call has
  // nothing to do.
  EXPECT_TRUE(file.WriteFieldDefinitions());
  EXPECT_FALSE(file.WriteFieldDefinitions());
  file.CloseFile();
  file.OpenFile();
  EXPECT_EQ(file.GetFieldNumber("customer"), 2);
  EXPECT_EQ(file.GetFieldDefinitionByPos(2)->Default, "n/a");
}

TEST_F(DataFileTest, EncryptedDefinitionsAndRecords) {
  CreateTable(SampleFields(), 2, /*Encrypt=*/true);
  const std::string content = test::ReadFileContents(Path());
  // The definitions are enciphered; the header never is.
  EXPECT_NE(content.substr(512 + 2, 3), std::string("\x02Id", 3));
  EXPECT_EQ(uint8_t(content[172]), 1);
  // The description is stored in clear as a length byte (0x0F = 15) and characters. The literal is
  // split because C is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(content.substr(71, 16),
            "\x0F"
            "Customer orders");

  // This owner starts without a cipher, so reading the names and IDs depends on VerifyDigest
  // taking it up during the open.
  TFakeTable reader;
  TDataFile file(&reader);
  file.SetFileName(Path());
  file.OpenFile();
  ASSERT_EQ(reader.VerifiedDigests.size(), 1u);
  EXPECT_EQ(reader.VerifiedDigests[0], DigestOfText("secret"));
  EXPECT_EQ(file.GetFieldDefinitionByPos(1)->FieldName, "Id");
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file.GetBuffer(nullptr, 0, 2, false, 0, buffer));
  EXPECT_EQ(static_cast<TRecord*>(buffer)->ID(), 102);
  file.PutBuffer(buffer);
  file.CloseFile();

  TFakeTable stranger;
  stranger.Password = "guess";
  TDataFile refused(&stranger);
  refused.SetFileName(Path());
  EXPECT_EQ(ErrorCodeOf([&] { refused.OpenFile(); }), ZELTIM_NOTSUFFTABLERIGHTS);
  // The error raised in VerifyDigest ends the open and leaves the file closed.
  EXPECT_FALSE(refused.IsOpen());
}

TEST_F(DataFileTest, RecordTableAndSemaphoreLocks) {
  CreateTable(SampleFields(), 2);
  // Two objects on one file act as two users: a lock taken through one keeps the other out, even
  // inside one process.
  TDataFile a(&Table), b(&Table);
  a.SetFileName(Path());
  b.SetFileName(Path());
  a.OpenFile();
  b.OpenFile();
  EXPECT_TRUE(a.LockRecord(1));
  EXPECT_FALSE(b.LockRecord(1));
  EXPECT_TRUE(b.LockRecord(2));
  EXPECT_FALSE(b.LockTable());  // a record of the table is locked
  EXPECT_TRUE(a.UnlockRecord(1));
  EXPECT_TRUE(b.UnlockRecord(2));
  EXPECT_TRUE(b.LockTable());
  // The table lock also covers record numbers that do not exist yet; the table has two records.
  EXPECT_FALSE(a.LockRecord(5));
  EXPECT_TRUE(b.UnlockTable());
  EXPECT_TRUE(a.LockSemaphore(3));
  EXPECT_FALSE(b.LockSemaphore(3));
  EXPECT_TRUE(b.LockSemaphore(4));
  EXPECT_TRUE(a.LockTable());  // semaphores lie outside the record range
  EXPECT_TRUE(a.UnlockTable());
  EXPECT_TRUE(a.UnlockSemaphore(3));
  EXPECT_TRUE(b.UnlockSemaphore(4));
}

TEST_F(DataFileTest, ChangesOfAnotherWriterAreSeenAndDamageIsRefused) {
  CreateTable(SampleFields(), 1);
  TDataFile writer(&Table), reader(&Table);
  writer.SetFileName(Path());
  reader.SetFileName(Path());
  writer.OpenFile();
  reader.OpenFile();
  EXPECT_FALSE(reader.CheckForChanges());
  // Handing out an ID changes the header, and writing it gives the file a new stamp that the
  // reader can notice.
  writer.GetNextRecordID();
  writer.WriteHeader(false);
  EXPECT_TRUE(reader.CheckForChanges());
  EXPECT_EQ(reader.GetLastRecordID(), writer.GetLastRecordID());
  EXPECT_FALSE(reader.CheckForChanges());

  // A header whose sizes no longer fit the definitions in memory is damage; the header in
  // memory stays.
  const int32_t stamp = reader.LastUpdateStamp();
  // 104 is a multiple of 8 and large enough for the fields, so the header would pass on its own;
  // it fails because the reader's definitions give 96.
  Patch16(45, 104);
  // The stamp is at offset 0; moving it on marks the header as changed by another writer.
  Patch32(0, stamp + 1);
  EXPECT_EQ(ErrorCodeOf([&] { reader.CheckForChanges(); }), ZELTIM_HEADERCORRUPT);
  EXPECT_EQ(reader.RecordLength(), 96);
  EXPECT_EQ(reader.LastUpdateStamp(), stamp);
  // The refused header left the reader's stamp at the old value, so the next check still sees a
  // difference and reads the header again.
  Patch16(45, 65535);
  EXPECT_EQ(ErrorCodeOf([&] { reader.CheckForChanges(); }), ZELTIM_HEADERCORRUPT);
}

TEST_F(DataFileTest, RecordAccessorsMarkTheBufferDirty) {
  CreateTable(SampleFields(), 1);
  TDataFile file(&Table);
  file.SetFileName(Path());
  file.OpenFile();
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file.GetBuffer(nullptr, 0, 1, false, 0, buffer));
  auto* record = static_cast<TRecord*>(buffer);
  // Setting the original number alone does not mark the buffer. The same number serves as the
  // free-list link once the record is free, which is why 9 comes back below.
  record->SetOriginalNumber(9);
  EXPECT_FALSE(record->IsDirty());
  EXPECT_EQ(record->NextFreeNumber(), 0);  // in use: no free-list link
  record->SetStatus(RECORD_FREE);
  EXPECT_TRUE(record->IsDirty());
  EXPECT_EQ(record->NextFreeNumber(), 9);
  // The mark is cleared so that the next check shows what the following setter does by itself.
  record->SetIsDirty(false);
  record->SetNextFreeNumber(4);
  EXPECT_TRUE(record->IsDirty());
  record->SetIsDirty(false);
  TMD5Digest hash = DigestOfText("x");
  record->SetHash(hash);
  EXPECT_TRUE(record->IsDirty());
  EXPECT_EQ(record->Hash(), hash);
  file.PutBuffer(record);
  file.FreeBuffers();
}

}  // namespace
}  // namespace zeltim
