// Optimising a table: the records rewritten in an index's order without free space, values,
// identifiers, BLOBs and counters unchanged, the old files kept as backups (or not), a
// damaged index refused with the files untouched, and a process killed at any step of the
// swap or any moment of the copy leaving the old table or the new one whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor/core/index_slot_access.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/tables/table_swap.h"
#include "engine/storage/tables/temp_workspace.h"
#include "platform/win/os_fault.h"
#include "tests/engine/cursor/core/record_changes_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"

namespace zeltim::test {
namespace {

const std::vector<std::string> OPTIMIZE_EXTENSIONS = {".dat", ".idx", ".blb"};
const std::vector<std::string> OPTIMIZE_BACKUPS = {".dbk", ".ibk", ".bbk"};

void RememberProgress(void* ClientData, uint16_t PercentDone) {
  static_cast<std::vector<uint16_t>*>(ClientData)->push_back(PercentDone);
}

class OptimizeTableTest : public RecordChangesTest {
 protected:
  // The stock table with Count records appended in reverse code order, every third one
  // deleted again; notes of every length from none to several BLOB blocks.
  void MakeStock(int32_t Count) {
    CreateStock(Directory());
    TDataCursor& cursor = OpenCursor(true);
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < Count; ++i) {
      TStockRow row;
      row.Id = i;
      row.Code = "c" + std::to_string(100000 - i);
      row.Grp = (i * 7) % 5;
      row.Tag = i;
      row.Note =
          std::string(static_cast<size_t>((i * 131) % 1500), static_cast<char>('a' + i % 26));
      numbers.push_back(Append(cursor, row));
    }
    for (size_t i = 0; i < numbers.size(); i += 3) Delete(cursor, numbers[i]);
    cursor.CloseCursor(false);
  }

  std::string File(const std::string& Extension) const {
    return FDir.File(std::string(SAMPLE_TABLE) + Extension);
  }
  std::vector<std::string> Images(const std::vector<std::string>& Extensions) const {
    std::vector<std::string> images;
    for (const std::string& extension : Extensions) {
      images.push_back(PlainFileExists(File(extension)) ? ReadFileContents(File(extension))
                                                        : "(none)");
    }
    return images;
  }

  // What the table holds, whatever its physical order: each live record by identifier with
  // its fields and memo, the counters, and for every index whether it reaches exactly the
  // live records, once each. Leaves the cursor in physical order.
  static std::string Content(TDataCursor& Cursor) {
    std::ostringstream out;
    std::map<int32_t, std::string> records;
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    Cursor.SetIndexPos(PHYSICAL_INDEX_POS);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(buffer.data()) == 0) {
      std::ostringstream record;
      char code[STOCK_CODE_LENGTH + 2] = {};
      bool blank = true;
      Cursor.GetField(2, buffer.data(), code, blank);
      record << IntField(Cursor, buffer.data(), 1) << " " << code << " "
             << IntField(Cursor, buffer.data(), 3) << " " << IntField(Cursor, buffer.data(), 4)
             << " " << NoteOf(Cursor, buffer.data());
      records[TDataCursor::GetRecordID(buffer.data())] = record.str();
    }
    for (const auto& [id, text] : records) out << id << ": " << text << "\n";
    std::set<int32_t> ids;
    for (const auto& entry : records) ids.insert(entry.first);
    for (uint8_t slot = PRIMARY_INDEX_POS; slot <= Cursor.IndexCount(); ++slot) {
      Cursor.SetIndexPos(slot);
      Cursor.SetToBegin();
      std::multiset<int32_t> reached;
      while (Cursor.GetNextRecord(buffer.data()) == 0) {
        reached.insert(TDataCursor::GetRecordID(buffer.data()));
      }
      out << "index " << int(slot)
          << (reached == std::multiset<int32_t>(ids.begin(), ids.end()) ? " whole" : " DIFFERS")
          << "\n";
    }
    Cursor.SetIndexPos(PHYSICAL_INDEX_POS);
    out << "count " << Cursor.TotalRecordCount() << " lastid " << Cursor.LastRecordID()
        << " autoinc " << Cursor.LastAutoIncID() << "\n";
    return out.str();
  }

  std::string StockContent() {
    TDataCursor& cursor = OpenCursor(true);
    std::string content = Content(cursor);
    cursor.CloseCursor(false);
    return content;
  }

  // The Grp and identifier of each live record in physical order.
  std::vector<std::pair<int32_t, int32_t>> PhysicalGroups(TDataCursor& Cursor) {
    std::vector<std::pair<int32_t, int32_t>> groups;
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    Cursor.SetIndexPos(PHYSICAL_INDEX_POS);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(buffer.data()) == 0) {
      groups.emplace_back(IntField(Cursor, buffer.data(), 3),
                          TDataCursor::GetRecordID(buffer.data()));
    }
    return groups;
  }
};

TEST_F(OptimizeTableTest, RewritesTheRecordsInIndexOrderAndKeepsTheOldFilesAsBackups) {
  for (const bool suppress : {false, true}) {
    SCOPED_TRACE(suppress ? "backups suppressed" : "backups kept");
    FCursors.clear();
    for (const std::string& extension : OPTIMIZE_EXTENSIONS) std::remove(File(extension).c_str());
    MakeStock(300);
    // Earlier backups: replaced, or left alone when suppressed.
    for (const std::string& extension : OPTIMIZE_BACKUPS) WriteFileContents(File(extension), "old");
    const std::vector<std::string> before = Images(OPTIMIZE_EXTENSIONS);
    const std::string content = StockContent();

    TDataCursor& cursor = NewCursor();
    cursor.SetExclusive(true);
    std::vector<uint16_t> progress;
    cursor.SetProgressCallback(&progress, RememberProgress);
    EXPECT_EQ(cursor.OptimizeTable("ByGrp", suppress, false), 200);
    EXPECT_FALSE(cursor.IsOpen());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);

    EXPECT_EQ(StockContent(), content);
    TDataCursor& reader = OpenCursor(true);
    EXPECT_EQ(reader.PhysicalRecordsUsed(), reader.TotalRecordCount());
    const auto groups = PhysicalGroups(reader);
    EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end()));
    reader.CloseCursor(false);
    EXPECT_TRUE(Images(OPTIMIZE_BACKUPS) ==
                (suppress ? std::vector<std::string>(3, "old") : before));
    for (const std::string& extension : OPTIMIZE_EXTENSIONS) {
      for (const char* leftover : {"~bk", "~rm", "~old", "~copy"}) {
        EXPECT_FALSE(PlainFileExists(File(extension + leftover))) << extension << leftover;
      }
    }
  }
}

TEST_F(OptimizeTableTest, AnEmptyTableGivesZeroAndNewFiles) {
  CreateStock(Directory());
  const std::vector<std::string> before = Images(OPTIMIZE_EXTENSIONS);
  TDataCursor& cursor = NewCursor();
  cursor.SetExclusive(true);
  EXPECT_EQ(cursor.OptimizeTable("", false, false), 0);
  EXPECT_TRUE(Images(OPTIMIZE_BACKUPS) == before);
  TDataCursor& reader = OpenCursor(true);
  EXPECT_EQ(reader.TotalRecordCount(), 0);
  EXPECT_EQ(reader.IndexCount(), 3);
}

TEST_F(OptimizeTableTest, GuardsAndAnUnknownIndexLeaveTheTableAlone) {
  MakeStock(10);
  const std::vector<std::string> before = Images(OPTIMIZE_EXTENSIONS);
  TDataCursor& shared = NewCursor();
  EXPECT_EQ(ErrorCodeOf([&] { shared.OptimizeTable("", false, false); }), ZELTIM_NEEDEXCLACCESS);
  TDataCursor& open = OpenCursor(true);
  EXPECT_EQ(ErrorCodeOf([&] { open.OptimizeTable("", false, false); }), ZELTIM_TABLEOPEN);
  open.CloseCursor(false);
  TDataCursor& cursor = NewCursor();
  cursor.SetExclusive(true);
  EXPECT_EQ(ErrorCodeOf([&] { cursor.OptimizeTable("NoSuchIndex", false, false); }), 10022);
  EXPECT_FALSE(cursor.IsOpen());
  EXPECT_TRUE(Images(OPTIMIZE_EXTENSIONS) == before);
  EXPECT_TRUE(Images(OPTIMIZE_BACKUPS) == std::vector<std::string>(3, "(none)"));
}

// An index that misses a live record, names a deleted one or reaches one record twice would
// lose or duplicate records: the optimisation refuses, the files as they were and no new
// table left behind.
TEST_F(OptimizeTableTest, ADamagedIndexFailsWithTheFilesUntouched) {
  FDir.SkipTableCensus();  // the indexes are damaged on purpose
  enum TDamage { MissingKey, FreeRecordKey, SecondKey };
  for (const TDamage damage : {MissingKey, FreeRecordKey, SecondKey}) {
    SCOPED_TRACE(int(damage));
    FCursors.clear();
    for (const std::string& extension : OPTIMIZE_EXTENSIONS) std::remove(File(extension).c_str());
    MakeStock(30);
    {
      TDataCursor& cursor = OpenCursor(true);
      TDataTable& table = *cursor.DataTable();
      TCursorKeyPath path;
      LoadIndexKeyPath(table, STOCK_BY_GRP, path);
      TIndexTree tree(path, table, &cursor);
      TKeyBuffer key{};
      // Record 1 was deleted, records 2 and 3 are live.
      TRecord* stored = nullptr;
      const int32_t keyRecord = damage == FreeRecordKey ? 1 : 2;
      while (!cursor.FetchRecordBuffer(keyRecord, false, 0, false, stored)) {
      }
      BuildRecordKey(path, stored->Buffer(), key.data());
      cursor.ReleaseRecordBuffer(stored);
      if (damage == MissingKey) tree.DeleteIndexKey(key.data());
      if (damage == FreeRecordKey) tree.InsertIndexKey(key.data(), 1);
      if (damage == SecondKey) {
        // Record 2's key once more, under another identifier tail, naming record 3.
        key[path.FKeySize - 1] ^= 0x40;
        tree.InsertIndexKey(key.data(), 3);
      }
      cursor.FlushBuffers(true, false, true, true, true);
      cursor.CloseCursor(false);
    }
    const std::vector<std::string> before = Images(OPTIMIZE_EXTENSIONS);
    std::vector<std::string> names;
    Directory()->ListTableNames(names, false);
    TDataCursor& cursor = NewCursor();
    cursor.SetExclusive(true);
    EXPECT_EQ(ErrorCodeOf([&] { cursor.OptimizeTable("ByGrp", false, false); }),
              ZELTIM_INDEXCORRUPT);
    EXPECT_TRUE(Images(OPTIMIZE_EXTENSIONS) == before);
    EXPECT_TRUE(Images(OPTIMIZE_BACKUPS) == std::vector<std::string>(3, "(none)"));
    std::vector<std::string> after;
    Directory()->ListTableNames(after, false);
    EXPECT_EQ(after, names);
  }
}

// ---- A process killed during the optimisation ----

int GSwapStepsLeft = 0;

void StopAtSwapStep(TSwapStep) {
  if (--GSwapStepsLeft == 0) raise(SIGKILL);
}

class OptimizeCrashTest : public OptimizeTableTest {
 protected:
  // The process the optimisations are forked from, itself forked when the test starts: a fork
  // copies its parent's page tables and then every page either process writes, which from a
  // sanitizer build's grown heap costs more than the optimisation itself. Each request is
  // "<suppress backups> <stop> <delay> <folder>"; the answer is 1 when the child was killed,
  // 0 when it optimised the table, -1 when it failed.
  static std::unique_ptr<TChildServer> StartRunner() {
    return std::make_unique<TChildServer>([](const std::string& Request) {
      std::istringstream in(Request);
      int suppress = 0, stop = 0, delay = 0;
      std::string folder;
      in >> suppress >> stop >> delay;
      std::getline(in >> std::ws, folder);
      return ForkOptimisation(suppress != 0, stop, delay, folder);
    });
  }

  // Asks Runner to optimise the table in a child process that is killed at the Stop-th step of
  // the swap (0: never), or after DelayMicroseconds when that is not negative. True when the
  // child was killed.
  bool OptimizeInChild(TChildServer& Runner, bool SuppressBackups, int Stop,
                       int DelayMicroseconds) {
    const int outcome =
        Runner.Ask(std::to_string(SuppressBackups ? 1 : 0) + " " + std::to_string(Stop) + " " +
                   std::to_string(DelayMicroseconds) + " " + FDir.Path());
    EXPECT_TRUE(outcome == 0 || outcome == 1) << outcome;
    return outcome == 1;
  }

  // In the runner: the child's optimisation, killed as OptimizeInChild says; the answer.
  static int ForkOptimisation(bool SuppressBackups, int Stop, int DelayMicroseconds,
                              const std::string& Folder) {
    const pid_t child = fork();
    if (child == 0) {
      for (int fd = 3; fd < 4096; ++fd) close(fd);
      ForgetInheritedFiles();
      GSwapStepsLeft = Stop;
      if (Stop > 0) SetSwapStepHook(StopAtSwapStep);
      TDataSession* session = nullptr;
      GetDataEngine()->StartDataSession(session);
      // The new table is built in a folder of the test's own, which a killed child cannot
      // clear up.
      const std::string scratch = Folder + "private/";
      mkdir(scratch.c_str(), 0700);
      session->SetPrivateDirectory(scratch);
      TDataDirectory* directory = session->OpenDataDirectory("Main", Folder, false, false, true);
      auto* cursor = new TDataCursor(directory);
      cursor->SetTableName(SAMPLE_TABLE);
      cursor->SetExclusive(true);
      const uint16_t code =
          ErrorCodeOf([&] { cursor->OptimizeTable("ByCode", SuppressBackups, false); });
      _exit(code == 0 ? 0 : 1);
    }
    if (DelayMicroseconds >= 0) {
      usleep(static_cast<useconds_t>(DelayMicroseconds));
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return 1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
  }

  // In a child of its own, the optimisation with the private folder Folder + "private/", or
  // with its temporary tables in the table's folder when InDataFolder, killed at its
  // Write-th write: -1001 when it was killed, else the writes it made.
  static int OptimizeKilledAtWrite(const std::string& Folder, int64_t Write,
                                   bool InDataFolder = false) {
    return RunInChildProcess([&] {
      ForgetInheritedFiles();
      GetDataEngine()->SetTempTablesInDataDirectory(InDataFolder);
      TDataSession* session = nullptr;
      GetDataEngine()->StartDataSession(session);
      session->SetPrivateDirectory(Folder + "private/");
      TDataDirectory* directory = session->OpenDataDirectory("Main", Folder, false, false, true);
      auto* cursor = new TDataCursor(directory);
      cursor->SetTableName(SAMPLE_TABLE);
      cursor->SetExclusive(true);
      zplat::TOSFaultPlan plan;
      plan.Calls = zplat::OSFaultBit(zplat::TOSFaultCall::Write);
      plan.Strike = Write;
      plan.Action = [](zplat::TOSFaultCall) { kill(getpid(), SIGKILL); };
      zplat::ArmOSFault(plan);
      cursor->OptimizeTable("ByCode", true, false);
      const auto writes = static_cast<int>(zplat::OSFaultCallCount());
      zplat::DisarmOSFault();
      return writes;
    });
  }

  // The engine started in a child of its own on the private folder, as a later run of the
  // program would: the session alone, nothing else done; or with its temporary tables in the
  // tables' folders, the session and the directory of Folder.
  static void StartEngineOn(const std::string& Folder, bool InDataFolder = false) {
    EXPECT_EQ(RunInChildProcess([&] {
                ForgetInheritedFiles();
                GetDataEngine()->SetTempTablesInDataDirectory(InDataFolder);
                TDataSession* session = nullptr;
                GetDataEngine()->StartDataSession(session);
                if (InDataFolder) {
                  session->OpenDataDirectory("Main", Folder, false, false, true);
                } else {
                  session->SetPrivateDirectory(Folder);
                }
                return 0;
              }),
              0);
  }

  // The table opens, every index reaches every record, and it is the old table (its files
  // byte for byte) or the new one (no free space, in code order) with the same content.
  void ExpectOldOrNew(const std::vector<std::string>& OldFiles, const std::string& OldContent) {
    FCursors.clear();
    const bool old = Images(OPTIMIZE_EXTENSIONS) == OldFiles;
    EXPECT_EQ(StockContent(), OldContent);
    TDataCursor& cursor = OpenCursor(true);
    if (!old) {
      EXPECT_EQ(cursor.PhysicalRecordsUsed(), cursor.TotalRecordCount());
    }
    cursor.CloseCursor(false);
    FCursors.clear();
  }

  // The stock table as it was before each run. A child killed while it built the new table
  // leaves that table's first part in its private folder, which is cleared too.
  void Restore(const std::vector<std::string>& OldFiles) {
    std::filesystem::remove_all(FDir.Path() + "private/");
    std::vector<std::string> names;
    GetDataEngine()->GetFileNames(false, FDir.Path() + "*", false, true, names);
    for (const std::string& name : names) {
      if (name != "zeltim.lck") std::remove(FDir.File(name).c_str());
    }
    for (size_t i = 0; i < OPTIMIZE_EXTENSIONS.size(); ++i) {
      WriteFileContents(File(OPTIMIZE_EXTENSIONS[i]), OldFiles[i]);
    }
  }
};

TEST_F(OptimizeCrashTest, AKillAtAnyStepLeavesTheOldOrTheNewTableWhole) {
  // A few hundred records keep every child's copy short: forty-odd children each copy the
  // table, and under a sanitizer on a loaded machine a larger stock ran past the time limit.
  const std::unique_ptr<TChildServer> runner = StartRunner();
  MakeStock(300);
  FCursors.clear();
  const std::vector<std::string> oldFiles = Images(OPTIMIZE_EXTENSIONS);
  const std::string oldContent = StockContent();
  FCursors.clear();
  std::mt19937 random(20261213);
  for (const bool suppress : {false, true}) {
    int killed = 0;
    for (int stop = 1;; ++stop) {
      SCOPED_TRACE((suppress ? "suppressed, step " : "backups, step ") + std::to_string(stop));
      Restore(oldFiles);
      const bool wasKilled = OptimizeInChild(*runner, suppress, stop, -1);
      ExpectOldOrNew(oldFiles, oldContent);
      if (!wasKilled) break;
      ++killed;
    }
    // Every move, delete and flush of the swap was a place to stop.
    EXPECT_GE(killed, suppress ? 12 : 9);
    // Moments of the record copy, before the swap begins.
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("killed during the copy, round " + std::to_string(round));
      Restore(oldFiles);
      OptimizeInChild(*runner, suppress, 0, static_cast<int>(random() % 100000));
      ExpectOldOrNew(oldFiles, oldContent);
    }
  }
  // What the last killed child left of its new table; the table itself is checked above.
  std::filesystem::remove_all(FDir.Path() + "private/");
}

// A process killed while it optimises leaves its temporary files in a folder of its own in
// the private folder; the next start of the engine there removes that folder, and leaves
// what a live process made there and what the engine did not make.
TEST_F(OptimizeCrashTest, TheNextStartRemovesTheTemporaryFilesOfAKilledOptimisation) {
  MakeStock(120);
  FCursors.clear();
  const std::vector<std::string> oldFiles = Images(OPTIMIZE_EXTENSIONS);
  const std::string scratch = FDir.Path() + "private/";
  std::filesystem::create_directory(scratch);
  // A live process's own folder, with a file in it, and files of someone else's.
  const TTempWorkspace live(scratch);
  WriteFileContents(live.Folder() + "12340.dat", "a live build");
  const std::set<std::string> foreign = {"12340.dat", "zeltim-tmp-1-2", "zeltim-tmp-3-4.own"};
  for (const std::string& name : foreign) WriteFileContents(scratch + name, "not the engine's");
  const std::string liveName =
      live.Folder().substr(scratch.size(), live.Folder().size() - scratch.size() - 1);
  std::set<std::string> expected = foreign;
  expected.insert(liveName);
  expected.insert(liveName + ".own");
  const auto entries = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  };

  const auto restore = [&] {
    // The table as it was, without what the last kill left of a swap beside it.
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path())) {
      if (entry.is_regular_file() && entry.path().filename() != "zeltim.lck") {
        std::filesystem::remove(entry.path());
      }
    }
    for (size_t i = 0; i < OPTIMIZE_EXTENSIONS.size(); ++i) {
      WriteFileContents(File(OPTIMIZE_EXTENSIONS[i]), oldFiles[i]);
    }
  };
  const int writes = OptimizeKilledAtWrite(FDir.Path(), 0);
  ASSERT_GT(writes, 3);
  EXPECT_EQ(entries(), expected);

  // The first write, amid the new table's records, and the last, in the swap.
  for (const int64_t write : {1, writes / 3, 2 * writes / 3, writes}) {
    SCOPED_TRACE("killed at write " + std::to_string(write));
    restore();
    ASSERT_EQ(OptimizeKilledAtWrite(FDir.Path(), write), -1001);
    EXPECT_NE(entries(), expected);
    StartEngineOn(scratch);
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(ReadFileContents(live.Folder() + "12340.dat"), "a live build");
  }
}

// With the engine's temporary tables in the tables' own folder, the killed process's folder
// is there, and the next start of the engine on that folder removes it.
TEST_F(OptimizeCrashTest, TheNextStartOnTheTablesFolderRemovesTheTemporaryFilesLeftThere) {
  MakeStock(120);
  FCursors.clear();
  const std::vector<std::string> oldFiles = Images(OPTIMIZE_EXTENSIONS);
  const TTempWorkspace live(FDir.Path());
  const auto workspaces = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("zeltim-tmp-", 0) == 0) names.insert(name);
    }
    return names;
  };
  const std::set<std::string> expected = workspaces();
  ASSERT_EQ(expected.size(), 2u);
  const int writes = OptimizeKilledAtWrite(FDir.Path(), 0, true);
  ASSERT_GT(writes, 3);
  EXPECT_EQ(workspaces(), expected);
  for (const int64_t write : {1, writes / 2}) {
    SCOPED_TRACE("killed at write " + std::to_string(write));
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path())) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name != "zeltim.lck" && name.rfind("zeltim-tmp-", 0) != 0) {
        std::filesystem::remove(entry.path());
      }
    }
    for (size_t i = 0; i < OPTIMIZE_EXTENSIONS.size(); ++i) {
      WriteFileContents(File(OPTIMIZE_EXTENSIONS[i]), oldFiles[i]);
    }
    ASSERT_EQ(OptimizeKilledAtWrite(FDir.Path(), write, true), -1001);
    EXPECT_NE(workspaces(), expected);
    StartEngineOn(FDir.Path(), true);
    EXPECT_EQ(workspaces(), expected);
  }
}

}  // namespace
}  // namespace zeltim::test
