// Table information of open and closed cursors: the same answers from the open table and
// from the header on disk, a header rewritten by another process, files that are no table of
// this engine, encrypted tables and their passwords, and the header of an older version.
#include <sys/stat.h>

#include <array>
#include <cmath>

#include "engine/cursor/legacy/old_data_header.h"
#include "engine/storage/crypto/scramble_bytes.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/values/native_value_bytes.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"

namespace zeltim::test {
namespace {

using CursorTableInfoTest = CursorTest;

// Every header-based answer of a cursor, so that an open and a closed one can be compared.
struct TInfo {
  int32_t LastAutoIncID, BlobBlockSize, BlobBlockBufferSize, IndexPageSize, IndexPageBufferSize,
      LocaleID;
  uint16_t UserMajorVersion, UserMinorVersion;
  std::string Description, VersionNum, Password;
  bool Encrypted;
  double LastUpdated;
  // The default comparison covers all members, so one added later is compared without further
  // work. LastUpdated is compared exactly, which holds as long as both cursors take it from the
  // same header.
  bool operator==(const TInfo&) const = default;
};

// The values are matched to the members by position alone. Many have the same type, so two swapped
// lines would still compile; keep this order equal to the declaration.
TInfo InfoOf(TDataCursor& Cursor) {
  return {Cursor.LastAutoIncID(),
          Cursor.BlobBlockSize(),
          Cursor.BlobBlockBufferSize(),
          Cursor.IndexPageSize(),
          Cursor.IndexPageBufferSize(),
          Cursor.LocaleID(),
          Cursor.UserMajorVersion(),
          Cursor.UserMinorVersion(),
          Cursor.Description(),
          Cursor.VersionNum(),
          Cursor.Password(),
          Cursor.Encrypted(),
          Cursor.LastUpdated()};
}

// Reads the closed cursor first, while this test has no cursor open, then compares the open one
// with that result, and finally asks the closed one again while the table is open.
TEST_F(CursorTableInfoTest, OpenAndClosedCursorsAgree) {
  CreateOrders();
  TDataCursor& closed = NewCursor();
  const TInfo onDisk = InfoOf(closed);
  EXPECT_EQ(onDisk.LastAutoIncID, ORDERS_LAST_AUTO_INC);
  EXPECT_EQ(onDisk.BlobBlockSize, ORDERS_BLOB_BLOCK_SIZE);
  // The usable part of a BLOB block is 18 bytes smaller than the block, and that of an index page
  // 13 bytes smaller than the page.
  EXPECT_EQ(onDisk.BlobBlockBufferSize, ORDERS_BLOB_BLOCK_SIZE - 18);
  EXPECT_EQ(onDisk.IndexPageSize, ORDERS_INDEX_PAGE_SIZE);
  EXPECT_EQ(onDisk.IndexPageBufferSize, ORDERS_INDEX_PAGE_SIZE - 13);
  EXPECT_EQ(onDisk.UserMajorVersion, 3);
  EXPECT_EQ(onDisk.UserMinorVersion, 4);
  EXPECT_EQ(onDisk.Description, "Orders of the year");
  EXPECT_EQ(onDisk.VersionNum, "4.00");
  EXPECT_FALSE(onDisk.Encrypted);
  // A tolerance is needed because the clock moves on between creating the table and this check.
  EXPECT_LT(std::fabs(onDisk.LastUpdated - zplat::Now()), 1.0);
  // What only the open table knows is empty on a closed cursor.
  EXPECT_EQ(closed.TotalRecordCount(), 0);
  EXPECT_EQ(closed.TableSize(), 0);
  EXPECT_EQ(closed.PhysicalFieldCount(), 0);

  TDataCursor& open = OpenCursor();
  EXPECT_EQ(InfoOf(open), onDisk);
  EXPECT_EQ(InfoOf(closed), onDisk);
  EXPECT_EQ(open.PhysicalFieldCount(), 4);
  EXPECT_EQ(open.BlobFieldCount(), 1);
  // The table's size is the sum of its three files, so each has to be counted exactly once.
  EXPECT_EQ(open.TableSize(), open.DataFileSize() + open.IndexFileSize() + open.BlobFileSize());
  EXPECT_GT(open.BlobFileSize(), 0);
  EXPECT_TRUE(open.HasAutoIncFields());
  EXPECT_TRUE(open.HasValidityChecks());
  EXPECT_TRUE(open.HasDefaultValues());
  EXPECT_FALSE(open.HasExpressionFields());
}

// The closed cursor must read the header anew for each question, since nothing tells it about a
// change made in another process.
TEST_F(CursorTableInfoTest, ClosedCursorSeesAHeaderAnotherProcessRewrote) {
  CreateOrders();
  TDataCursor& closed = NewCursor();
  // This first read matters: a cursor that kept the header from here would give the old
  // description after the rewrite.
  EXPECT_EQ(closed.Description(), "Orders of the year");
  const std::string folder = FDir.Path();
  EXPECT_EQ(RunInChildProcess([&] {
              TDataTable& table = OpenSampleInChild(folder);
              // The child changes the header under the table's write lock and flushes before
              // unlocking, so the new header has left its buffers by the time others can take the
              // lock. The values 9, 8 and 500 are the ones expected below.
              table.WriteLockTable();
              table.UpdateDataHeader(0, 9, 8, false, "", "Rewritten elsewhere",
                                     ORDERS_INDEX_PAGE_SIZE, ORDERS_BLOB_BLOCK_SIZE, 500);
              table.FlushBuffers(false, true, false, false, false);
              table.WriteUnlockTable();
              return 0;
            }),
            0);
  EXPECT_EQ(closed.Description(), "Rewritten elsewhere");
  EXPECT_EQ(closed.LastAutoIncID(), 500);
  EXPECT_EQ(closed.UserMajorVersion(), 9);
  EXPECT_EQ(closed.UserMinorVersion(), 8);
}

// Reading the header must not ask for write access to the file, and opening the table must fall
// back to read-only rather than fail.
TEST_F(CursorTableInfoTest, ClosedCursorReadsATableWhoseFileIsReadOnly) {
  CreateOrders();
  ASSERT_EQ(::chmod(TablePath(".dat").c_str(), 0444), 0);
  TDataCursor& closed = NewCursor();
  EXPECT_EQ(closed.Description(), "Orders of the year");
  TDataCursor& open = OpenCursor();
  EXPECT_TRUE(open.MarkedReadOnly());
  EXPECT_TRUE(open.ReadOnly());
  EXPECT_EQ(closed.LastAutoIncID(), ORDERS_LAST_AUTO_INC);
}

// Damaged or foreign files must all give the same error, however far the header can be read, and a
// file that does not exist must give a different one.
TEST_F(CursorTableInfoTest, FilesThatAreNoTableOfThisEngineGiveBadSignature) {
  CreateOrders();
  const std::string image = ReadFileContents(TablePath(".dat"));
  TDataCursor& cursor = NewCursor();
  // The cases patch a good image: byte 8 is the version and bytes 9 to 24 are the signature. The
  // short files keep a believable beginning, so only their length gives them away; the old version
  // gets 109 bytes, fewer than its header needs.
  const struct {
    const char* Case;
    std::string Bytes;
  } cases[] = {
      {"version 9", image.substr(0, 8) + '\x09' + image.substr(9)},
      {"foreign signature", image.substr(0, 9) + std::string(16, 'S') + image.substr(25)},
      {"100 bytes", image.substr(0, 100)},
      {"current version cut short", image.substr(0, 300)},
      {"old version cut short", image.substr(0, 8) + '\x05' + image.substr(9, 100)},
      {"empty", ""},
  };
  // One cursor serves all the cases, so each file is judged afresh, and an earlier failure does
  // not stick to the cursor.
  for (const auto& c : cases) {
    WriteFileContents(TablePath(".dat"), c.Bytes);
    EXPECT_EQ(ErrorCodeOf([&] { cursor.Description(); }), ZELTIM_BADSIGNATURE) << c.Case;
  }
  ::unlink(TablePath(".dat").c_str());
  // With the file gone the operating system's error comes through, so a missing table can be told
  // from a damaged one.
  EXPECT_EQ(ErrorCodeOf([&] { cursor.Description(); }), ZELTIM_OSENOENT);
}

// The acceptance goes one way only: an engine with its own signature still reads tables with the
// built-in one, but not the reverse.
TEST_F(CursorTableInfoTest, BuiltInSignatureIsAcceptedUnderAConfiguredOne) {
  TDataEngine& engine = *GetDataEngine();
  CreateOrders();
  // Set only after the table has been created, so the file on disk carries the built-in signature.
  engine.SetSignature("'OTHER 99'");
  EXPECT_EQ(NewCursor().Description(), "Orders of the year");
  // A table made under the configured signature is foreign to an engine without it.
  Directory()->DeleteDataTable(SAMPLE_TABLE);
  CreateOrders();
  engine.SetSignature(DEFAULT_ENGINE_SIGNATURE);
  EXPECT_EQ(ErrorCodeOf([&] { NewCursor().Description(); }), ZELTIM_BADSIGNATURE);
}

// Refuses to give a password and counts the requests through ClientData, which has to point to an
// int.
bool Decline(void* ClientData) {
  ++*static_cast<int*>(ClientData);
  return false;
}

// ClientData is the asking session itself. The password is added before true is returned, so it is
// there when the session's passwords are tried again.
bool SupplySecret(void* ClientData) {
  static_cast<TDataSession*>(ClientData)->AddPassword("secret");
  return true;
}

// Goes through three states of a session without the password: no callback, one that declines and
// one that supplies it.
TEST_F(CursorTableInfoTest, EncryptedTableNeedsItsPasswordAlsoWhenClosed) {
  Directory()->DataSession()->AddPassword("secret");
  CreateOrders(true, "secret");

  // Another session, which does not hold the password.
  TDataDirectory* other = OpenDirectory(NewSession());
  TDataSession& session = *other->DataSession();
  TDataCursor& cursor = NewCursor(other);
  // Even a plain number such as the block size is refused, so the rights are checked before any
  // part of the header is given out.
  EXPECT_EQ(ErrorCodeOf([&] { cursor.BlobBlockSize(); }), ZELTIM_NOTSUFFTABLERIGHTS);
  int asked = 0;
  session.SetPasswordCallback(&asked, Decline);
  EXPECT_EQ(ErrorCodeOf([&] { cursor.Description(); }), ZELTIM_NOTSUFFTABLERIGHTS);
  // Exactly one request: a declined password ends the attempt instead of asking again.
  EXPECT_EQ(asked, 1);

  session.SetPasswordCallback(&session, SupplySecret);
  EXPECT_EQ(cursor.Description(), "Orders of the year");
  EXPECT_TRUE(cursor.Encrypted());
  EXPECT_EQ(cursor.Password(), "secret");
  // The supplied password stays with the session, so opening the table and reading the header
  // again both work and give it back in plain form.
  cursor.OpenCursor(false);
  EXPECT_EQ(cursor.Password(), "secret");
  TDataHeader header;
  std::string password;
  cursor.GetDataHeader(header, password);
  EXPECT_EQ(password, "secret");
}

// An old header image as the older engines wrote it.
std::string OldHeaderImage(uint8_t Version, const std::string& Password = {}) {
  // The image starts out zeroed, so bytes not set below, such as the one at 111, are 0. Fields
  // follow each other without alignment, for instance a 32-bit number at 9, so each is written by
  // its byte offset.
  std::array<uint8_t, OLD_DATA_HEADER_SIZE> image{};
  uint8_t* p = image.data();
  PutNativeValue<int32_t>(p + 0, 17);   // update stamp
  PutNativeValue<int32_t>(p + 4, 512);  // BLOB block size
  p[8] = Version;
  PutNativeValue<int32_t>(p + 9, 0);     // next free record
  PutNativeValue<int32_t>(p + 13, 11);   // next ending record
  PutNativeValue<int32_t>(p + 17, 77);   // the one ID counter
  PutNativeValue<uint16_t>(p + 21, 64);  // record length
  PutNativeValue<uint16_t>(p + 23, 2);   // fields
  PutNativeValue<uint16_t>(p + 25, 1);   // BLOB fields
  PutNativeValue<double>(p + 27, -1000.5);
  const std::string description = "Old register";
  // Texts are stored as a length byte followed by the characters: 12 at byte 35, then the
  // description from 36 on.
  p[35] = static_cast<uint8_t>(description.size());
  std::copy(description.begin(), description.end(), p + 36);
  p[87] = static_cast<uint8_t>(Password.size());
  std::copy(Password.begin(), Password.end(), p + 88);
  if (!Password.empty()) {
    // The flag for encryption at byte 86 lies between the two scrambled ranges, 35 to 85 and 87 to
    // 102, and stays readable. The length bytes are scrambled along with their texts, so this has
    // to come after both have been written.
    p[86] = 1;
    ScrambleBytes(p + 35, 51, OLD_HEADER_UP_SEED, OLD_HEADER_DOWN_SEED);
    ScrambleBytes(p + 87, 16, OLD_HEADER_UP_SEED, OLD_HEADER_DOWN_SEED);
  }
  PutNativeValue<uint16_t>(p + 103, 0x041F);  // language: Turkish
  PutNativeValue<uint16_t>(p + 105, 1);       // sort identifier
  PutNativeValue<uint16_t>(p + 107, 2);
  PutNativeValue<uint16_t>(p + 109, 5);
  PutNativeValue<int32_t>(p + 112, 33);  // last BLOB signature
  return std::string(image.begin(), image.end());
}

// Each image differs only in its version byte, so differing results come from the conversion
// alone.
TEST_F(CursorTableInfoTest, OlderVersionHeaderReadsConverted) {
  TDataCursor& cursor = NewCursor();
  const struct {
    uint8_t Version;
    const char* Text;
    // The image holds 33 in every case, but versions 3 and 0 must read as 0: there the bytes are
    // not taken as a BLOB signature.
    int32_t LastBlobSignature;
  } cases[] = {{5, "3.00", 33}, {4, "2.00", 33}, {3, "1.08", 0}, {0, "1.00", 0}};
  for (const auto& c : cases) {
    WriteFileContents(TablePath(".dat"), OldHeaderImage(c.Version));
    TDataHeader header;
    std::string password;
    cursor.GetDataHeader(header, password);
    EXPECT_EQ(header.VersionNum, c.Version);
    // The old header has a single ID counter, which has to supply both of the newer ones.
    EXPECT_EQ(header.LastRecordID, 77);
    EXPECT_EQ(header.LastAutoIncID, 77);
    // The old image has no place for a record count or an index page size, so the conversion fills
    // in 0 and 4096.
    EXPECT_EQ(header.RecordCount, 0);
    EXPECT_EQ(header.IndexPageSize, 4096);
    EXPECT_EQ(header.NextEndingRecord, 11);
    EXPECT_EQ(header.RecordLength, 64);
    EXPECT_EQ(header.LastBlobSignature, c.LastBlobSignature);
    // The locale combines the two old numbers: sort identifier 1 in the upper 16 bits and language
    // 041F in the lower.
    EXPECT_EQ(header.LocaleID, 0x0001041F);
    // The image carries no signature, so the converted header takes the digest of the running
    // engine.
    EXPECT_EQ(header.FileSignature, GetDataEngine()->SignatureDigest());
    EXPECT_EQ(cursor.VersionNum(), c.Text);
    EXPECT_EQ(cursor.Description(), "Old register");
    EXPECT_EQ(cursor.LastAutoIncID(), 77);
    EXPECT_EQ(cursor.IndexPageSize(), 4096);
    EXPECT_EQ(cursor.UserMajorVersion(), 2);
    EXPECT_EQ(cursor.UserMinorVersion(), 5);
    // The stored time counts from another starting point, so the conversion shifts it by a
    // constant; the negative value with a fraction shows that neither sign nor time of day is
    // lost.
    EXPECT_DOUBLE_EQ(cursor.LastUpdated(), -1000.5 + LAST_UPDATED_DELTA);
  }
}

// The same cursor is refused first and succeeds once its session holds the password, so the check
// is made again on each call. The description was scrambled as well, so reading it correctly shows
// that both ranges are restored.
TEST_F(CursorTableInfoTest, EncryptedOlderHeaderNeedsItsUnscrambledPassword) {
  WriteFileContents(TablePath(".dat"), OldHeaderImage(5, "geheim"));
  TDataCursor& cursor = NewCursor();
  EXPECT_EQ(ErrorCodeOf([&] { cursor.Description(); }), ZELTIM_NOTSUFFTABLERIGHTS);
  Directory()->DataSession()->AddPassword("geheim");
  EXPECT_TRUE(cursor.Encrypted());
  EXPECT_EQ(cursor.Description(), "Old register");
  EXPECT_EQ(cursor.Password(), "geheim");
}

}  // namespace
}  // namespace zeltim::test
