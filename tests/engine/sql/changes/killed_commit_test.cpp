// A process killed at any write of a change that rewrites memo, BLOB and GRAPHIC values, most
// of them the commit of a transaction over many rows: afterwards, with no repair, every row is
// whole as before the change or as after it, its values byte for byte as at that version, every
// row the change did not touch is as it was, a transaction is there whole or not at all (in
// every table alike), and the table verifies clean and passes the census.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "platform/win/os_fault.h"
#include "tests/engine/sql/changes/changes_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/table_census.h"
#include "tests/support/temp_dir.h"

// The test programs compile their files in batches: a namespace of its own keeps these names
// apart from those of the files beside it.
namespace zeltim::test::killed_commit {
namespace {

constexpr int NOT_KILLED = 1;
constexpr int KILLED = -1001;  // what a child process that died answers
// Above this many writes a change is killed at a sample of them: every write next to a change
// of file, the first and last of each file, and evenly spaced ones between.
constexpr size_t ALL_WRITES_UP_TO = 16;

// A memo for key Key at version Version: its words name both, so that a value of another row
// or of another version shows.
std::string VersionedMemo(int32_t Key, int32_t Version, int32_t Bytes) {
  return MemoText(Key * 100 + Version, Bytes);
}

std::string Quote(const std::string& Text) { return "'" + Text + "'"; }

// One change, the tables it runs on, and the statements that fill them first.
struct TKilledChange {
  const char* Name;
  std::vector<std::string> Tables;  // the tables, created and filled in order
  std::vector<std::string> Setup;   // statements that fill them
  std::vector<std::string> Change;  // the change, run in a process of its own
  friend void PrintTo(const TKilledChange& Change, std::ostream* Out) { *Out << Change.Name; }
};

// Table names as the change names them: the first word after CREATE TABLE.
std::vector<std::string> TableNames(const TKilledChange& Change) {
  std::vector<std::string> names;
  for (const std::string& create : Change.Tables) {
    const size_t from = create.find("TABLE ") + 6;
    names.push_back(create.substr(from, create.find(' ', from) - from));
  }
  return names;
}

// Every row of every table of a folder, by table and by key (the first column).
using TTableRows = std::map<std::string, std::map<std::string, std::string>>;

TTableRows ReadRows(TFolderSession& Session, const std::vector<std::string>& Tables) {
  TTableRows rows;
  for (const std::string& table : Tables) {
    for (const std::string& row : Session.Rows("SELECT * FROM " + table + " ORDER BY k")) {
      rows[table][row.substr(0, row.find('|'))] = row;
    }
  }
  return rows;
}

// Whether verify finds the closed table valid.
bool VerifiesValid(TFolderSession& Session, const std::string& Table) {
  TDataCursor cursor(&Session.Directory());
  cursor.SetTableName(Table);
  cursor.SetExclusive(true);
  return cursor.RepairTable(true, false, false, false, false, false);
}

// The name of the file open under Descriptor.
std::string FileName(int Descriptor) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(Descriptor);
  const ssize_t size = readlink(link.c_str(), target, sizeof target);
  if (size <= 0) return link;
  const std::string path(target, static_cast<size_t>(size));
  return path.substr(path.rfind('/') + 1);
}

// The change in a process of its own, counting its writes: killed at the Strike-th, or, with
// Strike 0, living to write the file of each write into ReportPath, one line each. A change
// that fails writes its error there instead.
int RunChange(const std::string& Folder, const TKilledChange& Change, int64_t Strike,
              const std::string& ReportPath) {
  return RunInChildProcess([&] {
    zplat::DisarmOSFault();
    ForgetInheritedFiles();
    std::vector<std::string> names;
    names.reserve(100000);
    try {
      TFolderSession session(Folder);
      zplat::TOSFaultPlan plan;
      plan.Calls = zplat::OSFaultBit(zplat::TOSFaultCall::Write);
      plan.Strike = Strike;
      plan.Action = [](zplat::TOSFaultCall) { kill(getpid(), SIGKILL); };
      // It runs under the seam's lock: it only records, into room reserved before.
      plan.Counts = [&](zplat::TOSFaultCall, int Descriptor) {
        if (Strike == 0 && names.size() < names.capacity()) names.push_back(FileName(Descriptor));
        return true;
      };
      zplat::ArmOSFault(plan);
      for (const std::string& statement : Change.Change) session.Change(statement);
      zplat::DisarmOSFault();
    } catch (const std::exception& E) {
      std::ofstream(ReportPath) << "the change failed: " << E.what() << "\n";
      return -1;
    }
    if (Strike != 0) return NOT_KILLED;
    std::ofstream out(ReportPath);
    for (const std::string& name : names) out << name << "\n";
    return 0;
  });
}

std::vector<std::string> ReadLines(const std::string& Path) {
  std::vector<std::string> lines;
  std::ifstream in(Path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The writes (from 1) to kill the change at, given the file of each: every one when they are
// few; else the first and last, those on either side of each change of file, the first and
// last of each file, and evenly spaced ones to fill up to ALL_WRITES_UP_TO more.
std::set<int64_t> Strikes(const std::vector<std::string>& Files) {
  const auto count = static_cast<int64_t>(Files.size());
  std::set<int64_t> strikes;
  if (Files.size() <= ALL_WRITES_UP_TO) {
    for (int64_t n = 1; n <= count; ++n) strikes.insert(n);
    return strikes;
  }
  std::map<std::string, std::pair<int64_t, int64_t>> span;
  for (int64_t n = 1; n <= count; ++n) {
    const std::string& file = Files[static_cast<size_t>(n - 1)];
    if (!span.count(file)) span[file].first = n;
    span[file].second = n;
    if (n > 1 && file != Files[static_cast<size_t>(n - 2)]) {
      for (int64_t near = n - 2; near <= n + 1; ++near) {
        if (near >= 1 && near <= count) strikes.insert(near);
      }
    }
  }
  for (const auto& [file, firstAndLast] : span) {
    strikes.insert(firstAndLast.first);
    strikes.insert(firstAndLast.second);
  }
  strikes.insert(1);
  strikes.insert(count);
  const int64_t step = std::max<int64_t>(1, count / static_cast<int64_t>(ALL_WRITES_UP_TO));
  for (int64_t n = 1 + step / 2; n <= count; n += step) strikes.insert(n);
  return strikes;
}

std::string Shown(const std::optional<std::string>& Row) {
  if (!Row) return "absent";
  return Row->size() <= 60 ? *Row
                           : Row->substr(0, 60) + "... (" + std::to_string(Row->size()) + " bytes)";
}

std::optional<std::string> Find(const std::map<std::string, std::string>& Rows,
                                const std::string& Key) {
  const auto found = Rows.find(Key);
  return found == Rows.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// The rows of Now that are neither as in Before nor as in After (a row the change did not
// touch only as it was), described; empty when every row is one or the other.
std::vector<std::string> RowsOfNoVersion(const TTableRows& Before, const TTableRows& After,
                                         const TTableRows& Now) {
  std::vector<std::string> wrong;
  const std::map<std::string, std::string> none;
  for (const auto* version : {&Before, &After, &Now}) {
    for (const auto& [table, rows] : *version) {
      const auto& before = Before.count(table) ? Before.at(table) : none;
      const auto& after = After.count(table) ? After.at(table) : none;
      const auto& now = Now.count(table) ? Now.at(table) : none;
      for (const auto& [key, row] : rows) {
        const std::optional<std::string> found = Find(now, key);
        if (found == Find(before, key) || found == Find(after, key)) continue;
        const std::string what = table + " " + key + ": " + Shown(found) + "; before " +
                                 Shown(Find(before, key)) + "; after " + Shown(Find(after, key));
        if (std::find(wrong.begin(), wrong.end(), what) == wrong.end()) wrong.push_back(what);
      }
    }
  }
  return wrong;
}

// The first few lines of Lines and how many there are.
std::string FirstLines(const std::vector<std::string>& Lines) {
  std::string text = std::to_string(Lines.size()) + " lines:";
  for (size_t i = 0; i < Lines.size() && i < 4; ++i) text += "\n  " + Lines[i];
  return text;
}

class KilledCommitTest : public ::testing::TestWithParam<TKilledChange> {};

TEST_P(KilledCommitTest, EveryRowIsWholeAsBeforeOrAsAfterTheChange) {
  const TKilledChange& change = GetParam();
  const std::vector<std::string> tables = TableNames(change);
  TTempDir start;
  TTableRows before;
  {
    TFolderSession session(start.Path());
    for (const std::string& create : change.Tables) session.Change(create);
    for (const std::string& statement : change.Setup) session.Change(statement);
    before = ReadRows(session, tables);
  }
  const auto copyOfStart = [&](const TTempDir& Folder) {
    std::filesystem::copy(start.Path(), Folder.Path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
  };

  TTableRows after;
  std::vector<std::string> files;
  {
    TTempDir folder, writes;
    copyOfStart(folder);
    const int result = RunChange(folder.Path(), change, 0, writes.File("writes.txt"));
    files = ReadLines(writes.File("writes.txt"));
    ASSERT_EQ(result, 0) << FirstLines(files);
    TFolderSession session(folder.Path());
    after = ReadRows(session, tables);
  }
  ASSERT_NE(after, before);
  ASSERT_GT(files.size(), 2u);

  for (const int64_t strike : Strikes(files)) {
    SCOPED_TRACE("killed at write " + std::to_string(strike) + " of " +
                 std::to_string(files.size()) + ", to " + files[static_cast<size_t>(strike - 1)]);
    TTempDir folder, report;
    copyOfStart(folder);
    const int result = RunChange(folder.Path(), change, strike, report.File("report.txt"));
    ASSERT_EQ(result, KILLED) << FirstLines(ReadLines(report.File("report.txt")));
    TFolderSession session(folder.Path());
    for (const std::string& table : tables) {
      EXPECT_TRUE(VerifiesValid(session, table)) << table << " is not valid";
    }
    const TTableRows now = ReadRows(session, tables);
    const std::vector<std::string> wrong = RowsOfNoVersion(before, after, now);
    EXPECT_TRUE(wrong.empty()) << FirstLines(wrong);
    // A transaction is committed whole or not at all.
    if (change.Change.front() == "START TRANSACTION") {
      EXPECT_TRUE(now == before || now == after) << "part of the transaction is there";
    }
    const std::vector<std::string> census = FolderCensus(folder.Path());
    EXPECT_TRUE(census.empty()) << FirstLines(census);
    if (HasFailure()) break;
  }
}

// ---- The changes ----

// The memo-growing commit runs over 200 rows; the other changes over fewer, which keeps the
// time of the table of cases to minutes in the sanitizer build.
constexpr int32_t MANY_ROWS = 240;
constexpr int32_t ROWS = 60;

std::string MemoTable(const std::string& Name, const std::string& Extra = "") {
  return "CREATE TABLE " + Name +
         " (k INTEGER, g INTEGER, s VARCHAR(20), m MEMO, PRIMARY KEY (k) " + Extra +
         "INDEX PAGE SIZE 1024 BLOB BLOCK SIZE 512)";
}

// Rows 1 to Rows of a memo table, their memos one to three blocks long; g is 0 in every sixth.
std::vector<std::string> MemoRows(const std::string& Table, int32_t Rows) {
  std::vector<std::string> statements;
  for (int32_t k = 1; k <= Rows; ++k) {
    statements.push_back("INSERT INTO " + Table + " VALUES (" + std::to_string(k) + ", " +
                         (k % 6 == 0 ? "0" : "1") + ", 'row " + std::to_string(k) + "', " +
                         Quote(VersionedMemo(k, 1, 200 + (k * 157) % 1200)) + ")");
  }
  return statements;
}

std::vector<std::string> InTransaction(std::vector<std::string> Statements) {
  Statements.insert(Statements.begin(), "START TRANSACTION");
  Statements.push_back("COMMIT");
  return Statements;
}

// Five rows in six, with untouched ones between them.
const char* const MOST_ROWS = "g <> 0";

// A text as a value a BLOB or GRAPHIC field takes.
std::string AsMemo(const std::string& Text) { return "CAST(" + Quote(Text) + " AS MEMO)"; }

// Rows 1 to Rows of a table of a BLOB and a GRAPHIC value, each one to three blocks long.
std::vector<std::string> PictureRows(int32_t Rows) {
  std::vector<std::string> statements;
  for (int32_t k = 1; k <= Rows; ++k) {
    statements.push_back("INSERT INTO p VALUES (" + std::to_string(k) + ", " +
                         (k % 6 == 0 ? "0" : "1") + ", " +
                         AsMemo(VersionedMemo(k, 2, 300 + (k * 211) % 1100)) + ", " +
                         AsMemo(VersionedMemo(k, 3, 100 + (k * 89) % 1300)) + ")");
  }
  return statements;
}

// New rows 1001 on, as many as Rows, with memos.
std::vector<std::string> NewMemoRows(int32_t Rows) {
  std::vector<std::string> statements;
  for (int32_t k = 1001; k < 1001 + Rows; ++k) {
    statements.push_back("INSERT INTO t VALUES (" + std::to_string(k) + ", 1, 'new', " +
                         Quote(VersionedMemo(k, 4, 150 + (k * 131) % 1400)) + ")");
  }
  return statements;
}

std::vector<std::string> Joined(std::vector<std::string> First,
                                const std::vector<std::string>& Second) {
  First.insert(First.end(), Second.begin(), Second.end());
  return First;
}

std::vector<TKilledChange> KilledChanges() {
  const std::string grow =
      std::string("UPDATE t SET s = 'grown', m = m || ' again ' || m WHERE ") + MOST_ROWS;
  return {
      {"memos grow over many rows",
       {MemoTable("t")},
       MemoRows("t", MANY_ROWS),
       InTransaction({grow})},
      {"memos grow over many rows with a full-text index",
       {MemoTable("t", "TEXT INDEX (m) ")},
       MemoRows("t", ROWS),
       InTransaction({grow})},
      {"memos shrink",
       {MemoTable("t")},
       MemoRows("t", ROWS),
       InTransaction(
           {std::string("UPDATE t SET m = 'short ' || s, s = 'shrunk' WHERE ") + MOST_ROWS})},
      // Outside a transaction: the statement commits on its own.
      {"memos set to NULL",
       {MemoTable("t")},
       MemoRows("t", ROWS),
       {std::string("UPDATE t SET s = 'no memo', m = NULL WHERE ") + MOST_ROWS}},
      {"BLOB and GRAPHIC values change",
       {"CREATE TABLE p (k INTEGER, g INTEGER, b BLOB, c GRAPHIC, PRIMARY KEY (k) "
        "INDEX PAGE SIZE 1024 BLOB BLOCK SIZE 512)"},
       PictureRows(ROWS),
       InTransaction({"UPDATE p SET b = CAST(b AS MEMO) || ' more ' || CAST(b AS MEMO), "
                      "c = 'picture of ' || CAST(c AS MEMO) WHERE g <> 0 AND k <= 30",
                      "UPDATE p SET b = CAST('small' AS MEMO), c = NULL WHERE g <> 0 AND k > 30"})},
      // Each new row takes a deleted row's place, and that row's chain for its memo.
      {"inserts into deleted rows' places",
       {MemoTable("t")},
       Joined(MemoRows("t", ROWS), {"DELETE FROM t WHERE g = 0"}),
       InTransaction(NewMemoRows(ROWS / 6))},
      {"rows with memos deleted",
       {MemoTable("t")},
       MemoRows("t", ROWS),
       InTransaction({std::string("DELETE FROM t WHERE ") + MOST_ROWS})},
      {"commit over two tables",
       {MemoTable("t"), MemoTable("u")},
       Joined(MemoRows("t", ROWS), MemoRows("u", ROWS)),
       InTransaction({"UPDATE t SET s = 'grown', m = m || ' again ' || m WHERE g <> 0",
                      "UPDATE u SET m = 'short ' || s, s = 'shrunk' WHERE g <> 0",
                      "DELETE FROM u WHERE k > 50"})},
  };
}

INSTANTIATE_TEST_SUITE_P(Changes, KilledCommitTest, ::testing::ValuesIn(KilledChanges()),
                         [](const ::testing::TestParamInfo<TKilledChange>& Info) {
                           return ParamName(Info.param.Name);
                         });

}  // namespace
}  // namespace zeltim::test::killed_commit
