// Swapping a table's files for a new set: what becomes of the old files in each mode, a new
// set without a BLOB file, a table in use refused before anything moves, and the half-done
// states a crash leaves, finished when the table is next opened or maintained.
#include "engine/storage/tables/table_swap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/storage/tables/table_test_fixture.h"

namespace zeltim::test {
namespace {

constexpr const char* SWAP_NEW_TABLE = "fresh";

class TableSwapTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    FDirectory = OpenDirectory(NewSession());
  }

  // The sample table (with a BLOB file) and a new set "fresh" (with one when asked), each
  // with records of its own, closed.
  void MakeTables(bool NewHasBlob) {
    for (const auto& [name, blob, records] :
         {std::tuple{std::string(SAMPLE_TABLE), true, 3},
          std::tuple{std::string(SWAP_NEW_TABLE), NewHasBlob, 5}}) {
      TDataTable& table = NewTable(FDirectory, name);
      CreateSample(table, blob);
      for (int32_t i = 1; i <= records; ++i) AppendRecord(table, i * 10);
      table.FlushBuffers(true, false, false, false, false);
      table.CloseTable(true, false);
    }
  }

  std::vector<std::string> Images(const std::string& Name,
                                  const std::vector<std::string>& Extensions) const {
    std::vector<std::string> images;
    for (const std::string& extension : Extensions) {
      const std::string path = FDir.File(Name + extension);
      images.push_back(PlainFileExists(path) ? ReadFileContents(path) : "(none)");
    }
    return images;
  }
  TTableFileNames NewFiles(bool WithBlob) const {
    const std::string base = FDir.File(SWAP_NEW_TABLE);
    return {base + ".dat", base + ".idx", WithBlob ? base + ".blb" : ""};
  }

  TDataDirectory* FDirectory = nullptr;
};

TEST_F(TableSwapTest, TheNewFilesTakeThePlaceOfTheOldOnesWhichAreKeptAsAsked) {
  const std::vector<std::string> current = {".dat", ".idx", ".blb"};
  struct TCase {
    TReplacedFiles Replaced;
    bool NewHasBlob;
    std::vector<std::string> Kept;  // where the old files go; empty: deleted
  };
  for (const TCase& swap :
       {TCase{TReplacedFiles::Backup, true, {".dbk", ".ibk", ".bbk"}},
        TCase{TReplacedFiles::Upgrade, true, {".dup", ".iup", ".bup"}},
        TCase{TReplacedFiles::Delete, true, {}}, TCase{TReplacedFiles::Backup, false, {}}}) {
    SCOPED_TRACE(int(swap.Replaced) * 10 + swap.NewHasBlob);
    for (const char* extension : {".dat", ".idx", ".blb", ".dbk", ".ibk", ".bbk"}) {
      std::remove(FDir.File(std::string(SAMPLE_TABLE) + extension).c_str());
    }
    // Earlier backups are replaced; with Delete they stay.
    for (const char* extension : {".dbk", ".ibk", ".bbk"}) {
      WriteFileContents(FDir.File(std::string(SAMPLE_TABLE) + extension), "earlier");
    }
    MakeTables(swap.NewHasBlob);
    const std::vector<std::string> oldImages = Images(SAMPLE_TABLE, current);
    std::vector<std::string> newImages = Images(SWAP_NEW_TABLE, current);

    SwapTableFileSet(*FDirectory, SAMPLE_TABLE, NewFiles(swap.NewHasBlob), swap.Replaced);
    EXPECT_TRUE(Images(SAMPLE_TABLE, current) == newImages);
    EXPECT_TRUE(Images(SWAP_NEW_TABLE, current) == std::vector<std::string>(3, "(none)"));
    if (!swap.Kept.empty()) {
      EXPECT_TRUE(Images(SAMPLE_TABLE, swap.Kept) == oldImages);
    } else if (swap.Replaced == TReplacedFiles::Delete) {
      EXPECT_TRUE(Images(SAMPLE_TABLE, {".dbk", ".ibk", ".bbk"}) ==
                  std::vector<std::string>(3, "earlier"));
    } else {
      // A new set without a BLOB file: the old one is kept aside like the others.
      EXPECT_EQ(Images(SAMPLE_TABLE, {".bbk"})[0].size(), oldImages[2].size());
    }
    std::vector<std::string> names;
    GetDataEngine()->GetFileNames(false, FDir.Path() + "*~*", false, true, names);
    EXPECT_TRUE(names.empty());
    TDataTable& reopened = NewTable(FDirectory);
    reopened.OpenTable(false, true);
    EXPECT_EQ(reopened.RecordCount(), 5);
    reopened.CloseTable(true, false);
  }
}

TEST_F(TableSwapTest, ATableInUseIsRefusedBeforeAnythingMoves) {
  MakeTables(true);
  const std::vector<std::string> current = {".dat", ".idx", ".blb"};
  const std::vector<std::string> oldImages = Images(SAMPLE_TABLE, current);
  TDataTable& user = OpenSample();
  try {
    SwapTableFileSet(*FDirectory, SAMPLE_TABLE, NewFiles(true), TReplacedFiles::Backup);
    ADD_FAILURE() << "the swap went ahead";
  } catch (const EZELTIMEngineError& E) {
    EXPECT_EQ(E.ErrorCode(), ZELTIM_OSEACCES);
  }
  user.CloseTable(true, false);
  EXPECT_TRUE(Images(SAMPLE_TABLE, current) == oldImages);
  EXPECT_TRUE(PlainFileExists(FDir.File(std::string(SWAP_NEW_TABLE) + ".dat")));
}

// The states a killed swap leaves: a complete waiting set is finished by the next open; a
// set whose data file never arrived is dropped; an index copy an index rebuild left goes
// back over the index file.
TEST_F(TableSwapTest, AnOpenFinishesWhatACrashLeft) {
  MakeTables(true);
  const std::string table = FDir.File(SAMPLE_TABLE);
  const std::string fresh = FDir.File(SWAP_NEW_TABLE);
  const std::vector<std::string> current = {".dat", ".idx", ".blb"};
  const std::vector<std::string> oldImages = Images(SAMPLE_TABLE, current);
  const std::vector<std::string> newImages = Images(SWAP_NEW_TABLE, current);

  // Killed after the index went over: the old index kept, the new one in place, the BLOB and
  // data files still waiting.
  std::rename((table + ".idx").c_str(), (table + ".ibk").c_str());
  std::rename((fresh + ".idx").c_str(), (table + ".idx").c_str());
  std::rename((fresh + ".blb").c_str(), (table + ".blb~bk").c_str());
  std::rename((fresh + ".dat").c_str(), (table + ".dat~bk").c_str());
  {
    TDataTable& opened = NewTable(FDirectory);
    opened.OpenTable(false, true);
    EXPECT_EQ(opened.RecordCount(), 5);
    opened.CloseTable(true, false);
  }
  EXPECT_TRUE(Images(SAMPLE_TABLE, current) == newImages);
  EXPECT_TRUE(Images(SAMPLE_TABLE, {".dbk", ".ibk", ".bbk"}) == oldImages);

  // Killed while the new set was brought in: it never became complete.
  WriteFileContents(table + ".idx~rm", "half");
  WriteFileContents(table + ".blb~copy", "half");
  WriteFileContents(table + ".dat~old", "deleted");
  FinishTableFileSetSwap(*FDirectory, SAMPLE_TABLE);
  EXPECT_TRUE(Images(SAMPLE_TABLE, current) == newImages);
  for (const char* leftover : {".idx~rm", ".blb~copy", ".dat~old"}) {
    EXPECT_FALSE(PlainFileExists(table + leftover)) << leftover;
  }

  // An index rebuild that did not finish.
  const std::string copy = PendingIndexCopyFileName(table + ".dat");
  WriteFileContents(copy, newImages[1]);
  WriteFileContents(table + ".idx", "a rebuild cut short");
  {
    TDataTable& opened = NewTable(FDirectory);
    opened.OpenTable(false, true);
    EXPECT_EQ(opened.RecordCount(), 5);
    opened.CloseTable(true, false);
  }
  EXPECT_EQ(ReadFileContents(table + ".idx"), newImages[1]);
  EXPECT_FALSE(PlainFileExists(copy));
}

// A kill between moving the old data file away and the new one in leaves the data file only
// under its waiting name: the table exists all the same, a creation of that name is refused
// instead of stranding the rows, and the table opens as the new one.
TEST_F(TableSwapTest, ATableWhoseDataFileWaitsExistsForALookAndACreation) {
  MakeTables(true);
  const std::string table = FDir.File(SAMPLE_TABLE);
  const std::string fresh = FDir.File(SWAP_NEW_TABLE);
  const std::vector<std::string> current = {".dat", ".idx", ".blb"};
  const std::vector<std::string> newImages = Images(SWAP_NEW_TABLE, current);
  std::rename((table + ".idx").c_str(), (table + ".idx~old").c_str());
  std::rename((fresh + ".idx").c_str(), (table + ".idx").c_str());
  std::rename((table + ".blb").c_str(), (table + ".blb~old").c_str());
  std::rename((fresh + ".blb").c_str(), (table + ".blb").c_str());
  std::rename((table + ".dat").c_str(), (table + ".dat~old").c_str());
  std::rename((fresh + ".dat").c_str(), (table + ".dat~rm").c_str());
  EXPECT_TRUE(FDirectory->DataTableExists(SAMPLE_TABLE, false, false));
  EXPECT_TRUE(Images(SAMPLE_TABLE, current) == newImages);

  // The same state again, met by a creation.
  for (const char* extension : {".dat", ".idx", ".blb"}) {
    std::rename((table + extension).c_str(), (table + extension + "~rm").c_str());
  }
  TIndexDefinitionSlots indexes{};
  const std::vector<TFieldDefinition> fields = SampleFields(false);
  try {
    FDirectory->CreateDataTable(SAMPLE_TABLE, 0, 1, 0, false, "", "", 1024, 512, -1, fields, 0,
                                indexes, false, false, false, false);
    ADD_FAILURE() << "a table was made over the waiting one";
  } catch (const EZELTIMEngineError& E) {
    EXPECT_EQ(E.ErrorCode(), ZELTIM_TABLEEXISTS);
  }
  EXPECT_TRUE(Images(SAMPLE_TABLE, current) == newImages);
  TDataTable& opened = NewTable(FDirectory);
  opened.OpenTable(false, true);
  EXPECT_EQ(opened.RecordCount(), 5);
  opened.CloseTable(true, false);
  std::vector<std::string> names;
  GetDataEngine()->GetFileNames(false, FDir.Path() + "*~*", false, true, names);
  EXPECT_TRUE(names.empty());
}

// The test every open makes finds each name a leftover can have (a waiting file of any kind,
// with or without its data file, a copy, an incoming file, an old file whose deletion was cut
// short), in the case a swap gives it and in another, though this thread listed the folder
// before the leftover came (as one left by another process would); names that are no leftover
// of the table's data file are not.
TEST_F(TableSwapTest, ThePendingTestFindsEachLeftoverInAnyCase) {
  MakeTables(true);
  const std::string table = FDir.File(SAMPLE_TABLE);
  const std::string dataFile = table + ".dat";
  const std::string copy = PendingIndexCopyFileName(dataFile);
  struct TCase {
    std::string Name;
    bool Pending;
  };
  for (const TCase& leftover :
       {TCase{table + ".dat~bk", true}, TCase{table + ".dat~up", true},
        TCase{table + ".dat~rm", true}, TCase{table + ".DAT~UP", true}, TCase{copy, true},
        TCase{FDir.File("ORDERS.IBK~"), true}, TCase{table + ".idx~bk", true},
        TCase{table + ".BLB~RM", true}, TCase{table + ".dat~old", true},
        TCase{table + ".idx~copy", true}, TCase{table + ".dat~new", true},
        TCase{table + ".blb~new", true}, TCase{FDir.File("fresh.dat~bk"), false},
        TCase{table + ".dat.new", false}, TCase{table + ".txt~bk", false}}) {
    SCOPED_TRACE(leftover.Name);
    const TFolderListingScope listing;
    zplat::VisitFolderEntries(FDir.Path(), [](std::string_view) {});
    EXPECT_FALSE(TableSwapPending(false, dataFile));
    WriteFileContents(leftover.Name, "left");
    EXPECT_EQ(TableSwapPending(false, dataFile), leftover.Pending);
    std::remove(leftover.Name.c_str());
  }
}

}  // namespace
}  // namespace zeltim::test
