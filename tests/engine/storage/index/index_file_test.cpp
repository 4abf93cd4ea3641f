// The index file on disk: its layout, the checks of an open, encryption of the header and the
// definitions, and adding, removing and finding indexes.
#include "engine/storage/index/index_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_header.h"
#include "engine/storage/values/field_types.h"
#include "tests/engine/storage/index/index_test_table.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;

// Slot 0, the primary index, follows the 512-byte header directly. Slot 31, the full-text index,
// ends at 512 + 32 * 768 = 25,088, where the first page begins.
constexpr size_t kSlotAt = 512;  // slot k at 512 + 768 * k

// Works with two file objects over one table: File writes, and Other opens the same path, so what
// it shows was read from disk and not left in memory. Fields are numbered in the order added: Name
// 1, Amount 2, Notes 3, Code 4.
class IndexFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetDataEngine()->Initialize("zeltim.lck");
    Table.AddField("Name", dtString, 20);
    Table.AddField("Amount", dtInteger);
    Table.AddField("Notes", dtBlob, 0, stMemo);
    Table.AddField("Code", dtString, 10);
  }

  std::string Path() const { return Dir.File("orders.idx"); }

  // Closes File, changes bytes of the file on disk and opens a second file object on it.
  uint16_t ReopenPatched(size_t At, std::vector<uint8_t> Bytes) {
    // File must be closed before the bytes are changed, so that it has nothing left to write over
    // them. The result is 0 when Other opens, and Other then stays open.
    File.CloseFile();
    std::string content = test::ReadFileContents(Path());
    for (size_t i = 0; i < Bytes.size(); ++i) content[At + i] = static_cast<char>(Bytes[i]);
    test::WriteFileContents(Path(), content);
    return ErrorCodeOf([&] { test::OpenIndexFile(Other, Path()); });
  }

  // Makes a definition that is not unique, so its key size includes the 4 bytes of record ID.
  // Nothing is added to a file yet.
  TIndexDefinition Secondary(const std::string& Name, std::vector<uint16_t> Fields = {1}) {
    return test::MakeIndexDefinition(Table, Name, Fields, false);
  }

  test::TTempDir Dir;
  test::TIndexTestTable Table;
  TIndexFile File{&Table, &Table};
  TIndexFile Other{&Table, &Table};
};

TEST_F(IndexFileTest, NewFileHoldsHeaderAndDefinitionsAndReadsBackTheSlotsInUse) {
  test::CreateIndexFile(File, Path(), {Secondary("ByName"), Secondary("ByCode", {4, 2})},
                        test::MakeTextIndexDefinition({1, 3}));
  EXPECT_EQ(test::ReadFileContents(Path()).size(), 25088u);
  // Pages are numbered from 1, so a file that has none yet offers 1 as its next free page.
  EXPECT_EQ(File.GetNextFreePageNumber(), 1);
  EXPECT_EQ(File.IOBlocksUsed(), 0);
  EXPECT_EQ(File.HeaderSize(), 25088);
  EXPECT_EQ(File.BufferSize(), 1011);
  File.CloseFile();

  test::OpenIndexFile(Other, Path());
  EXPECT_EQ(Other.IndexCount(), 2);
  EXPECT_TRUE(Other.AutoPrimaryIndex());
  EXPECT_EQ(Other.GetIndexDefinition(1)->IndexName, "ByName");
  EXPECT_EQ(Other.GetIndexDefinition(2)->KeyFields[0], 4);
  EXPECT_EQ(Other.GetIndexDefinition(2)->KeyFields[1], 2);
  // Code takes 10 + 1 bytes and a flag byte, Amount 4 and a flag byte, and the record ID 4: 21 in
  // all.
  EXPECT_EQ(Other.GetIndexDefinition(2)->KeySize, 12 + 5 + 4);
  EXPECT_EQ(Other.GetIndexDefinition(31)->IndexName, "Sys Text");
  EXPECT_EQ(Other.GetIndexDefinition(31)->KeyFieldCount, 2);
  // A key size of 0 marks a slot that is not in use.
  EXPECT_EQ(Other.GetIndexDefinition(3)->KeySize, 0);
  EXPECT_FALSE(Other.HeaderIsDirty());
  EXPECT_EQ(Other.VersionNum(), 6);
  // Unused slots are zeros on disk.
  const std::string content = test::ReadFileContents(Path());
  // Covers slots 3 to 30. Slots 0 to 2 hold the primary index and the two secondary ones, and slot
  // 31 the full-text index.
  for (size_t i = kSlotAt + 3 * 768; i < kSlotAt + 31 * 768; ++i) {
    ASSERT_EQ(content[i], 0) << "byte " << i;
  }
}

TEST_F(IndexFileTest, OpenRefusesOlderForeignAndImpossibleFiles) {
  struct TCase {
    const char* What;
    size_t At;
    std::vector<uint8_t> Bytes;
    uint16_t Code;
  };
  // Offsets from kSlotAt + 768 lie in slot 1, ByName. Key sizes are stored low byte first: 0x68,
  // 0x10 is 0x1068 = 4,200, and 0x56, 0x01 is 342, one more than the 341 allowed.
  const std::vector<TCase> cases = {
      {"older version", 8, {5}, ZELTIM_OLDVERSION},
      {"version 0", 8, {0}, ZELTIM_OLDVERSION},
      {"unknown version", 8, {7}, ZELTIM_BADSIGNATURE},
      {"foreign signature", 12, {0x5A}, ZELTIM_BADSIGNATURE},
      {"31 secondary indexes", 33, {31}, ZELTIM_HEADERCORRUPT},
      {"129 key fields", kSlotAt + 768 + 130, {129}, ZELTIM_HEADERCORRUPT},
      {"key of 4,200 bytes", kSlotAt + 768 + 61, {0x68, 0x10}, ZELTIM_HEADERCORRUPT},
      // 1,011 / 3 = 337 bytes of fields, 341 with the record ID.
      {"key over a third of a page", kSlotAt + 768 + 61, {0x56, 0x01}, ZELTIM_HEADERCORRUPT},
      {"compression type 4", kSlotAt + 768 + 129, {4}, ZELTIM_HEADERCORRUPT},
      {"full-text key of 60", kSlotAt + 31 * 768 + 61, {60, 0}, ZELTIM_HEADERCORRUPT},
      {"full-text key of 0", kSlotAt + 31 * 768 + 61, {0, 0}, ZELTIM_HEADERCORRUPT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Writes a sound file over the one patched in the last round, so each case has a single fault.
    test::CreateIndexFile(File, Path(), {Secondary("ByName")});
    EXPECT_EQ(ReopenPatched(c.At, c.Bytes), c.Code);
    // A refused open must leave the object closed, or Other could not be used for the next case.
    EXPECT_FALSE(Other.IsOpen());
  }
  // The largest sizes that still fit open.
  test::CreateIndexFile(File, Path(), {Secondary("ByName")});
  EXPECT_EQ(ReopenPatched(kSlotAt + 768 + 61, {0x55, 0x01}), 0);  // 341
}

TEST_F(IndexFileTest, FileSignedWithTheBuiltInSignatureOpensUnderAnotherOne) {
  test::CreateIndexFile(File, Path());
  File.CloseFile();
  GetDataEngine()->SetSignature("Branch office");
  // The code is kept and compared only after the built-in signature is back. The engine object is
  // shared, and a changed signature would reach the tests that run later.
  const uint16_t code = ErrorCodeOf([&] { test::OpenIndexFile(Other, Path()); });
  GetDataEngine()->SetSignature(DEFAULT_ENGINE_SIGNATURE);
  EXPECT_EQ(code, 0);
}

TEST_F(IndexFileTest, EncryptedHeaderAndDefinitionsDifferOnDiskAndReadBackPlain) {
  // The cipher has to be set before the file is created, since creating it already writes the
  // header and the definitions.
  Table.UseCipher("secret");
  test::CreateIndexFile(File, Path(), {Secondary("ByName")});
  const TIndexHeader plain = File.GetHeader();
  EXPECT_EQ(plain.UpdateStamp, 1);
  std::array<uint8_t, INDEX_HEADER_SIZE> image{};
  TIndexHeader written = plain;
  // The flag is set in the header as written but no longer in memory. Without this line the two
  // images would differ by that flag alone, and the comparison below would pass even for a header
  // that was not encrypted.
  written.IsDirty = true;  // as it was when written
  EncodeIndexHeader(written, image);
  const std::string content = test::ReadFileContents(Path());
  EXPECT_NE(content.substr(0, 512), std::string(image.begin(), image.end()));
  EXPECT_EQ(content.find("ByName"), std::string::npos);

  File.SetRootPageNumber(1, 0);  // unchanged: stays clean
  // WriteHeader(false) writes only a changed header and returns whether it wrote. Setting the root
  // page to the value it already has does not count as a change.
  EXPECT_FALSE(File.WriteHeader(false));
  File.UpdateHeaderStamp();
  EXPECT_TRUE(File.WriteHeader(false));
  // The stamp goes from 1 to 3 over UpdateHeaderStamp and the write after it. The write that was
  // skipped before them left it alone.
  EXPECT_EQ(File.GetHeader().UpdateStamp, 3);
  File.CloseFile();

  test::OpenIndexFile(Other, Path());
  EXPECT_EQ(Other.GetHeader().UpdateStamp, 3);
  EXPECT_EQ(Other.GetIndexDefinition(1)->IndexName, "ByName");
}

TEST_F(IndexFileTest, UnchangedDefinitionsAreNotWritten) {
  test::CreateIndexFile(File, Path());
  File.CloseFile();
  test::OpenIndexFile(Other, Path());
  std::string before = test::ReadFileContents(Path());
  // Scribble over the definition area behind the file object's back: a write would mend it.
  std::string scribbled = before;
  // Byte 700 of the definition area lies in slot 0, within its 768 bytes, so a forced write of the
  // definitions covers it.
  scribbled[kSlotAt + 700] = 'x';
  test::WriteFileContents(Path(), scribbled);
  EXPECT_FALSE(Other.WriteIndexDefinitions(false));
  EXPECT_EQ(test::ReadFileContents(Path()), scribbled);
  EXPECT_TRUE(Other.WriteIndexDefinitions(true));
  EXPECT_EQ(test::ReadFileContents(Path()), before);
}

TEST_F(IndexFileTest, AddPrimaryIndexRefusesInItsOrderAndChangesNothingWhenItDoes) {
  test::CreateIndexFile(File, Path());
  TIndexDefinition blob = test::MakeIndexDefinition(Table, "", {1, 3});
  // Has two faults, the BLOB field and a count of 129. The error it gets shows that the count is
  // checked before the fields.
  TIndexDefinition tooMany = blob;
  tooMany.KeyFieldCount = 129;

  // Caught by hand because the field and index names in the error matter here, and not just its
  // code. The definition has no name, so the error calls the index "Primary".
  try {
    File.AddPrimaryIndex(&blob);
    FAIL() << "a BLOB key field was taken";
  } catch (const EZELTIMEngineError& E) {
    EXPECT_EQ(E.ErrorCode(), ZELTIM_SEARCHCOLREQD);
    EXPECT_EQ(E.ErrorFieldName(), "Notes");
    EXPECT_EQ(E.ErrorIndexName(), "Primary");
  }
  EXPECT_EQ(ErrorCodeOf([&] { File.AddPrimaryIndex(&tooMany); }), ZELTIM_INDEXLIMIT);
  EXPECT_TRUE(File.AutoPrimaryIndex());

  // The automatic primary index may be replaced, once.
  TIndexDefinition byName = test::MakeIndexDefinition(Table, "Ignored", {1}, false);
  File.SetRootPageNumber(0, 0);
  File.AddPrimaryIndex(&byName);
  const TIndexDefinition* primary = File.GetIndexDefinition(0);
  // The name and the missing uniqueness of the given definition are both overridden: a primary
  // index is unnamed and unique whatever is passed in.
  EXPECT_TRUE(primary->IndexName.empty());
  EXPECT_TRUE(primary->KeyUnique);
  EXPECT_EQ(primary->KeyFields[0], 1);
  EXPECT_TRUE(File.IndexesAreDirty());
  // A second user primary index is refused before its other faults are looked at.
  EXPECT_EQ(ErrorCodeOf([&] { File.AddPrimaryIndex(&tooMany); }), ZELTIM_PRIMARYKEYREDEFINE);
}

TEST_F(IndexFileTest, AddSecondaryIndexRefusesInItsOrder) {
  test::CreateIndexFile(File, Path(), {Secondary("ByName")});
  struct TCase {
    const char* Name;
    std::vector<uint16_t> Fields;
    uint8_t FieldCount;
    uint16_t Code;
  };
  // Many rows have more than one fault, and the expected code shows which check comes first: field
  // count, missing name, first character, duplicate name, then field type. "1st" on the BLOB field
  // Notes, for example, fails for its name. Only the last row is added, which brings the count to
  // 2.
  const std::vector<TCase> cases = {
      {"", {1}, 129, ZELTIM_INDEXLIMIT},
      {"", {3}, 1, ZELTIM_INDEXNAMEREQUIRED},
      {"1st", {3}, 1, ZELTIM_INVALIDINDEXNAME},
      {"BYNAME  ", {3}, 1, ZELTIM_INDEXEXISTS},
      {" ByName", {1}, 1, ZELTIM_INVALIDINDEXNAME},  // the first character counts untrimmed
      {"byname", {1}, 1, ZELTIM_INDEXEXISTS},
      {"_Notes", {3}, 1, ZELTIM_SEARCHCOLREQD},
      {"\xC7ode", {4}, 1, 0},  // a name may start with any byte from 128 to 254
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TIndexDefinition definition = Secondary(c.Name, c.Fields);
    definition.KeyFieldCount = c.FieldCount;
    EXPECT_EQ(ErrorCodeOf([&] { File.AddSecondaryIndex(&definition); }), c.Code);
  }
  EXPECT_EQ(File.IndexCount(), 2);
  EXPECT_FALSE(File.GetIndexDefinition(2)->KeyUnique);  // kept as given

  // Two secondary indexes are there already, so 3 to 30 fill the remaining slots.
  for (int i = 3; i <= 30; ++i) {
    TIndexDefinition definition = Secondary("Index" + std::to_string(i));
    File.AddSecondaryIndex(&definition);
  }
  // The name is blank as well, but a full file is reported before the missing name.
  TIndexDefinition oneMore = Secondary("");
  EXPECT_EQ(ErrorCodeOf([&] { File.AddSecondaryIndex(&oneMore); }), ZELTIM_INDEXLIMIT);
}

TEST_F(IndexFileTest, DeletingASecondaryIndexMovesTheLaterSlotsDown) {
  test::CreateIndexFile(File, Path());
  for (int i = 1; i <= 30; ++i) {
    TIndexDefinition definition = Secondary("Index" + std::to_string(i));
    File.AddSecondaryIndex(&definition);
    // Root pages 100 + i and data root pages 200 + i differ for each index, so a pointer that did
    // not move along with its definition would show.
    File.SetRootPageNumber(static_cast<uint8_t>(i), 100 + i);
    File.SetDataRootPageNumber(static_cast<uint8_t>(i), 200 + i);
  }
  // Writing both parts clears the dirty flags, so finding them set at the end is the work of
  // DeleteIndex.
  File.WriteHeader(true);
  File.WriteIndexDefinitions(true);

  File.DeleteIndex(3, true);
  EXPECT_EQ(File.IndexCount(), 29);
  for (uint8_t slot = 3; slot <= 29; ++slot) {
    // Each slot now holds what the next one held: slot 3 has Index4 with root page 104 and data
    // root page 204. Slot 30 has no successor and is emptied.
    EXPECT_EQ(File.GetIndexDefinition(slot)->IndexName, "Index" + std::to_string(slot + 1));
    EXPECT_EQ(File.GetRootPageNumber(slot), 100 + slot + 1);
    EXPECT_EQ(File.GetDataRootPageNumber(slot), 200 + slot + 1);
  }
  EXPECT_EQ(File.GetIndexDefinition(30)->KeySize, 0);
  EXPECT_EQ(File.GetRootPageNumber(30), 0);
  EXPECT_EQ(File.GetDataRootPageNumber(30), 0);
  EXPECT_TRUE(File.HeaderIsDirty());
  EXPECT_TRUE(File.IndexesAreDirty());
}

TEST_F(IndexFileTest, DeletingASlotThatHoldsNoIndexChangesNothing) {
  test::CreateIndexFile(File, Path(), {Secondary("ByName")});
  // With one secondary index, slots 5 and 30 are both unused. The dirty flags must stay clear too,
  // or a call without effect would cause a write.
  File.DeleteIndex(5, true);
  File.DeleteIndex(30, true);
  EXPECT_EQ(File.IndexCount(), 1);
  EXPECT_FALSE(File.HeaderIsDirty());
  EXPECT_FALSE(File.IndexesAreDirty());
  File.DeleteIndex(1, true);
  File.DeleteIndex(1, true);  // a second time there is none left
  EXPECT_EQ(File.IndexCount(), 0);
}

TEST_F(IndexFileTest, DeletingThePrimaryIndexRestoresTheAutomaticOne) {
  test::CreateIndexFile(File, Path());
  File.DeleteIndex(0, true);
  EXPECT_TRUE(File.AutoPrimaryIndex());
  EXPECT_TRUE(File.HeaderIsDirty());  // only the dirty flags change

  TIndexDefinition byName = test::MakeIndexDefinition(Table, "", {1});
  File.AddPrimaryIndex(&byName);
  File.SetRootPageNumber(0, 0);
  // This time a user's index is in the slot, and deleting it brings back the automatic definition
  // with its key of 5 bytes.
  File.DeleteIndex(0, true);
  EXPECT_TRUE(File.AutoPrimaryIndex());
  EXPECT_EQ(File.GetIndexDefinition(0)->KeySize, 5);
  EXPECT_EQ(File.GetRootPageNumber(0), 0);

  // Without adjusting, a secondary slot only loses its root.
  TIndexDefinition secondary = Secondary("ByName");
  File.AddSecondaryIndex(&secondary);
  File.SetRootPageNumber(1, 0);
  // The second argument decides whether later slots move down. With false the definition stays in
  // place and still counts.
  File.DeleteIndex(1, false);
  EXPECT_EQ(File.IndexCount(), 1);
  EXPECT_EQ(File.GetIndexDefinition(1)->IndexName, "ByName");
}

TEST_F(IndexFileTest, IndexExistsComparesNamesIgnoringCaseButNotBlanks) {
  test::CreateIndexFile(File, Path(), {Secondary("ByName")});
  EXPECT_TRUE(File.IndexExists("BYNAME"));
  EXPECT_FALSE(File.IndexExists(" ByName"));
  EXPECT_TRUE(File.IndexExists(""));  // the primary index
  // The full-text index in slot 31 is not among the names searched, although the file always has
  // that slot.
  EXPECT_FALSE(File.IndexExists("Sys Text"));
}

TEST_F(IndexFileTest, ClearHeaderForgetsThePagesAndKeepsTheDefinitions) {
  test::CreateIndexFile(File, Path(), {Secondary("ByName")});
  TBuffer* page = nullptr;
  ASSERT_TRUE(File.GetBuffer(nullptr, 1, 1, false, 0, page));
  // FlushBuffers writes the page because it is marked dirty, and the file grows by one page of
  // 1,024 bytes.
  page->SetIsDirty(true);
  File.PutBuffer(page);
  File.SetRootPageNumber(1, 1);
  File.SetNextFreePageNumber(1);
  File.FlushBuffers();
  EXPECT_EQ(test::ReadFileContents(Path()).size(), 25088u + 1024u);

  File.ClearHeader();
  // ClearHeader cuts the file back to the header and definitions at once, with no flush in
  // between. The root page and the next free page must be reset with it, since both pointed to the
  // page that is gone.
  EXPECT_EQ(test::ReadFileContents(Path()).size(), 25088u);
  EXPECT_EQ(File.IOBlocksUsed(), 0);
  EXPECT_EQ(File.GetRootPageNumber(1), 0);
  EXPECT_EQ(File.GetNextFreePageNumber(), 1);
  EXPECT_EQ(File.GetIndexDefinition(1)->IndexName, "ByName");
}

}  // namespace
}  // namespace zeltim
