// The check and the repair of an index file's header and definitions: each finding with its
// message when only verifying and when mending, what the mending leaves, and the findings
// the check raises 8961 for.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/index/index_header.h"
#include "engine/storage/values/field_types.h"
#include "tests/engine/storage/index/index_test_table.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;
using TLines = std::vector<std::string>;

// The lines of a repair that mends: each finding with its suffix.
TLines Mend(const TLines& Found, const TLines& Suffixes) {
  // Pairs the two lists by position, so Suffixes needs at least as many entries as Found. Finding
  // "X" with suffix ", error fixed" gives "X, error fixed".
  TLines lines;
  for (size_t i = 0; i < Found.size(); ++i) lines.push_back(Found[i] + Suffixes[i]);
  return lines;
}

// Builds an index file with sound definitions, which a test then damages in memory before running
// the check or the repair. The members are public because the case table's lambdas reach them
// through a reference to this class.
class IndexFileCheckTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Fields are numbered from 1 in the order added: Name 1, Amount 2, Notes 3, Code 4, Remarks 5,
    // Photo 6. The cases use these numbers, so a new field belongs at the end.
    GetDataEngine()->Initialize("zeltim.lck");
    Table.AddField("Name", dtString, 20);        // key form 21 bytes
    Table.AddField("Amount", dtInteger);         // 4
    Table.AddField("Notes", dtBlob, 0, stMemo);  // full-text only
    Table.AddField("Code", dtString, 10);        // 11
    Table.AddField("Remarks", dtString, 400);    // 401: over a third of a 1,024 page
    Table.AddField("Photo", dtBlob, 0, stGraphic);
  }

  // Slot 1 "ByName" (Name, not unique), slot 2 "ByCode" (Code, Amount, not unique), the
  // full-text index over Name and Notes.
  void Create() {
    // Inside a key a field takes its key form and one flag byte, and a non-unique index adds 4
    // bytes of record ID. ByName is 21 + 1 + 4 = 26 bytes, ByCode (11 + 1) + (4 + 1) + 4 = 21.
    test::CreateIndexFile(File, Dir.File("orders.idx"),
                          {test::MakeIndexDefinition(Table, "ByName", {1}, false),
                           test::MakeIndexDefinition(Table, "ByCode", {4, 2}, false)},
                          test::MakeTextIndexDefinition({1, 3}));
  }

  // Collects the lines that RepairHeader passes to its callback, in the order found. Clean
  // receives its return value, which is true only when nothing was found: a repair that mends
  // everything still gives false.
  TLines Repair(bool VerifyOnly, bool* Clean = nullptr) {
    TLines lines;
    const bool clean =
        File.RepairHeader([&](const std::string& Line) { lines.push_back(Line); }, VerifyOnly);
    if (Clean != nullptr) *Clean = clean;
    return lines;
  }

  // Refers to the definition File itself works with, so assigning to it is how a test damages the
  // file. Slot 0 is the primary index, 1 to 30 the secondary ones and 31 the full-text index.
  TIndexDefinition& Slot(uint8_t IndexPos) { return *File.GetIndexDefinition(IndexPos); }

  test::TTempDir Dir;
  test::TIndexTestTable Table;
  // Declared after Table, whose address it keeps, so that it is destroyed before Table.
  TIndexFile File{&Table, &Table};
};

TEST_F(IndexFileCheckTest, SoundFileHasNoFindings) {
  Create();
  EXPECT_EQ(ErrorCodeOf([&] { File.CheckHeader(); }), 0);
  bool clean = false;
  EXPECT_EQ(Repair(true, &clean), TLines{});
  EXPECT_TRUE(clean);
  EXPECT_EQ(Repair(false, &clean), TLines{});
  EXPECT_TRUE(clean);
  // Mending always ends by marking header and definitions for writing.
  EXPECT_TRUE(File.HeaderIsDirty());
  EXPECT_TRUE(File.IndexesAreDirty());
}

// Takes each kind of damage through the same steps: check, verify twice, mend, then verify again.
// The second verification shows that the first one left the damage as it was.
TEST_F(IndexFileCheckTest, EachFindingIsReportedVerifiedAndMended) {
  struct TCase {
    const char* What;
    std::function<void(IndexFileCheckTest&)> Damage;
    TLines Found;      // verifying
    TLines Mending;    // mending, which may find less: an earlier fix mends a later finding
    bool CheckRaises;  // CheckHeader looks at this too
    bool StaysFound;   // page pointers are left for the index rebuild
    // Runs right after the mending and looks at the values it left in memory.
    std::function<void(IndexFileCheckTest&)> Mended;
  };
  const std::string fixed = ", error fixed";
  const std::string fieldRemoved = ", error fixed and field removed from index";
  const std::string indexRemoved = ", error fixed and index removed";
  // 70 characters, of which the mending keeps the first 60.
  const std::string longName = "L" + std::string(69, 'x');
  // Name mending puts an underscore in front and leaves the rest as it was, trailing blank
  // included. Names count as duplicates regardless of case and trailing blanks, so "BYNAME "
  // collides with "ByName". A new file has no pages yet, which makes a free page pointer of 5 or a
  // root page of 7 point past its end.
  const std::vector<TCase> cases = {
      {"free page pointer",
       [](auto& T) { T.File.SetNextFreePageNumber(5); },
       {"Invalid free index page pointer"},
       Mend({"Invalid free index page pointer"}, {fixed}),
       true,
       true,
       [](auto& T) { EXPECT_EQ(T.File.GetNextFreePageNumber(), 5); }},
      {"name starting with a digit",
       [](auto& T) { T.Slot(1).IndexName = "9Lives"; },
       {"Invalid index name for index 9Lives"},
       Mend({"Invalid index name for index 9Lives"}, {fixed}),
       true,
       false,
       [](auto& T) { EXPECT_EQ(T.Slot(1).IndexName, "_9Lives"); }},
      {"blank name",
       [](auto& T) { T.Slot(1).IndexName = " "; },
       {"Invalid index name for index  "},
       Mend({"Invalid index name for index  "}, {fixed}),
       true,
       false,
       [](auto& T) { EXPECT_EQ(T.Slot(1).IndexName, "_ "); }},
      {"name too long",
       [&](auto& T) { T.Slot(2).IndexName = longName; },
       {"Invalid index name (too long) for index " + longName},
       Mend({"Invalid index name (too long) for index " + longName}, {fixed}),
       true,
       false,
       [&](auto& T) { EXPECT_EQ(T.Slot(2).IndexName, longName.substr(0, 60)); }},
      {"duplicate name",
       [](auto& T) { T.Slot(2).IndexName = "BYNAME "; },
       {"Duplicate index name for index BYNAME "},
       Mend({"Duplicate index name for index BYNAME "}, {fixed}),
       true,
       false,
       [](auto& T) { EXPECT_EQ(T.Slot(2).IndexName, "_BYNAME "); }},
      {"named primary index that is not unique",
       [](auto& T) {
         T.Slot(0).IndexName = "Main";
         T.Slot(0).KeyUnique = false;
       },
       // Verifying goes on to find the key size a non-unique index would need.
       {"Invalid primary index definition", "Invalid key size of 5 for index Main"},
       Mend({"Invalid primary index definition"}, {fixed}),
       true,
       false,
       [](auto& T) {
         // Mending puts the automatic primary index back as a whole before the sizes are looked
         // at. Its key of 5 bytes then fits a unique index again, and the key size finding seen
         // when verifying does not come up.
         EXPECT_EQ(T.Slot(0).IndexName, "");
         EXPECT_TRUE(T.Slot(0).KeyUnique);
         EXPECT_TRUE(T.File.AutoPrimaryIndex());
       }},
      {"primary index without fields",
       [](auto& T) {
         T.Slot(0).KeyFields[0] = 0;
         // The finding reports 0, the size worked out from the fields, and not this stored 9. A
         // stored size is quoted only when the fields give a usable size that differs from it, as
         // 21 is in the next case.
         T.Slot(0).KeySize = 9;
       },
       {"Invalid primary index definition", "Invalid key size of 0 for index ",
        "Invalid key field count of 1 for index "},
       Mend({"Invalid primary index definition"}, {fixed}),
       true,
       false,
       [](auto& T) { EXPECT_EQ(T.Slot(0).KeySize, 5); }},
      {"unknown field",
       [](auto& T) { T.Slot(2).KeyFields[0] = 99; },
       {"Invalid field number 99 in index ByCode", "Invalid key size of 21 for index ByCode",
        "Invalid key field count of 2 for index ByCode"},
       Mend({"Invalid field number 99 in index ByCode", "Invalid key size of 21 for index ByCode",
             "Invalid key field count of 2 for index ByCode"},
            {fieldRemoved, fixed, fixed}),
       true,
       false,
       [](auto& T) {
         // With field 99 gone, Amount moves to the front. The key shrinks to 4 + 1 bytes plus the
         // record ID, 9 instead of 21, and the count drops from 2 to 1, which accounts for the two
         // further findings.
         EXPECT_EQ(T.Slot(2).KeyFields[0], 2);
         EXPECT_EQ(T.Slot(2).KeyFields[1], 0);
         EXPECT_EQ(T.Slot(2).KeySize, 5 + 4);
         EXPECT_EQ(T.Slot(2).KeyFieldCount, 1);
       }},
      {"gap in the key fields",
       [](auto& T) {
         // The fields become 4, 0, 2. A zero counts as a gap only because a field follows it. Code
         // and Amount are both still there, so the size of 21 and the count of 2 stay right and
         // the gap is the single finding.
         T.Slot(2).KeyFields[1] = 0;
         T.Slot(2).KeyFields[2] = 2;
         T.Slot(2).KeyDescendingFields[2] = true;
       },
       {"Invalid field number 0 in index ByCode"},
       Mend({"Invalid field number 0 in index ByCode"}, {fieldRemoved}),
       true,
       false,
       [](auto& T) {
         EXPECT_EQ(T.Slot(2).KeyFields[1], 2);
         EXPECT_TRUE(T.Slot(2).KeyDescendingFields[1]);  // the direction moves with its field
       }},
      {"BLOB key field",
       [](auto& T) { T.Slot(1).KeyFields[0] = 6; },
       {"Invalid field number 6 in index ByName", "Invalid key size of 0 for index ByName",
        "Invalid key field count of 1 for index ByName"},
       Mend({"Invalid field number 6 in index ByName", "Invalid key size of 0 for index ByName",
             "Invalid key field count of 1 for index ByName"},
            {fieldRemoved, indexRemoved, fixed}),
       true,
       false,
       [](auto& T) {
         // Removing the only field leaves a key of 0 bytes, which costs the index its slot, and
         // ByCode moves down from slot 2 to 1. In the next case Remarks and Amount need 402 + 5 =
         // 407 bytes, over the 337 that a third of a page's 1,011 usable bytes allows, and the
         // index goes too.
         EXPECT_EQ(T.File.IndexCount(), 1);
         EXPECT_EQ(T.Slot(1).IndexName, "ByCode");
       }},
      {"key over a third of the page",
       [](auto& T) { T.Slot(2).KeyFields[0] = 5; },
       {"Invalid key size of 407 for index ByCode"},
       Mend({"Invalid key size of 407 for index ByCode"}, {indexRemoved}),
       true,
       false,
       [](auto& T) { EXPECT_EQ(T.File.IndexCount(), 1); }},
      {"stored key size",
       [](auto& T) { T.Slot(1).KeySize = 30; },
       {"Invalid key size of 30 for index ByName"},
       Mend({"Invalid key size of 30 for index ByName"}, {fixed}),
       false,
       false,
       [](auto& T) { EXPECT_EQ(T.Slot(1).KeySize, 22 + 4); }},
      {"key field count",
       [](auto& T) { T.Slot(1).KeyFieldCount = 3; },
       {"Invalid key field count of 3 for index ByName"},
       Mend({"Invalid key field count of 3 for index ByName"}, {fixed}),
       false,
       false,
       [](auto& T) { EXPECT_EQ(T.Slot(1).KeyFieldCount, 1); }},
      {"root page",
       [](auto& T) { T.File.SetRootPageNumber(2, 7); },
       {"Invalid root page pointer for index ByCode"},
       Mend({"Invalid root page pointer for index ByCode"}, {fixed}),
       true,
       true,
       [](auto& T) { EXPECT_EQ(T.File.GetRootPageNumber(2), 7); }},
      {"data root page",
       [](auto& T) { T.File.SetDataRootPageNumber(31, -1); },
       {"Invalid data root page pointer for index Sys Text"},
       Mend({"Invalid data root page pointer for index Sys Text"}, {fixed}),
       true,
       true,
       [](auto& T) { EXPECT_EQ(T.File.GetDataRootPageNumber(31), -1); }},
      {"full-text definition",
       [](auto& T) {
         // Three wrong properties give one finding, which quotes the name as it stands. Mending
         // resets them all. Slot 31 has a fixed name, key size and compression type, so there is
         // nothing of the old values to keep.
         T.Slot(31).IndexName = "Words";
         T.Slot(31).KeyCompressionType = 1;
         T.Slot(31).NoKeyStatistics = false;
       },
       {"Invalid index definition for index Words"},
       Mend({"Invalid index definition for index Words"}, {fixed}),
       true,
       false,
       [](auto& T) {
         EXPECT_EQ(T.Slot(31).IndexName, "Sys Text");
         EXPECT_EQ(T.Slot(31).KeySize, 68);
         EXPECT_EQ(T.Slot(31).KeyCompressionType, 3);
         EXPECT_TRUE(T.Slot(31).NoKeyStatistics);
       }},
      {"full-text field of another type",
       [](auto& T) {
         // Neither of the first two entries may be a full-text field. 0xFFFF is reported by its
         // type, like Amount, whereas 77 in the next case is reported by its number. Only Notes
         // survives, so the stored count of 2 is wrong as well.
         T.Slot(31).KeyFields[0] = 2;
         T.Slot(31).KeyFields[1] = 0xFFFF;
         T.Slot(31).KeyFields[2] = 3;
       },
       {"Invalid field type INTEGER in index Sys Text",
        "Invalid field type INTEGER in index Sys Text",
        "Invalid key field count of 2 for index Sys Text"},
       Mend({"Invalid field type INTEGER in index Sys Text",
             "Invalid field type INTEGER in index Sys Text",
             "Invalid key field count of 2 for index Sys Text"},
            {fieldRemoved, fieldRemoved, fixed}),
       true,
       false,
       [](auto& T) {
         // Notes moves from the third place to the first, since the fields must stand without gaps
         // from the start of the list.
         EXPECT_EQ(T.Slot(31).KeyFields[0], 3);
         EXPECT_EQ(T.Slot(31).KeyFields[1], 0);
         EXPECT_EQ(T.Slot(31).KeyFieldCount, 1);
       }},
      {"full-text field that does not exist",
       [](auto& T) { T.Slot(31).KeyFields[1] = 77; },
       {"Invalid field number 77 in index Sys Text",
        "Invalid key field count of 2 for index Sys Text"},
       Mend({"Invalid field number 77 in index Sys Text",
             "Invalid key field count of 2 for index Sys Text"},
            {fieldRemoved, fixed}),
       true,
       false,
       [](auto& T) { EXPECT_EQ(T.Slot(31).KeyFields[1], 0); }},
  };

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Starts each case from a new file at the same path, so that no damage carries over from the
    // case before.
    Create();
    c.Damage(*this);
    // Comes before any repair, while the damage is still in place. A stored key size or field
    // count that merely disagrees with the fields passes CheckHeader; only the repair reports it.
    EXPECT_EQ(ErrorCodeOf([&] { File.CheckHeader(); }), c.CheckRaises ? ZELTIM_HEADERCORRUPT : 0);

    bool clean = true;
    EXPECT_EQ(Repair(true, &clean), c.Found);
    EXPECT_FALSE(clean);
    EXPECT_EQ(Repair(true), c.Found);  // verifying changed nothing

    // Even when all findings are mended the result is false, so a caller that wants to know
    // whether the file is sound now has to verify once more.
    EXPECT_EQ(Repair(false, &clean), c.Mending);
    EXPECT_FALSE(clean);
    c.Mended(*this);
    if (c.StaysFound) {
      // The page pointers keep their values, so verifying finds them again although the mending
      // reported them as fixed.
      EXPECT_EQ(Repair(true), c.Found);
    } else {
      EXPECT_EQ(Repair(true, &clean), TLines{});
      EXPECT_TRUE(clean);
    }
    // File must be closed before the next round creates the same path through it again.
    File.CloseFile();
  }
}

// A renamed duplicate takes an underscore more while an earlier index has the name too, so
// that the repair's own renaming leaves no two indexes of one name behind.
TEST_F(IndexFileCheckTest, ARenamedDuplicateTakesANameNoEarlierIndexHas) {
  test::CreateIndexFile(File, Dir.File("orders.idx"),
                        {test::MakeIndexDefinition(Table, "A", {1}, false),
                         test::MakeIndexDefinition(Table, "_A", {4, 2}, false),
                         test::MakeIndexDefinition(Table, "B", {2}, false)},
                        test::MakeTextIndexDefinition({1, 3}));
  // The name "a" clashes with "A" in slot 1, and "_a" would clash with "_A" in slot 2, so the
  // repair arrives at "__a". It reports this as one finding, however many underscores it takes.
  Slot(3).IndexName = "a";
  EXPECT_EQ(Repair(false), TLines{"Duplicate index name for index a, error fixed"});
  EXPECT_EQ(Slot(3).IndexName, "__a");
  bool clean = false;
  EXPECT_EQ(Repair(true, &clean), TLines{});
  EXPECT_TRUE(clean);
}

TEST_F(IndexFileCheckTest, RootPagesWithinTheFileAreValid) {
  Create();
  File.SetRootPageNumber(1, 0);
  TBuffer* page = nullptr;
  // Fetching pages 1 and 2 and putting them back makes the file two pages long. A root page of 2
  // is then valid and 3 is the first number past the end. A free page pointer of 0 passes as well.
  for (int32_t number = 1; number <= 2; ++number) {
    ASSERT_TRUE(File.GetBuffer(nullptr, 1, number, false, 0, page));
    File.PutBuffer(page);
  }
  File.SetRootPageNumber(1, 2);
  File.SetNextFreePageNumber(0);
  EXPECT_EQ(ErrorCodeOf([&] { File.CheckHeader(); }), 0);
  File.SetRootPageNumber(1, 3);
  EXPECT_EQ(ErrorCodeOf([&] { File.CheckHeader(); }), ZELTIM_HEADERCORRUPT);
}

TEST_F(IndexFileCheckTest, KeyOfMoreThan4106BytesFailsTheCheckOnTheLargestPages) {
  // Must be set before Create builds the file. A third of a page this large is well above 4,106
  // bytes, so here the fixed limit decides and not the page size.
  Table.PageSize = 16384;
  Table.AddField("Long", dtString, 4104);    // 7: key form 4105, 4106 with its flag
  Table.AddField("Longer", dtString, 4105);  // 8: 4107
  Create();
  TIndexDefinition& index = Slot(1);
  index.KeyFields[0] = 7;
  // The record ID does not count towards the limit: 4,106 bytes of fields pass although the whole
  // key has 4,110.
  index.KeySize = 4106 + 4;
  EXPECT_EQ(ErrorCodeOf([&] { File.CheckHeader(); }), 0);
  index.KeyFields[0] = 8;
  EXPECT_EQ(ErrorCodeOf([&] { File.CheckHeader(); }), ZELTIM_HEADERCORRUPT);
  // The size reported is the one worked out from field 8, 4,106 + 1, without the record ID. The
  // stored 4,110 plays no part.
  EXPECT_EQ(Repair(true), TLines{"Invalid key size of 4107 for index ByName"});
}

TEST_F(IndexFileCheckTest, CheckHeaderWantsOneTo128KeyFields) {
  Create();
  // A count of 3 on a one-field index passes CheckHeader, as the case table shows. Zero is outside
  // the allowed range and raises.
  Slot(1).KeyFieldCount = 0;
  EXPECT_EQ(ErrorCodeOf([&] { File.CheckHeader(); }), ZELTIM_HEADERCORRUPT);
}

// A count below 1 is never written; the fuzzer's file held the lowest 32-bit number, whose
// page count once overflowed in the check.
TEST_F(IndexFileCheckTest, PageCountBelowOneMeansNoPages) {
  for (int32_t nextEnding : {0, -7, INT32_MIN}) {
    SCOPED_TRACE(nextEnding);
    Create();
    // The header is changed in the file itself, so File has to let go of it first and read it anew
    // when it opens again.
    File.CloseFile();
    std::string content = test::ReadFileContents(Dir.File("orders.idx"));
    auto* image = reinterpret_cast<uint8_t*>(content.data());
    TIndexHeader header;
    // Decoding, changing one value and encoding again leaves the rest of the header as it was.
    // This works on the raw bytes because the table uses no cipher here.
    DecodeIndexHeader(std::span<const uint8_t, INDEX_HEADER_SIZE>(image, INDEX_HEADER_SIZE),
                      header);
    header.NextEndingPage = nextEnding;
    EncodeIndexHeader(header, std::span<uint8_t, INDEX_HEADER_SIZE>(image, INDEX_HEADER_SIZE));
    test::WriteFileContents(Dir.File("orders.idx"), content);
    File.OpenFile();
    EXPECT_EQ(File.IOBlocksUsed(), 0);
    EXPECT_EQ(ErrorCodeOf([&] { File.CheckHeader(); }), 0);
    // Page number 0 stands for no page, so it stays valid in a file without pages, while 1 is
    // already past the end.
    EXPECT_TRUE(File.ValidPageNumber(0));
    EXPECT_FALSE(File.ValidPageNumber(1));
    File.CloseFile();
  }
}

TEST_F(IndexFileCheckTest, RepairWithoutACursorStillMends) {
  Create();
  Slot(1).IndexName = "9Lives";
  // The cast picks the overload that takes a cursor instead of the one with a line callback. With
  // no cursor there is nowhere to put the findings, yet the name is mended and the result still
  // tells that something was found.
  EXPECT_FALSE(File.RepairHeader(static_cast<TBufferCursor*>(nullptr), false));
  EXPECT_EQ(Slot(1).IndexName, "_9Lives");
}

}  // namespace
}  // namespace zeltim
