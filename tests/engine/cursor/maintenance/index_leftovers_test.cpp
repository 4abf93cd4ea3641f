// What a process killed inside an index change can leave in and beside the index file: bytes
// past its last page, a definition in a slot no index uses, an unfinished copy of the file.
// Verify reports each, repair mends it without touching a row, and the census sees the first
// two; a CREATE or DROP INDEX killed at any of its writes leaves the old indexes or the new
// ones, with nothing of the kind behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/cursor/maintenance/pending_index_copy.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_header.h"
#include "platform/win/os_fault.h"
#include "tests/engine/cursor/maintenance/repair_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/table_census.h"

namespace zeltim::test {
namespace {

constexpr int KILLED = -1001;  // what a child process that died answers

class IndexLeftoversTest : public RepairTest {
 protected:
  std::string TableFile(const std::string& Extension) const {
    return FDir.File(FNotesTable + Extension);
  }

  // The notes table with Count rows, their notes of a few lengths.
  std::vector<TNoteRow> CreateNotesOf(int32_t Count) {
    CreateNotes();
    TDataCursor& cursor = OpenNotes();
    std::vector<TNoteRow> rows;
    {
      TNotesWriter writer(cursor);
      for (int32_t i = 1; i <= Count; ++i) {
        rows.push_back(writer.Insert(i, "n" + std::to_string(i % 7),
                                     LongNote(static_cast<size_t>(i * 37 % 700))));
      }
    }
    cursor.CloseCursor(false);
    return rows;
  }

  // The names of the secondary indexes, in slot order.
  std::vector<std::string> IndexNames() {
    TDataCursor& cursor = OpenNotes();
    std::vector<std::string> names;
    for (uint8_t slot = 1; slot <= cursor.IndexCount(); ++slot) {
      names.push_back(cursor.DataTable()->GetIndexDefinition(slot)->IndexName);
    }
    cursor.CloseCursor(false);
    return names;
  }

  // The files whose names start with the table's, but for its three own.
  std::vector<std::string> FilesBeside() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(FNotesTable + ".", 0) != 0) continue;
      const std::string extension = name.substr(FNotesTable.size());
      if (extension != ".dat" && extension != ".idx" && extension != ".blb") {
        names.push_back(name);
      }
    }
    return names;
  }

  // Change on the notes table in a child process of its own, killed at its Write-th write:
  // KILLED when it was, else the writes it made.
  int ChangeInChild(const std::function<void(TDataCursor&)>& Change, int64_t Write) {
    return RunInChildProcess([&] {
      ForgetInheritedFiles();
      TDataDirectory* directory = OpenDirectory(NewSession());
      TDataCursor cursor(directory);
      cursor.SetTableName(FNotesTable);
      cursor.SetExclusive(true);
      cursor.OpenCursor(false);
      zplat::TOSFaultPlan plan;
      plan.Calls = zplat::OSFaultBit(zplat::TOSFaultCall::Write);
      plan.Strike = Write;
      plan.Action = [](zplat::TOSFaultCall) { kill(getpid(), SIGKILL); };
      zplat::ArmOSFault(plan);
      Change(cursor);
      cursor.CloseCursor(false);
      const auto writes = static_cast<int>(zplat::OSFaultCallCount());
      zplat::DisarmOSFault();
      return writes;
    });
  }
};

struct TPlantedLeftover {
  const char* Name;
  // Plants it beside the table whose files are Base + their extensions.
  std::function<void(const std::string& Base)> Plant;
  std::string Line;    // what verify reports
  std::string Census;  // the census's finding, empty when it looks at no such thing
};

TEST_F(IndexLeftoversTest, PlantedLeftoversAreReportedMendedAndCaughtByTheCensus) {
  const size_t definitions = INDEX_HEADER_SIZE;
  const std::vector<TPlantedLeftover> cases = {
      {"a page past the end",
       [](const std::string& Base) {
         std::string image = ReadFileContents(Base + ".idx");
         image += std::string(1024, '\xAB');
         WriteFileContents(Base + ".idx", image);
       },
       "Index file holds data past its last index page", "index file holds bytes past its end"},
      {"a dropped index's definition left in its slot",
       [&](const std::string& Base) {
         // Slot 2's definition also in slot 3, as a drop of a third index killed before the
         // definitions were written leaves it.
         std::string image = ReadFileContents(Base + ".idx");
         std::copy_n(image.begin() + definitions + 2 * INDEX_DEFINITION_SIZE, INDEX_DEFINITION_SIZE,
                     image.begin() + definitions + 3 * INDEX_DEFINITION_SIZE);
         WriteFileContents(Base + ".idx", image);
       },
       "Unused index definition slot 3 is not empty", "definition left in an unused slot"},
      {"an unfinished copy of the index file",
       [](const std::string& Base) {
         WriteFileContents(Base + ".ibk~~", ReadFileContents(Base + ".idx").substr(0, 3000));
       },
       "Unfinished copy of the index file beside the table", ""},
  };
  for (const TPlantedLeftover& leftover : cases) {
    SCOPED_TRACE(leftover.Name);
    FNotesTable = "planted" + std::to_string(&leftover - cases.data());
    const std::vector<TNoteRow> rows = CreateNotesOf(40);
    const std::string sound = ReadFileContents(TableFile(".idx"));
    leftover.Plant(FDir.File(FNotesTable));

    const std::vector<std::string> census = TableCensus(TableFile(".dat"));
    if (leftover.Census.empty()) {
      EXPECT_EQ(census, std::vector<std::string>{});
    } else {
      EXPECT_EQ(census.size(), 1u);
      if (!census.empty()) {
        EXPECT_EQ(census[0].rfind(leftover.Census, 0), 0u) << census[0];
      }
    }
    const TRepairOutcome verified = RunRepair(true);
    EXPECT_FALSE(verified.Result);
    EXPECT_EQ(verified.Lines, std::vector<std::string>{leftover.Line});
    const TRepairOutcome repaired = RunRepair(false);
    EXPECT_FALSE(repaired.Result);
    EXPECT_EQ(repaired.Lines, std::vector<std::string>{leftover.Line + ", error fixed"});
    const TRepairOutcome after = RunRepair(true);
    EXPECT_TRUE(after.Result);
    EXPECT_EQ(after.Lines, std::vector<std::string>{});

    EXPECT_EQ(TableCensus(TableFile(".dat")), std::vector<std::string>{});
    EXPECT_EQ(FilesBeside(), std::vector<std::string>{});
    EXPECT_EQ(ReadFileContents(TableFile(".idx")).size(), sound.size());
    const std::vector<TNoteRow> live = LiveRows();
    ASSERT_EQ(live.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(live[i].Note, rows[i].Note) << i;
  }
}

// The table's index backup (kept by an optimisation, say) is no working copy of an index
// change: adding and dropping indexes leave it as it was.
TEST_F(IndexLeftoversTest, IndexChangesLeaveTheIndexBackupAlone) {
  FNotesTable = "backed";
  CreateNotesOf(20);
  const std::string backup = FDir.File(FNotesTable + ".ibk");
  WriteFileContents(backup, "the index file as it was before an optimisation");
  TDataCursor& cursor = OpenNotes();
  cursor.AddSecondaryIndex(OneFieldIndex("ByCounter", NOTES_COUNTER, 1 + 4 + 4, false), false,
                           false, false);
  EXPECT_EQ(ReadFileContents(backup), "the index file as it was before an optimisation");
  cursor.DeleteIndex("ByCounter");
  cursor.CloseCursor(false);
  EXPECT_EQ(ReadFileContents(backup), "the index file as it was before an optimisation");
  EXPECT_EQ(IndexNames(), (std::vector<std::string>{"ById", "ByName"}));
}

struct TKilledIndexChange {
  const char* Name;
  std::function<void(TDataCursor&)> Change;
  std::vector<std::string> After;  // the secondary indexes once it is done
};

TEST_F(IndexLeftoversTest, AKilledIndexChangeLeavesTheOldIndexesOrTheNewAndNothingBeside) {
  const std::vector<std::string> before = {"ById", "ByName"};
  const std::vector<TKilledIndexChange> changes = {
      {"create index",
       [](TDataCursor& Cursor) {
         Cursor.AddSecondaryIndex(OneFieldIndex("ByCounter", NOTES_COUNTER, 1 + 4 + 4, false),
                                  false, false, false);
       },
       {"ById", "ByName", "ByCounter"}},
      {"drop the last index", [](TDataCursor& Cursor) { Cursor.DeleteIndex("ByName"); }, {"ById"}},
      {"drop an index before another",
       [](TDataCursor& Cursor) { Cursor.DeleteIndex("ById"); },
       {"ByName"}},
  };
  for (const TKilledIndexChange& change : changes) {
    SCOPED_TRACE(change.Name);
    FNotesTable = "counted";
    CreateNotesOf(60);
    const int writes = ChangeInChild(change.Change, 0);
    ASSERT_GT(writes, 0);
    EXPECT_EQ(IndexNames(), change.After);
    int killed = 0;
    for (int64_t write = 1; write <= writes; ++write) {
      SCOPED_TRACE("killed at write " + std::to_string(write));
      FNotesTable = "k" + std::to_string(write) + "_" + std::to_string(&change - changes.data());
      const std::vector<TNoteRow> rows = CreateNotesOf(60);
      if (ChangeInChild(change.Change, write) != KILLED) continue;
      ++killed;
      // The next open finishes what the kill cut short.
      const std::vector<std::string> names = IndexNames();
      EXPECT_TRUE(names == before || names == change.After);
      const TRepairOutcome verified = RunRepair(true);
      EXPECT_TRUE(verified.Result);
      EXPECT_EQ(verified.Lines, std::vector<std::string>{});
      EXPECT_EQ(TableCensus(TableFile(".dat")), std::vector<std::string>{});
      EXPECT_EQ(FilesBeside(), std::vector<std::string>{});
      const std::vector<TNoteRow> live = LiveRows();
      ASSERT_EQ(live.size(), rows.size());
      for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(live[i].Note, rows[i].Note) << i;
    }
    EXPECT_EQ(killed, writes);
  }
}

}  // namespace
}  // namespace zeltim::test
