// A failed write, and a failed read, at every point of every change. For each operation of the
// table below, the calls that change the disk (writes, extensions, truncations, syncs) are
// counted on a clean run; then each of them in turn fails, once with ENOSPC after a short part
// and once with EIO; likewise each read, with EIO. Each time the operation must end with the
// engine's write (or read) error, every record must read
// back as it was before the change or as the change made it (a change of one record whole
// or absent, an all-or-nothing change entirely one or the other), the table must verify
// clean without repair, no temporary may be left, the session that met the failure must write
// on, and another process must read every record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "platform/win/os_fault.h"
#include "tests/engine/cursor/maintenance/old_table_writer.h"
#include "tests/engine/sql/changes/changes_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zeltim::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* WRITE_ERROR_TEXT = "Error writing to the table or backup file '";
constexpr const char* READ_ERROR_TEXT = "Error reading from the table or backup file '";
constexpr int32_t ROWS = 40;

// The memo of row K of the table as made, empty for every fifth row (NULL).
std::string RowMemo(int32_t K) {
  return K % 5 == 0 ? std::string() : MemoText(K, 100 + 331 * K % 1900);
}

// An indexed name of 50 characters, in key order.
std::string RowName(int32_t K) {
  std::string name = "name " + std::string(K < 10 ? "0" : "") + std::to_string(K) + " ";
  return name + std::string(50 - name.size(), 'x');
}

// The name the index page split inserts, among those of the fixture.
const std::string SPLIT_NAME = "name 20 split";

std::string Quote(const std::string& Text) { return "'" + Text + "'"; }

std::string InsertText(int32_t K, const std::string& Name, const std::string& Memo) {
  return "INSERT INTO t (k, a, s, m) VALUES (" + std::to_string(K) + ", " + std::to_string(K * 10) +
         ", " + Quote(Name) + ", " + (Memo.empty() ? std::string("NULL") : Quote(Memo)) + ")";
}

// The names of a folder's files, the lock file aside, in order.
std::string FolderNames(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder)) {
    const std::string name = entry.path().filename().string();
    // The lock file, and a table's rollback file, stand while a session holds them open.
    if (entry.is_regular_file() && name != "zeltim.lck" && !name.ends_with(".rbk")) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += name + " ";
  return joined;
}

// The files in Folder and the folders in it, but lock files and the marks of a live
// session's own folder.
std::string TemporaryFiles(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(Folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "zeltim.lck" && !name.ends_with(".own")) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += name + " ";
  return joined;
}

void CopyFolder(const std::string& From, const std::string& To) {
  for (const auto& entry : fs::directory_iterator(From)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), To + entry.path().filename().string());
  }
}

void CollectLine(void* ClientData, const std::string& Line) {
  static_cast<std::vector<std::string>*>(ClientData)->push_back(Line);
}

// The table as text: each record as "key|...|memo" in key order, or, when it cannot be read
// (an old table before its upgrade), the code that refused it.
using TTableState = std::map<std::string, std::string>;

// One run of an operation: a session of its own on a copy of the fixture's folder.
struct TRun {
  std::string Folder;
  TDataSession* Session = nullptr;
  TDataDirectory* Directory = nullptr;
  std::vector<std::string> Log;
  // Backup and restore answer false and log their failure instead of raising.
  bool Refused = false;
  // A cursor that keeps the table open, so that its cache lives from the operation to the
  // writes after it.
  std::unique_ptr<TDataCursor> Holder;

  TRun() = default;
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;
  ~TRun() {
    Holder.reset();
    if (Session != nullptr) GetDataEngine()->CloseDataSession(Session);
  }

  int32_t Change(const std::string& Text) {
    std::unique_ptr<TQueryStatement> statement(new TQueryStatement(Directory));
    statement->PrepareStatement(Text, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    return statement->RowsAffected();
  }

  // Read through a cursor of the session rather than a SELECT, which would parse, plan and
  // copy the rows into a result table three times a strike for the same reading.
  TTableState State() {
    TTableState state;
    for (const std::string table : {"t", "u"}) {
      try {
        std::unique_ptr<TDataCursor> cursor = Cursor(false, table);
        cursor->OpenCursor(false);
        for (const std::string& row : ResultRows(*cursor)) {
          state[table + ":" + row.substr(0, row.find('|'))] = row;
        }
      } catch (const EZELTIMEngineError& E) {
        state[table + " unreadable"] = std::to_string(E.ErrorCode());
      }
    }
    // The folder's files by name, so that a backup made or a temporary left shows.
    state["~files"] = FolderNames(Folder);
    return state;
  }

  std::unique_ptr<TDataCursor> Cursor(bool Exclusive, const std::string& Table = "t") {
    auto cursor = std::make_unique<TDataCursor>(Directory);
    cursor->SetTableName(Table);
    cursor->SetExclusive(Exclusive);
    return cursor;
  }

  // The verification's findings for each readable table; empty when all are valid.
  std::vector<std::string> Verify(const TTableState& State) {
    std::vector<std::string> findings;
    for (const std::string table : {"t", "u"}) {
      if (State.contains(table + " unreadable")) continue;
      for (const std::string& finding : Verify(table)) findings.push_back(table + ": " + finding);
    }
    return findings;
  }

  std::vector<std::string> Verify(const std::string& Table) {
    std::vector<std::string> findings;
    std::unique_ptr<TDataCursor> cursor = Cursor(true, Table);
    cursor->SetLogCallback(&findings, CollectLine);
    if (cursor->RepairTable(true, false, false, false, false, false)) findings.clear();
    if (findings.empty() && cursor->IsOpen()) findings.push_back("left open");
    return findings;
  }
};

// What sets an operation apart from the plain change of one record.
enum TTraits : uint8_t {
  // Changes many records one by one, each all or nothing; those before the failure stand.
  RECORD_BY_RECORD = 1,
  // Works on the closed table (maintenance): no cursor holds it open meanwhile.
  CLOSED_TABLE = 2,
  // The fixture is a table of an older format, which the operation upgrades.
  OLD_TABLE = 4,
  // The operation ends a transaction the caller started.
  OWN_TRANSACTION = 8,
  // The operation takes a new index page: the clean run shows it.
  SPLITS_A_PAGE = 16,
};

struct TOperation {
  const char* Name;
  std::function<void(TRun&)> Action;
  uint8_t Traits;
  // Run before the seam is armed: nothing of it is counted or fails.
  std::function<void(TRun&)> Prepare;

  bool Has(TTraits Trait) const { return (Traits & Trait) != 0; }
};

// The operation's name in the test's messages.
void PrintTo(const TOperation& Operation, std::ostream* Out) { *Out << Operation.Name; }

TOperation Op(const char* Name, std::function<void(TRun&)> Action, uint8_t Traits = 0,
              std::function<void(TRun&)> Prepare = nullptr) {
  return TOperation{Name, std::move(Action), Traits, std::move(Prepare)};
}

const std::vector<TOperation>& Operations() {
  static const std::vector<TOperation> operations = {
      Op("append", [](TRun& R) { R.Change(InsertText(100, "appended", MemoText(100, 1500))); }),
      // Each file written is also flushed through to the disk, a sync that may fail as well.
      Op(
          "append written through",
          [](TRun& R) { R.Change(InsertText(104, "synced", MemoText(104, 700))); }, 0,
          [](TRun& R) { R.Session->SetForceBufferFlush(true); }),
      // A query changes no table, but writes its result into the private folder.
      Op("query", [](TRun& R) { R.Change("SELECT k, s, m FROM t WHERE a >= 0 ORDER BY s"); }),
      Op("modify", [](TRun& R) { R.Change("UPDATE t SET a = a + 1 WHERE k = 4"); }),
      Op("delete", [](TRun& R) { R.Change("DELETE FROM t WHERE k = 7"); }),
      Op("memo grows", [](TRun& R) { R.Change("UPDATE t SET m = m || m || 'end' WHERE k = 3"); }),
      Op("memo shrinks", [](TRun& R) { R.Change("UPDATE t SET m = 'short' WHERE k = 6"); }),
      Op("memo emptied", [](TRun& R) { R.Change("UPDATE t SET m = NULL WHERE k = 8"); }),
      Op(
          "index page split", [](TRun& R) { R.Change(InsertText(101, SPLIT_NAME, "")); },
          SPLITS_A_PAGE),
      Op("many memos grow",
         [](TRun& R) { R.Change("UPDATE t SET m = m || 'more' || m WHERE k <= 12"); }),
      Op(
          "transaction commit", [](TRun& R) { R.Change("COMMIT"); }, OWN_TRANSACTION,
          [](TRun& R) {
            R.Change("START TRANSACTION");
            R.Change(InsertText(102, "in transaction", MemoText(102, 900)));
            R.Change("UPDATE t SET m = m || m, a = 0 WHERE k < 12");
            R.Change("DELETE FROM t WHERE k > 35");
          }),
      // Two tables commit together or not at all.
      Op(
          "two-table commit", [](TRun& R) { R.Change("COMMIT"); }, OWN_TRANSACTION,
          [](TRun& R) {
            R.Change("START TRANSACTION");
            R.Change("UPDATE t SET m = m || m WHERE k = 9");
            R.Change("INSERT INTO u VALUES (210, 2, 'both', " + Quote(MemoText(210, 1200)) + ")");
            R.Change("UPDATE u SET a = 5");
          }),
      Op(
          "optimise", [](TRun& R) { R.Change("OPTIMIZE TABLE t"); }, CLOSED_TABLE),
      Op(
          "alter", [](TRun& R) { R.Change("ALTER TABLE t ADD c INTEGER"); }, CLOSED_TABLE),
      Op(
          "repair", [](TRun& R) { R.Change("REPAIR TABLE t FORCEINDEXREBUILD"); }, CLOSED_TABLE),
      Op(
          "upgrade", [](TRun& R) { R.Change("UPGRADE TABLE t"); }, CLOSED_TABLE | OLD_TABLE),
      Op(
          "backup",
          [](TRun& R) {
            R.Refused =
                !R.Directory->Backup(R.Folder + "again.bkp", "Again", 0, {"t"}, false, false);
          },
          CLOSED_TABLE),
      Op(
          "restore",
          [](TRun& R) {
            R.Refused = !R.Directory->Restore(R.Folder + "earlier.bkp", {"t"}, false, false);
          },
          CLOSED_TABLE),
      Op(
          "import",
          [](TRun& R) {
            R.Change("IMPORT TABLE t FROM \"" + R.Folder + "rows.txt\" WITH HEADERS");
          },
          RECORD_BY_RECORD),
      Op(
          "cached updates apply",
          [](TRun& R) {
            R.Holder->CacheDataCursor()->ApplyCachedUpdatesToCursor(*R.Holder, false);
          },
          RECORD_BY_RECORD,
          [](TRun& R) {
            TDataCursor& copy = *R.Holder->GetCachedUpdatesCursor();
            std::vector<uint8_t> buffer(copy.RecordSize());
            // The copy is in key order: key 3 changes, key 5 goes, key 103 comes.
            copy.SetToBegin();
            for (int i = 0; i < 3; ++i) ASSERT_EQ(copy.GetNextRecord(buffer.data()), 0);
            ASSERT_EQ(copy.GetCurrentRecord(buffer.data(), true), 0);
            const int32_t a = -3;
            copy.PutField(2, buffer.data(), &a, false, false);
            copy.ModifyRecord(buffer.data(), true, true, false);
            for (int i = 0; i < 2; ++i) ASSERT_EQ(copy.GetNextRecord(buffer.data()), 0);
            copy.DeleteRecord(buffer.data(), true);
            copy.InitRecord(buffer.data());
            const int32_t k = 103;
            copy.PutField(1, buffer.data(), &k, false, false);
            copy.AppendRecord(buffer.data(), true, true, false, false, false);
          }),
      Op(
          "table stream",
          [](TRun& R) {
            TDataCursor source(R.Directory);
            source.SetTableName("u");
            source.OpenCursor(false);
            std::vector<uint8_t> stream;
            int32_t size = 0;
            source.SaveToStream(stream, size, 0, false);
            source.CloseCursor(false);
            R.Holder->LoadFromStream(stream.data(), size, 0, false, false);
          },
          RECORD_BY_RECORD),
  };
  return operations;
}

// How a struck call fails: its errno, and the bytes a struck write moves first.
struct TStrike {
  int Error;
  int32_t ShortBytes;
};

class FailedWriteTest : public ChangeStatementTest,
                        public ::testing::WithParamInterface<TOperation> {
 protected:
  void FailEachCall(uint8_t Calls, const std::vector<TStrike>& Failures,
                    const std::string& Expected);

  void TearDown() override {
    zplat::DisarmOSFault();
    ChangeStatementTest::TearDown();
  }

  // The fixture's folder: table t with ROWS records (memos of one to five blocks, every fifth
  // NULL, an index on the names), a table u of the same fields for the stream, the file an
  // import reads, and a backup of t as it was with its first ten records.
  void MakeFixture(const TOperation& Operation) {
    if (Operation.Has(OLD_TABLE)) {
      std::string output;
      ASSERT_TRUE(WriteOldLettersTable(FDir.File("t"), 4, output)) << output;
      return;
    }
    for (const char* name : {"t", "u"}) {
      Run(std::string("CREATE TABLE ") + name +
              " (k INTEGER, a INTEGER, s VARCHAR(50), m MEMO, PRIMARY KEY (k) "
              "INDEX PAGE SIZE 1024 BLOB BLOCK SIZE 512)",
          false);
    }
    Run("CREATE INDEX bys ON t (s)", false);
    for (int32_t k = 1; k <= 10; ++k) Change(InsertText(k, RowName(k), RowMemo(k)));
    ASSERT_TRUE(FDirectory->Backup(FDir.File("earlier.bkp"), "Earlier", 0, {"t"}, false, false));
    for (int32_t k = 11; k <= ROWS; ++k) Change(InsertText(k, RowName(k), RowMemo(k)));
    for (int32_t k = 200; k < 203; ++k) {
      Change("INSERT INTO u VALUES (" + std::to_string(k) + ", 1, 'streamed', " +
             Quote(MemoText(k, 700)) + ")");
    }
    std::string rows = "k,a,s,m\r\n";
    for (int32_t k = 300; k < 303; ++k) {
      rows += std::to_string(k) + ",3,imported," + MemoText(k, 600) + "\r\n";
    }
    WriteFileContents(FDir.File("rows.txt"), rows);
    if (Operation.Has(SPLITS_A_PAGE)) FillThePageToSplit(Operation);
  }

  // Records of the name the operation inserts go in until the operation, tried on a copy,
  // takes a new page: its leaf is full then.
  void FillThePageToSplit(const TOperation& Operation) {
    for (int32_t filler = 600; filler < 700; ++filler) {
      TTempDir folder;
      std::unique_ptr<TRun> run = NewRun(Operation, folder);
      const uintmax_t size = fs::file_size(folder.File("t.idx"));
      Operation.Action(*run);
      if (fs::file_size(folder.File("t.idx")) > size) return;
      run.reset();
      Change(InsertText(filler, SPLIT_NAME, ""));
    }
    FAIL() << "no insert of the name splits a page";
  }

  // A session on a copy of the fixture, with the cursor that holds the table open unless the
  // operation needs it closed.
  std::unique_ptr<TRun> NewRun(const TOperation& Operation, const TTempDir& Folder) {
    CopyFolder(FDir.Path(), Folder.Path());
    fs::create_directories(Folder.File("private"));
    auto run = std::make_unique<TRun>();
    run->Folder = Folder.Path();
    GetDataEngine()->StartDataSession(run->Session);
    run->Session->SetLockRetries(2);
    run->Session->SetLockWait(1);
    run->Session->SetPrivateDirectory(Folder.File("private"));
    run->Directory = run->Session->OpenDataDirectory("Main", Folder.Path(), false, false, true);
    run->Directory->SetLogCallback(&run->Log, CollectLine);
    if (!Operation.Has(CLOSED_TABLE)) {
      run->Holder = run->Cursor(false);
      run->Holder->OpenCursor(false);
    }
    return run;
  }

  // The operation with the seam armed by Plan; answers the failure it reported ("" for none):
  // the engine error's code and text, or the error line of a refused backup or restore.
  // Calls receives the calls the seam counted.
  std::string RunArmed(const TOperation& Operation, TRun& Run, zplat::TOSFaultPlan Plan,
                       int64_t* Calls = nullptr) {
    if (Operation.Prepare) Operation.Prepare(Run);
    std::string failure;
    zplat::ArmOSFault(std::move(Plan));
    try {
      Operation.Action(Run);
    } catch (const EZELTIMEngineError& E) {
      failure = "ZELTIM Engine Error # " + std::to_string(E.ErrorCode()) + " " + E.ErrorText();
    }
    if (Calls != nullptr) *Calls = zplat::OSFaultCallCount();
    zplat::DisarmOSFault();
    if (Run.Refused) {
      for (const std::string& line : Run.Log) {
        const size_t at = line.find("ZELTIM Engine Error # ");
        if (line.rfind("Error during", 0) == 0 && at != std::string::npos)
          failure = line.substr(at);
      }
      if (failure.empty()) failure = "refused without an error line";
    }
    // A commit that failed leaves the caller's own transaction to the caller, who gives it up;
    // no other operation may leave one open.
    if (Operation.Has(OWN_TRANSACTION)) {
      if (Run.Directory->InTransaction()) Run.Directory->RollbackTransaction(false);
    } else {
      EXPECT_FALSE(Run.Directory->InTransaction());
    }
    return failure;
  }

  // Another process that reads every record of a folder, asked after each failure: its answer
  // is a number that changes with any of them, -1 when the reading failed. Forked once, while
  // this process is small; each reading starts from an engine of its own and closes its session.
  static std::unique_ptr<TChildServer> StartReader() {
    return std::make_unique<TChildServer>([](const std::string& Folder) {
      zplat::DisarmOSFault();
      ForgetInheritedFiles();
      TRun run;
      run.Folder = Folder;
      GetDataEngine()->StartDataSession(run.Session);
      run.Directory = run.Session->OpenDataDirectory("Main", Folder, false, false, true);
      return StateNumber(run.State());
    });
  }

  static std::string Describe(const TTableState& State) {
    std::string text;
    for (const auto& [key, row] : State) text += row.substr(0, 120) + "\n";
    return text;
  }

  static int StateNumber(const TTableState& State) {
    uint32_t hash = 2166136261u;
    for (const auto& [key, row] : State) {
      for (char c : row + "\n") hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    return static_cast<int>(hash & 0x3FFFFFFF);
  }
};

// Each call of the kinds Calls that the operation's clean run makes fails in turn, once for each
// of Failures; the operation must report the error Expected begins, and leave what the header
// of this file says.
void FailedWriteTest::FailEachCall(uint8_t Calls, const std::vector<TStrike>& Failures,
                                   const std::string& Expected) {
  const TOperation& operation = GetParam();
  const std::unique_ptr<TChildServer> reader = StartReader();
  MakeFixture(operation);
  if (HasFatalFailure() || IsSkipped()) return;

  // The clean run: the calls to fail in turn, and the table before and after.
  TTableState before;
  TTableState after;
  int64_t calls = 0;
  {
    TTempDir folder;
    std::unique_ptr<TRun> run = NewRun(operation, folder);
    before = run->State();
    const auto indexSize = [&] { return fs::file_size(folder.File("t.idx")); };
    const uintmax_t indexBefore = indexSize();
    zplat::TOSFaultPlan counting;
    counting.Calls = Calls;
    ASSERT_EQ(RunArmed(operation, *run, counting, &calls), "");
    if (operation.Has(SPLITS_A_PAGE)) {
      ASSERT_GT(indexSize(), indexBefore);
    }
    after = run->State();
    run->Holder.reset();
    ASSERT_EQ(run->Verify(after), std::vector<std::string>{});
  }
  ASSERT_GT(calls, 0);
  RecordProperty("calls", static_cast<int>(calls));

  for (int64_t strike = 1; strike <= calls; ++strike) {
    for (const TStrike& failure : Failures) {
      SCOPED_TRACE(testing::Message() << operation.Name << ": call " << strike << " of " << calls
                                      << " fails with " << std::strerror(failure.Error));
      TTempDir folder;
      std::unique_ptr<TRun> run = NewRun(operation, folder);
      zplat::TOSFaultPlan plan;
      plan.Calls = Calls;
      plan.Strike = strike;
      plan.Error = failure.Error;
      plan.ShortBytes = failure.ShortBytes;
      const std::string reported = RunArmed(operation, *run, plan);
      // What the session that met the failure reads.
      const TTableState state = run->State();
      if (reported.empty()) {
        // A write the engine tries again (the lock file of a folder used for the first time)
        // may fail without failing the operation, which must then have done all of it.
        EXPECT_TRUE(state == after) << Describe(state);
      } else {
        EXPECT_EQ(reported.rfind(Expected, 0), 0u) << reported;
      }
      if (operation.Has(RECORD_BY_RECORD)) {
        std::map<std::string, bool> keys;
        for (const TTableState* each : {&std::as_const(before), &std::as_const(after), &state}) {
          for (const auto& [key, row] : *each) keys[key] = true;
        }
        const auto of = [](const TTableState& State, const std::string& Key) {
          const auto found = State.find(Key);
          return found == State.end() ? std::string("absent") : found->second;
        };
        for (const auto& [key, present] : keys) {
          EXPECT_TRUE(of(state, key) == of(before, key) || of(state, key) == of(after, key))
              << "record " << key << ": " << of(state, key);
        }
      } else {
        EXPECT_TRUE(state == before || state == after) << Describe(state);
      }

      // The session writes on over what the failure left, with the cache it had.
      if (!operation.Has(OLD_TABLE)) {
        EXPECT_EQ(run->Change(InsertText(500, "after the failure", MemoText(500, 800))), 1);
        EXPECT_EQ(run->Change("UPDATE t SET m = m || m WHERE k = 2 OR k = 500"), 2);
      }
      const TTableState written = run->State();
      run->Holder.reset();
      EXPECT_EQ(run->Verify(written), std::vector<std::string>{});
      EXPECT_EQ(reader->Ask(run->Folder), StateNumber(written));
      // No temporary is left behind.
      EXPECT_EQ(TemporaryFiles(folder.File("private")), "");
    }
  }
}

TEST_P(FailedWriteTest, EveryWriteThatFailsLeavesTheCommittedRecordsWholeAndReadable) {
  // ENOSPC after a short part of the write, EIO before any of it.
  FailEachCall(zplat::OS_FAULT_ANY_CALL, {{ENOSPC, 100}, {EIO, 0}},
               "ZELTIM Engine Error # 9218 " + std::string(WRITE_ERROR_TEXT));
}

// A read that fails (a bad sector, a file on a share that went away) in the middle of a change:
// the blocks, pages and headers the change had fetched or changed by then must go back as the
// journal holds them, in every file of the table at once.
TEST_P(FailedWriteTest, EveryReadThatFailsLeavesTheCommittedRecordsWholeAndReadable) {
  FailEachCall(zplat::OSFaultBit(zplat::TOSFaultCall::Read), {{EIO, 0}},
               "ZELTIM Engine Error # 9217 " + std::string(READ_ERROR_TEXT));
}

INSTANTIATE_TEST_SUITE_P(Operations, FailedWriteTest, ::testing::ValuesIn(Operations()),
                         [](const ::testing::TestParamInfo<TOperation>& Info) {
                           return ParamName(Info.param.Name);
                         });

}  // namespace
}  // namespace zeltim::test
