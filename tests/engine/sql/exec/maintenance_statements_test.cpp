// The maintenance statements against their cursor operations done directly: rows affected,
// the exported file byte for byte, the log lines and steps of VERIFY and REPAIR through the
// statement's callbacks, IF EXISTS, DROP INDEX's names; a unique index refused over duplicates
// leaves the files as they were; a failed statement leaves its table free for others.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "tests/engine/sql/exec/definition_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/engine_error_code.h"

namespace zeltim::test {
namespace {

using TLines = std::vector<std::string>;

// The clock time in a log line ("... started at 12/13/2026 12:19:37 PM") is cut off: two runs
// a moment apart may straddle a second.
void CollectLog(void* ClientData, const std::string& Line) {
  // Without " at " in the line, find gives npos and substr keeps the whole line. Otherwise the
  // first " at " and all that follows go, so "... started at 12/13/2026 12:19:37 PM" is stored as
  // "log ... started".
  const size_t at = Line.find(" at ");
  static_cast<TLines*>(ClientData)->push_back("log " + Line.substr(0, at));
}
// Steps go into the same list as the log lines, under another prefix, so comparing two lists also
// compares how lines and steps interleave.
void CollectStep(void* ClientData, const std::string& Step, uint16_t Percent) {
  static_cast<TLines*>(ClientData)->push_back("step " + Step + " " + std::to_string(Percent));
}
void RefuseDataLoss(void*, uint8_t, const std::string&, bool& Continue, bool&) { Continue = false; }

// The keys stand out of order (3, 1, 2) and differ from each other, so a unique index on a is
// possible until a test loads a duplicate.
const char* const ROWS = "a,b\n3,cc\n1,aa\n2,bb\n";

class MaintenanceStatements : public SqlDefinitionTest {
 protected:
  // The base set-up comes first because it provides the directory the statements run on. A failed
  // ASSERT here keeps the test body from running on a half-made table.
  void SetUp() override {
    SqlDefinitionTest::SetUp();
    ASSERT_EQ(RunCode("CREATE TABLE t (a INTEGER, b VARCHAR(10))"), 0);
    ASSERT_EQ(Load("t", ROWS), 3);
  }

  // Joins the data file and the index file into one string, so a single comparison shows a change
  // in either. The columns of t are an integer and a short string, so there is no memo file to
  // add.
  std::string TableBytes(const std::string& Name) {
    std::string bytes;
    for (const char* extension : {".dat", ".idx"})
      bytes += ReadFileContents(FilePath(Name + extension));
    return bytes;
  }

  // The engine code another process meets when it opens the table exclusively.
  int OpenExclusivelyElsewhere(const std::string& Name) {
    const std::string folder = FDir.Path();
    return RunInChildProcess([&] {
      ForgetInheritedFiles();
      TDataSession* session = nullptr;
      GetDataEngine()->StartDataSession(session);
      // No retries and the shortest wait: a table still held elsewhere is to be reported at once
      // instead of being waited for.
      session->SetLockRetries(0);
      session->SetLockWait(1);
      TDataTable table(session->OpenDataDirectory("Main", folder, false, false, true));
      table.SetTableName(Name);
      // Opening and closing both run inside the guarded call, so an error of either becomes the
      // answer. Callers expect 0 when the table was free.
      return int(ErrorCodeOf([&] {
        table.SetExclusive(true);
        table.OpenTable(false, true);
        table.CloseTable(false, false);
      }));
    });
  }
};

TEST_F(MaintenanceStatements, ExportWritesWhatExportTableWrites) {
  // The empty string exports the columns in table order; the second pass reverses them, so the
  // list must govern the order and not just the choice of fields.
  for (const char* columns : {"", " COLUMNS (b, a)"}) {
    SCOPED_TRACE(columns);
    const std::string sqlPath = FilePath("sql.txt");
    EXPECT_EQ(RunRows("EXPORT TABLE t TO \"" + sqlPath + "\" DELIMITER ';' WITH HEADERS" + columns +
                      " DATE 'dd/mm/yyyy' DECIMAL ','"),
              3);
    TDataCursor& cursor = Cursor("t");
    cursor.OpenCursor(false);
    TDataCursor::TDelimitedFieldList list;
    if (*columns != 0) {
      list = {*cursor.GetFieldDefinitionByName("b"), *cursor.GetFieldDefinitionByName("a")};
    } else {
      list = {*cursor.GetFieldDefinitionByPos(1), *cursor.GetFieldDefinitionByPos(2)};
    }
    const std::string directPath = FilePath("direct.txt");
    // The options repeat those in the SQL text one for one. The time format is the exception: the
    // statement names none, so the direct call has to spell it out.
    EXPECT_EQ(cursor.ExportTable(directPath, ';', false, true, ',', "hh:mm:ss.zzz ampm",
                                 "dd/mm/yyyy", 0, list),
              3);
    cursor.CloseCursor(false);
    EXPECT_EQ(ReadFileContents(sqlPath), ReadFileContents(directPath));
    // Both paths are used again in the next pass, which must not find the files of this one.
    DeleteOSFile(sqlPath);
    DeleteOSFile(directPath);
  }
  EXPECT_EQ(RunCode("EXPORT TABLE t TO \"" + FilePath("x.txt") + "\" COLUMNS (a, nothing)"),
            ZELTIM_OUTOFRANGE);
}

TEST_F(MaintenanceStatements, RowsAffectedAndIfExists) {
  // The order matters: OPTIMIZE keeps the three rows, so EMPTY still finds three to remove.
  EXPECT_EQ(RunRows("OPTIMIZE TABLE t NOBACKUP"), 3);
  EXPECT_EQ(RunRows("EMPTY TABLE t"), 3);
  const std::string rows = Rows("t");
  // Only the header's line end is left. With the three rows still there the count would be 4.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1);
  // RunRows catches nothing, so an error over the missing table would fail the test, as would a
  // count other than 0.
  for (const char* sql : {"EMPTY TABLE IF EXISTS none", "OPTIMIZE TABLE IF EXISTS none",
                          "DROP TABLE IF EXISTS none", "VERIFY TABLE IF EXISTS none",
                          "RENAME TABLE IF EXISTS none TO other", "DROP INDEX IF EXISTS none.x"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(RunRows(sql), 0);
  }
  EXPECT_NE(RunCode("DROP TABLE none"), 0);
  EXPECT_EQ(RunCode("RENAME TABLE t TO u"), 0);
  EXPECT_TRUE(FDirectory->DataTableExists("u", false, false));
  EXPECT_EQ(RunCode("DROP TABLE u"), 0);
  EXPECT_FALSE(FDirectory->DataTableExists("u", false, false));
}

TEST_F(MaintenanceStatements, NoBackupLeavesNoBackupFiles) {
  // Lists names only, sorted because directory iteration has no fixed order. The prefix "t." takes
  // in whatever extension a backup file has.
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("t.", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = files();
  for (const char* sql : {"OPTIMIZE TABLE t NOBACKUP", "ALTER TABLE t ADD c INTEGER NOBACKUP"}) {
    EXPECT_EQ(RunCode(sql), 0) << sql;
    EXPECT_EQ(files(), before) << sql;
  }
  // The counter-check: without NOBACKUP the same statement does add files, so the equal lists
  // above mean something.
  EXPECT_EQ(RunRows("OPTIMIZE TABLE t"), 3);
  EXPECT_GT(files().size(), before.size());
}

TEST_F(MaintenanceStatements, VerifyAndRepairReportWhatRepairTableReports) {
  for (const std::string sql :
       {"VERIFY TABLE t", "REPAIR TABLE t FORCEINDEXREBUILD", "UPGRADE TABLE t"}) {
    SCOPED_TRACE(sql);
    TLines viaStatement;
    TQueryStatement& statement = *NewStatement();
    statement.SetLogCallback(&viaStatement, CollectLog);
    statement.SetSteppedProgressCallback(&viaStatement, CollectStep);
    Run(statement, sql, false);
    EXPECT_EQ(statement.RowsAffected(), 0);

    TLines direct;
    TDataCursor& cursor = Cursor("t");
    // The statement has already run on the same table, so its run must leave nothing behind that
    // alters this second report.
    cursor.SetExclusive(true);
    cursor.SetLogCallback(&direct, CollectLog);
    cursor.SetSteppedProgressCallback(&direct, CollectStep);
    // The first letter tells the three statements apart: V, R and, in the last branch, U.
    if (sql[0] == 'V') {
      cursor.RepairTable(true, false, false, false, false, false);
    } else if (sql[0] == 'R') {
      cursor.RepairTable(false, false, false, false, true, false);
    } else {
      cursor.UpgradeTable(false, false);
    }
    // Two empty lists would be equal too, so the callbacks must first be shown to have been
    // called.
    EXPECT_FALSE(viaStatement.empty());
    EXPECT_EQ(viaStatement, direct);
  }
}

TEST_F(MaintenanceStatements, EachOperationFirstCommitsTheDirectorysTransaction) {
  // The statements build on each other: DROP INDEX needs the ix created two steps earlier, and
  // DROP TABLE has to be last.
  for (const char* sql :
       {"EMPTY TABLE t", "ALTER TABLE t ADD c INTEGER", "CREATE INDEX ix ON t (a)",
        "OPTIMIZE TABLE t", "DROP INDEX t.ix", "DROP TABLE t"}) {
    SCOPED_TRACE(sql);
    ASSERT_EQ(RunCode("START TRANSACTION"), 0);
    ASSERT_TRUE(FDirectory->InTransaction());
    EXPECT_EQ(RunCode(sql), 0);
    EXPECT_FALSE(FDirectory->InTransaction());
  }
}

TEST_F(MaintenanceStatements, DropIndexNames) {
  ASSERT_EQ(RunCode("CREATE INDEX ix ON t (b)"), 0);
  // Taken after ix was built, so the two IF EXISTS drops are measured against a table that has an
  // index, though not the one they name.
  const std::string before = TableBytes("t");
  EXPECT_EQ(RunCode("DROP INDEX IF EXISTS t.PRIMARY"), 0);
  EXPECT_EQ(RunCode("DROP INDEX IF EXISTS t.other"), 0);
  EXPECT_EQ(TableBytes("t"), before);
  EXPECT_EQ(RunCode("DROP INDEX t.other"), ZELTIM_INVALIDINDEXNAME);
  // The index was created as ix, so this drop succeeds only if names match regardless of letter
  // case.
  EXPECT_EQ(RunCode("DROP INDEX t.IX"), 0);
  ASSERT_EQ(RunCode("ALTER TABLE t ADD PRIMARY KEY (a)"), 0);
  EXPECT_EQ(RunCode("DROP INDEX t.primary"), 0);
  TDataCursor& cursor = Cursor("t");
  cursor.OpenCursor(false);
  // Dropping the primary key brings the automatic primary index back. It is not counted, and ix
  // went earlier, so the count is 0.
  EXPECT_TRUE(cursor.AutoPrimaryIndex());
  EXPECT_EQ(cursor.IndexCount(), 0);
  cursor.CloseCursor(false);
}

TEST_F(MaintenanceStatements, RefusedUniqueIndexLeavesTheFilesAlone) {
  // Adds a second row with a = 1 to the keys 3, 1, 2, which the unique index on a then meets as a
  // duplicate.
  ASSERT_EQ(Load("t", "a,b\n1,aa\n", "dup.txt"), 1);
  const std::string before = TableBytes("t");
  TQueryStatement& statement = *NewStatement();
  statement.SetDataLostCallback(nullptr, RefuseDataLoss);
  // The refusal stops the build: nothing of it stays.
  EngineErrorOf([&] { Run(statement, "CREATE UNIQUE INDEX u ON t (a)", false); });
  EXPECT_EQ(TableBytes("t"), before);
  TDataCursor& cursor = Cursor("t");
  cursor.OpenCursor(false);
  EXPECT_EQ(cursor.IndexCount(), 0);
  cursor.CloseCursor(false);
  // The cursor above has to be closed first, or this process itself would keep the other from
  // opening the table exclusively.
  EXPECT_EQ(OpenExclusivelyElsewhere("t"), 0);
}

TEST_F(MaintenanceStatements, AFailedStatementLeavesTheTableFree) {
  const std::string missing = FilePath("no/such/folder/file.txt");
  for (const std::string& sql : {"EXPORT TABLE t TO \"" + missing + "\"",
                                 "IMPORT TABLE t EXCLUSIVE FROM \"" + missing + "\"",
                                 "EXPORT TABLE t EXCLUSIVE TO \"" + missing + "\""}) {
    SCOPED_TRACE(sql);
    // The statement is still alive when the other process asks, so the table must be released by
    // the failure itself and not by the statement's destruction.
    TQueryStatement& statement = *NewStatement();
    EXPECT_TRUE(EngineErrorOf([&] { Run(statement, sql, false); }));
    EXPECT_FALSE(statement.ResultTable()->IsOpen());
    EXPECT_EQ(OpenExclusivelyElsewhere("t"), 0);
  }
}

TEST_F(MaintenanceStatements, CreateIndexIfNotExistsPassesWhileOthersReadTheTable) {
  ASSERT_EQ(RunCode("CREATE INDEX ix ON t (b)"), 0);
  TDataCursor& reader = Cursor("t");
  // A shared open held across both statements. The first passes because ix exists and nothing has
  // to be built.
  reader.OpenCursor(false);
  EXPECT_EQ(RunCode("CREATE INDEX IF NOT EXISTS ix ON t (b)"), 0);
  // Building one needs the table alone.
  EXPECT_EQ(RunCode("CREATE INDEX iy ON t (a)"), ZELTIM_OSEACCES);
  reader.CloseCursor(false);
}

}  // namespace
}  // namespace zeltim::test
