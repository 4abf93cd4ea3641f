// A change killed at each of its writes while a colleague works on the same table, nobody
// repairing anything in between: the colleague, whether it had the table open and read before
// the kill or opens it after, finds every committed row as it was and the killed change whole or
// absent (in every table of the change alike), and every change it is told was committed stays;
// the table verifies valid with no repair and no unique key is there twice. A colleague that may
// only read is told that an unfinished change waits, and never sees a half-written table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "platform/win/os_fault.h"
#include "tests/engine/sql/changes/changes_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace zeltim::test::killed_change {
namespace {

constexpr int NOT_KILLED = 1;
constexpr int KILLED = -1001;  // what a child process that died answers
// Above this many writes a change is killed at a sample of them.
constexpr size_t ALL_WRITES_UP_TO = 12;
constexpr int32_t ROWS = 40;

// ---- The rows ----

struct TRow {
  int64_t Serial = 0;
  std::string Text;
  friend bool operator==(const TRow&, const TRow&) = default;
};
// A table's rows by key.
using TRows = std::map<int64_t, TRow>;
// Every table of a change by name.
using TTables = std::map<std::string, TRows>;

TRows ReadRows(TFolderSession& Session, const std::string& Table) {
  TRows rows;
  for (const std::string& row : Session.Rows("SELECT k, sn, s, m FROM " + Table + " ORDER BY k")) {
    const size_t first = row.find('|');
    const size_t second = row.find('|', first + 1);
    rows[std::stoll(row.substr(0, first))] = {std::stoll(row.substr(first + 1, second - first - 1)),
                                              row.substr(second + 1)};
  }
  return rows;
}

TTables ReadTables(TFolderSession& Session, const std::vector<std::string>& Tables) {
  TTables tables;
  for (const std::string& table : Tables) tables[table] = ReadRows(Session, table);
  return tables;
}

std::string Described(const TRows& Rows) {
  std::string text = std::to_string(Rows.size()) + " rows, keys";
  for (const auto& [key, row] : Rows) text += " " + std::to_string(key);
  return text;
}

std::string Quote(const std::string& Text) { return "'" + Text + "'"; }

std::string TableOf(const std::string& Name) {
  return "CREATE TABLE " + Name +
         " (k INTEGER, sn INTEGER, s VARCHAR(60), m MEMO, PRIMARY KEY (k) "
         "INDEX PAGE SIZE 1024 BLOB BLOCK SIZE 512)";
}

// The table with a unique serial number and an index on the text, as a register is laid out.
std::vector<std::string> MakeTable(const std::string& Name) {
  std::vector<std::string> statements = {TableOf(Name),
                                         "CREATE UNIQUE INDEX " + Name + "sn ON " + Name + " (sn)",
                                         "CREATE INDEX " + Name + "s ON " + Name + " (s)"};
  for (int32_t k = 1; k <= ROWS; ++k) {
    statements.push_back("INSERT INTO " + Name + " VALUES (" + std::to_string(k) + ", " +
                         std::to_string(k * 10) + ", 'row " + std::to_string(k) + "', " +
                         Quote(MemoText(k, 200 + (k * 157) % 900)) + ")");
  }
  return statements;
}

// ---- What the colleague does after the kill, and its model ----

// The colleague's posts take the next serial number it reads, as the register's posts do.
constexpr int64_t FIRST_POST = 2001;
constexpr int32_t POSTS = 2;
constexpr int64_t UPDATED_ROW = 35;
constexpr int64_t DELETED_ROW = 37;

std::string PostMemo(int64_t Key) { return MemoText(static_cast<int32_t>(Key), 700); }

// The colleague's work on Rows, as committed.
TRows WithColleaguesWork(TRows Rows) {
  for (int64_t post = FIRST_POST; post < FIRST_POST + POSTS; ++post) {
    int64_t serial = 0;
    for (const auto& [key, row] : Rows) serial = std::max(serial, row.Serial);
    Rows[post] = {serial + 1, "post|" + PostMemo(post)};
  }
  TRow& updated = Rows.at(UPDATED_ROW);
  updated.Text = updated.Text.substr(0, updated.Text.find('|') + 1) + "colleague " +
                 updated.Text.substr(updated.Text.find('|') + 1);
  Rows.erase(DELETED_ROW);
  return Rows;
}

// Runs the colleague's work on table t; throws what the engine raised.
void ColleaguesWork(TFolderSession& Session) {
  for (int64_t post = FIRST_POST; post < FIRST_POST + POSTS; ++post) {
    const std::vector<std::string> serial = Session.Rows("SELECT MAX(sn) FROM t");
    Session.Change("INSERT INTO t VALUES (" + std::to_string(post) + ", " +
                   std::to_string(std::stoll(serial.at(0)) + 1) + ", 'post', " +
                   Quote(PostMemo(post)) + ")");
  }
  Session.Change("UPDATE t SET m = 'colleague ' || m WHERE k = " + std::to_string(UPDATED_ROW));
  Session.Change("DELETE FROM t WHERE k = " + std::to_string(DELETED_ROW));
}

// Reads t by every index, as an open register is read.
void ReadByEveryIndex(TFolderSession& Session) {
  for (const char* order : {"k", "sn", "s"}) {
    (void)Session.Rows(std::string("SELECT k, sn, s, m FROM t ORDER BY ") + order);
  }
}

// ---- The colleague's process ----

// Requests: "open FOLDER", "work", "close", and "read FOLDER FILE" (the rows of t into FILE).
// Answers 0, or the engine's error code.
int Colleague(const std::string& Request, std::unique_ptr<TFolderSession>& Session) {
  std::istringstream words(Request);
  std::string verb, folder, file;
  words >> verb >> folder >> file;
  try {
    if (verb == "open") {
      zplat::DisarmOSFault();
      ForgetInheritedFiles();
      Session = std::make_unique<TFolderSession>(folder);
      ReadByEveryIndex(*Session);
    } else if (verb == "work") {
      ColleaguesWork(*Session);
    } else if (verb == "close") {
      Session.reset();
    } else if (verb == "read") {
      zplat::DisarmOSFault();
      ForgetInheritedFiles();
      TFolderSession reader(folder);
      const TRows rows = ReadRows(reader, "t");
      std::ofstream out(file);
      for (const auto& [key, row] : rows)
        out << key << "\n" << row.Serial << "\n" << row.Text << "\n";
    }
  } catch (const EZELTIMEngineError& E) {
    Session.reset();
    return E.ErrorCode();
  }
  return 0;
}

TRows ReadRowsFile(const std::string& Path) {
  TRows rows;
  std::ifstream in(Path);
  for (std::string key, serial, text;
       std::getline(in, key) && std::getline(in, serial) && std::getline(in, text);) {
    rows[std::stoll(key)] = {std::stoll(serial), text};
  }
  return rows;
}

// ---- The killed change ----

std::string FileName(int Descriptor) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(Descriptor);
  const ssize_t size = readlink(link.c_str(), target, sizeof target);
  if (size <= 0) return link;
  const std::string path(target, static_cast<size_t>(size));
  return path.substr(path.rfind('/') + 1);
}

// The change in a process of its own, killed at its Strike-th write; with Strike 0 it lives
// and answers 0, having written the file of each write into ReportPath.
int RunChange(const std::string& Folder, const std::vector<std::string>& Change, int64_t Strike,
              const std::string& ReportPath) {
  return RunInChildProcess([&] {
    zplat::DisarmOSFault();
    ForgetInheritedFiles();
    std::vector<std::string> names;
    names.reserve(10000);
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
      for (const std::string& statement : Change) session.Change(statement);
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

// Every write when they are few; else the first and last, those next to each change of file,
// and evenly spaced ones between.
std::set<int64_t> Strikes(const std::vector<std::string>& Files) {
  const auto count = static_cast<int64_t>(Files.size());
  std::set<int64_t> strikes;
  if (Files.size() <= ALL_WRITES_UP_TO) {
    for (int64_t n = 1; n <= count; ++n) strikes.insert(n);
    return strikes;
  }
  for (int64_t n = 2; n <= count; ++n) {
    if (Files[static_cast<size_t>(n - 1)] == Files[static_cast<size_t>(n - 2)]) continue;
    strikes.insert(n - 1);
    strikes.insert(n);
  }
  strikes.insert(1);
  strikes.insert(count);
  const int64_t step = std::max<int64_t>(1, count / static_cast<int64_t>(ALL_WRITES_UP_TO));
  for (int64_t n = 1 + step / 2; n <= count; n += step) strikes.insert(n);
  return strikes;
}

bool VerifiesValid(TFolderSession& Session, const std::string& Table) {
  TDataCursor cursor(&Session.Directory());
  cursor.SetTableName(Table);
  cursor.SetExclusive(true);
  return cursor.RepairTable(true, false, false, false, false, false);
}

void SetWritable(const std::string& Folder, bool Writable) {
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".dat" && extension != ".idx" && extension != ".blb") continue;
    std::filesystem::permissions(
        entry.path(),
        std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
            std::filesystem::perms::others_write,
        Writable ? std::filesystem::perm_options::add : std::filesystem::perm_options::remove);
  }
}

// ---- The cases ----

enum class TColleague : uint8_t { OpenBefore, OpenAfter, ReadOnly };

struct TKilledChange {
  const char* Name;
  std::vector<std::string> Tables;
  std::vector<std::string> Setup;  // after the tables are made and filled
  std::vector<std::string> Change;
  friend void PrintTo(const TKilledChange& Change, std::ostream* Out) { *Out << Change.Name; }
};

std::vector<std::string> InTransaction(std::vector<std::string> Statements) {
  Statements.insert(Statements.begin(), "START TRANSACTION");
  Statements.push_back("COMMIT");
  return Statements;
}

std::string NewRow(const std::string& Table, int64_t Key) {
  return "INSERT INTO " + Table + " VALUES (" + std::to_string(Key) + ", " +
         std::to_string(Key * 10) + ", 'new " + std::to_string(Key) + "', " +
         Quote(MemoText(static_cast<int32_t>(Key), 1300)) + ")";
}

std::vector<TKilledChange> KilledChanges() {
  return {
      {"insert", {"t"}, {}, {NewRow("t", 100)}},
      // Every moved key and longer text splits index pages; every memo grows into new blocks.
      {"key and memo update",
       {"t"},
       {},
       InTransaction({"UPDATE t SET k = k + 500, sn = sn + 5000, s = s || ' moved a long way "
                      "along the index', m = m || ' ' || m WHERE k <= 12"})},
      {"delete", {"t"}, {}, {"DELETE FROM t WHERE k = 9"}},
      {"insert into freed places",
       {"t"},
       {"DELETE FROM t WHERE k >= 3 AND k <= 5"},
       InTransaction({NewRow("t", 101), NewRow("t", 102), NewRow("t", 103)})},
      {"transaction of several rows",
       {"t"},
       {},
       InTransaction({NewRow("t", 104), "UPDATE t SET m = 'changed ' || m WHERE k = 10",
                      "DELETE FROM t WHERE k = 11", NewRow("t", 105)})},
      {"transaction over two tables",
       {"t", "u"},
       {},
       InTransaction({NewRow("t", 106), "UPDATE u SET m = m || ' grown' WHERE k <= 5",
                      "DELETE FROM u WHERE k = 30", NewRow("u", 107)})},
  };
}

class KilledChangeTest : public ::testing::TestWithParam<TKilledChange> {
 protected:
  void Run(TColleague Mode);
};

void KilledChangeTest::Run(TColleague Mode) {
  const TKilledChange& change = GetParam();
  // Forked before the heap grows, and asked for every kill.
  std::unique_ptr<TFolderSession> colleagueSession;
  TChildServer colleague(
      [&](const std::string& Request) { return Colleague(Request, colleagueSession); });

  TTempDir start;
  TTables before;
  {
    TFolderSession session(start.Path());
    for (const std::string& table : change.Tables) {
      for (const std::string& statement : MakeTable(table)) session.Change(statement);
    }
    for (const std::string& statement : change.Setup) session.Change(statement);
    before = ReadTables(session, change.Tables);
  }
  const auto copyOfStart = [&](const TTempDir& Folder) {
    std::filesystem::copy(start.Path(), Folder.Path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
  };

  TTables after;
  std::vector<std::string> files;
  {
    TTempDir folder, writes;
    copyOfStart(folder);
    ASSERT_EQ(RunChange(folder.Path(), change.Change, 0, writes.File("writes.txt")), 0)
        << ReadLines(writes.File("writes.txt")).front();
    files = ReadLines(writes.File("writes.txt"));
    TFolderSession session(folder.Path());
    after = ReadTables(session, change.Tables);
  }
  ASSERT_NE(after, before);
  ASSERT_GT(files.size(), 2u);

  int32_t refusals = 0;
  for (const int64_t strike : Strikes(files)) {
    SCOPED_TRACE("killed at write " + std::to_string(strike) + " of " +
                 std::to_string(files.size()) + ", to " + files[static_cast<size_t>(strike - 1)]);
    TTempDir folder, report;
    copyOfStart(folder);
    if (Mode == TColleague::OpenBefore) {
      ASSERT_EQ(colleague.Ask("open " + folder.Path()), 0);
    }
    ASSERT_EQ(RunChange(folder.Path(), change.Change, strike, report.File("report.txt")), KILLED);

    if (Mode == TColleague::ReadOnly) {
      SetWritable(folder.Path(), false);
      const int answer = colleague.Ask("read " + folder.Path() + " " + report.File("rows.txt"));
      SetWritable(folder.Path(), true);
      if (answer == ZELTIM_UNFINISHEDCHANGE) {
        ++refusals;
      } else {
        ASSERT_EQ(answer, 0);
        const TRows seen = ReadRowsFile(report.File("rows.txt"));
        EXPECT_TRUE(seen == before.at("t") || seen == after.at("t")) << Described(seen);
      }
    } else {
      if (Mode == TColleague::OpenAfter) {
        ASSERT_EQ(colleague.Ask("open " + folder.Path()), 0);
      }
      // Every statement of the colleague is committed: it is told of no failure.
      EXPECT_EQ(colleague.Ask("work"), 0);
      EXPECT_EQ(colleague.Ask("close"), 0);
    }

    TFolderSession session(folder.Path());
    const TTables now = ReadTables(session, change.Tables);
    const bool colleagueWorked = Mode != TColleague::ReadOnly;
    const auto expected = [&](TTables Version) {
      if (colleagueWorked) Version.at("t") = WithColleaguesWork(Version.at("t"));
      return Version;
    };
    // Whole or absent, and in every table alike.
    EXPECT_TRUE(now == expected(before) || now == expected(after))
        << "t: " << Described(now.at("t"));
    for (const auto& [table, rows] : now) {
      std::set<int64_t> serials;
      for (const auto& [key, row] : rows) {
        EXPECT_TRUE(serials.insert(row.Serial).second) << table << " serial " << row.Serial;
      }
    }
    for (const std::string& table : change.Tables) {
      EXPECT_TRUE(VerifiesValid(session, table)) << table << " does not verify";
    }
    if (HasFailure()) break;
  }
  // A reader that is never refused met no unfinished change: the case would test nothing.
  if (Mode == TColleague::ReadOnly) {
    EXPECT_GT(refusals, 0);
  }
}

TEST_P(KilledChangeTest, AColleagueWithTheTableOpenLosesNothing) { Run(TColleague::OpenBefore); }

INSTANTIATE_TEST_SUITE_P(OpenBefore, KilledChangeTest, ::testing::ValuesIn(KilledChanges()),
                         [](const ::testing::TestParamInfo<TKilledChange>& Info) {
                           return ParamName(Info.param.Name);
                         });

class KilledChangeOpenAfterTest : public KilledChangeTest {};

TEST_P(KilledChangeOpenAfterTest, AColleagueOpeningAfterTheKillLosesNothing) {
  Run(TColleague::OpenAfter);
}

INSTANTIATE_TEST_SUITE_P(OpenAfter, KilledChangeOpenAfterTest, ::testing::ValuesIn(KilledChanges()),
                         [](const ::testing::TestParamInfo<TKilledChange>& Info) {
                           return ParamName(Info.param.Name);
                         });

class KilledChangeReadOnlyTest : public KilledChangeTest {};

TEST_P(KilledChangeReadOnlyTest, AReaderThatMayNotWriteIsToldAndSeesNoHalfChange) {
  Run(TColleague::ReadOnly);
}

INSTANTIATE_TEST_SUITE_P(ReadOnly, KilledChangeReadOnlyTest, ::testing::ValuesIn(KilledChanges()),
                         [](const ::testing::TestParamInfo<TKilledChange>& Info) {
                           return ParamName(Info.param.Name);
                         });

}  // namespace
}  // namespace zeltim::test::killed_change
