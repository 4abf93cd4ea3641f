// The query's scripts: statements run in order with their events, results opened, positions
// kept, errors decided by OnQueryError, and the transaction a script starts never outliving it.
#include <filesystem>
#include <string>
#include <vector>

#include "components/database/zeltim_database.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/engine_exception.h"
#include "tests/components/query/query_fixture.h"

namespace zeltim::query_test {
namespace {

using namespace zplat;

class QueryScriptTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    Exec("create table t (ID integer, V varchar(20), primary key (ID))");
    Exec(
        "insert into t (ID, V) values (1, 'a'); insert into t (ID, V) values (2, 'b');"
        "insert into t (ID, V) values (3, 'c')");
  }

  std::vector<std::string> TableRows() { return Rows("select ID, V from t order by ID"); }
};

// A statement's text without the blanks the scanner keeps behind it.
std::string Trimmed(std::string Text) {
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= 0x20) Text.pop_back();
  return Text;
}

// What a query's events saw: "B:" and "A:" with Text before and after each statement, "E:"
// with the failure's engine error code (0 for others) and the Action the handler was given.
struct TEventRecorder {
  std::vector<std::string> Events;
  std::vector<TAbortAction> Answers;
  size_t NextAnswer = 0;

  void Attach(TZELTIMQuery& Query) {
    Query.BeforeExecute = [this, &Query](TDataSet*) {
      Events.push_back("B:" + Trimmed(Query.Text()));
    };
    Query.AfterExecute = [this, &Query](TDataSet*) {
      Events.push_back("A:" + Trimmed(Query.Text()));
    };
    if (Answers.empty()) return;
    Query.OnQueryError = [this](TDataSet*, Exception& E, TAbortAction& Action) {
      const auto* engine = dynamic_cast<const EZELTIMEngineError*>(&E);
      Events.push_back("E:" + std::to_string(engine ? engine->ErrorCode() : 0) + "/" +
                       std::to_string(int(Action)));
      Action = Answers[std::min(NextAnswer++, Answers.size() - 1)];
    };
  }
};

struct TScriptCase {
  const char* Name;
  std::string Script;
  bool Open;                          // Open instead of ExecSQL
  std::vector<TAbortAction> Answers;  // OnQueryError's answers in turn; none: no handler
  std::vector<std::string> Events;
  int RowsAffected;
  std::string TextAfter;
  bool Active;
  bool Prepared;
  std::string Error;  // a part of the message that reaches the caller; empty: none
  std::vector<std::string> TableAfter;
};

TEST_F(QueryScriptTest, GelenScriptCreatesTableAndIndexThenOpens) {
  RunLines(GelenScript());
  RunLines(GgFilesScript());
  Exec("insert into Gelen (SN, YER) values (1, 'Valilik')");
  Exec("insert into Gelen (SN, YER) values (2, 'Kaymakamlık')");
  EXPECT_EQ(Rows("select SN, YER from Gelen order by SN"),
            (std::vector<std::string>{"1|Valilik", "2|Kaymakamlık"}));
  // The unique index refuses a second record of the same serial number.
  try {
    Exec("insert into Gelen (SN, YER) values (2, 'Belediye')");
    ADD_FAILURE() << "duplicate SN accepted";
  } catch (const EZELTIMEngineError& E) {
    EXPECT_EQ(E.ErrorCode(), 9729) << E.what();
  }
  auto query = NewQuery();
  query->SQL().SetText("select MAX(SN) as MAXN from Gelen");
  query->Open();
  EXPECT_EQ(query->RecordCount(), 1);
  EXPECT_EQ(query->FieldByName("MAXN")->AsInteger(), 2);
}

TEST_F(QueryScriptTest, ScriptsRunStatementByStatement) {
  using enum TAbortAction;
  const std::string ins = "insert into t (ID, V) values (4, 'd')";
  const std::string dup = "insert into t (ID, V) values (1, 'x')";
  const std::string upd = "update t set V = 'z' where ID <= 2";
  const std::string del = "delete from t where ID = 3";
  const std::string sel = "select ID from t where ID >= 3";
  const std::vector<std::string> before = {"1|a", "2|b", "3|c"};
  const std::vector<std::string> inserted = {"1|a", "2|b", "3|c", "4|d"};
  auto around = [](const std::string& Text) {
    return std::vector<std::string>{"B:" + Text, "A:" + Text};
  };
  auto join = [](std::initializer_list<std::vector<std::string>> Parts) {
    std::vector<std::string> all;
    for (const auto& part : Parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const std::vector<TScriptCase> cases = {
      {"three statements",
       ins + ";\n" + upd + ";\n" + del,
       false,
       {},
       join({around(ins), around(upd), around(del)}),
       4,
       ins,
       false,
       false,
       "",
       {"1|z", "2|z", "4|d"}},
      {"select last, ExecSQL",
       ins + "; " + sel,
       false,
       {},
       join({around(ins), around(sel)}),
       3,
       ins,
       true,
       true,
       "",
       inserted},
      {"select last, Open",
       ins + "; " + sel,
       true,
       {},
       join({around(ins), around(sel)}),
       3,
       ins,
       true,
       true,
       "",
       inserted},
      {"update alone",
       upd,
       false,
       {},
       around(upd),
       2,
       upd,
       false,
       false,
       "",
       {"1|z", "2|z", "3|c"}},
      {"failure skipped",
       ins + ";" + dup + ";" + del,
       false,
       {aaContinue},
       join({around(ins), {"B:" + dup, "E:9729/0", "A:" + dup}, around(del)}),
       2,
       ins,
       false,
       false,
       "",
       {"1|a", "2|b", "4|d"}},
      {"failure retried",
       ins + ";" + dup + ";" + del,
       false,
       {aaRetry, aaRetry, aaContinue},
       join({around(ins),
             {"B:" + dup, "E:9729/0", "A:" + dup, "B:" + dup, "E:9729/1", "A:" + dup, "B:" + dup,
              "E:9729/1", "A:" + dup},
             around(del)}),
       2,
       ins,
       false,
       false,
       "",
       {"1|a", "2|b", "4|d"}},
      {"failure aborts",
       ins + ";" + dup + ";" + del,
       false,
       {aaAbort},
       join({around(ins), {"B:" + dup, "E:9729/0"}}),
       1,
       ins,
       false,
       false,
       "Operation aborted",
       inserted},
      {"failure ends the script's transaction",
       "start transaction;" + ins + ";" + dup + ";commit",
       false,
       {},
       join({around("start transaction"), around(ins), {"B:" + dup}}),
       1,
       "start transaction",
       false,
       false,
       "Duplicate key found",
       before},
      {"aborting ends the script's transaction",
       "start transaction;" + ins + ";" + dup + ";commit",
       false,
       {aaAbort},
       join({around("start transaction"), around(ins), {"B:" + dup, "E:9729/0"}}),
       1,
       "start transaction",
       false,
       false,
       "Operation aborted",
       before},
      {"skipped failure inside the transaction",
       "start transaction;" + ins + ";" + dup + ";commit",
       false,
       {aaContinue},
       join({around("start transaction"),
             around(ins),
             {"B:" + dup, "E:9729/0", "A:" + dup},
             around("commit")}),
       1,
       "start transaction",
       false,
       false,
       "",
       inserted},
      {"empty statements passed over",
       ins + ";;" + del + "; ;/* nothing */\n-- nor here\n;",
       false,
       {},
       join({around(ins), around(del)}),
       2,
       ins,
       false,
       false,
       "",
       {"1|a", "2|b", "4|d"}},
      {"leading empty statement",
       " ; ;" + ins,
       false,
       {},
       around(ins),
       1,
       ins,
       false,
       false,
       "",
       inserted},
      {"no statement at all",
       "-- nothing here\n/* nor here */",
       false,
       {},
       {},
       0,
       "-- nothing here\r\n/**/",
       false,
       false,
       "No SQL statement available",
       before},
      {"a character left is a statement",
       ins + ";X",
       false,
       {},
       around(ins),
       1,
       ins,
       false,
       false,
       "SQL parsing error",
       inserted},
  };
  for (const TScriptCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec(
        "delete from t; insert into t (ID, V) values (1, 'a');"
        "insert into t (ID, V) values (2, 'b'); insert into t (ID, V) values (3, 'c')");
    auto query = NewQuery();
    query->SQL().SetText(c.Script);
    TEventRecorder recorder;
    recorder.Answers = c.Answers;
    recorder.Attach(*query);
    std::string error;
    try {
      if (c.Open) {
        query->Open();
      } else {
        query->ExecSQL();
      }
    } catch (const Exception& E) {
      error = E.what();
    }
    if (c.Error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    }
    EXPECT_EQ(recorder.Events, c.Events);
    EXPECT_EQ(query->RowsAffected(), c.RowsAffected);
    EXPECT_EQ(Trimmed(query->Text()), c.TextAfter);
    EXPECT_EQ(query->Active(), c.Active);
    EXPECT_EQ(query->Prepared(), c.Prepared);
    if (query->Active()) {
      EXPECT_EQ(query->RecordCount(), 2);
    }
    query->Close();
    EXPECT_EQ(query->DBFlags(), 0);
    EXPECT_EQ(TableRows(), c.TableAfter);
  }
}

// The settings and states the edge list names: row limits, read-only results, an unchanged
// text, a prepared statement run again, and the database's Execute.
TEST_F(QueryScriptTest, SettingsAndStates) {
  auto query = NewQuery();
  query->SQL().SetText("select ID from t");
  for (const int32_t limit : {1, -1}) {
    SCOPED_TRACE(limit);
    query->SetMaxRowCount(limit);
    query->Open();
    EXPECT_EQ(query->RecordCount(), limit == 1 ? 1 : 3);
    query->Close();
  }
  // Those results were canned: read-only.
  EXPECT_TRUE(query->ReadOnly());
  query->SetReadOnly(false);
  // A live result over a writable table is not.
  query->SQL().SetText("select * from t where ID >= 2");
  query->SetRequestLive(true);
  query->Open();
  EXPECT_TRUE(query->ResultIsLive());
  EXPECT_FALSE(query->ReadOnly());
  query->Close();

  // A live result over a table whose files are marked read-only is read-only; ReadOnly stays
  // set through later runs until it is set back.
  MainSession()->DropConnections();
  for (const char* extension : {".dat", ".idx"})
    std::filesystem::permissions(
        FFolder + "/t" + extension,
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  query->Open();
  EXPECT_TRUE(query->ReadOnly());
  EXPECT_FALSE(query->CanModify());
  EXPECT_THROW(query->SetReadOnly(false), EDatabaseError);
  query->Close();
  for (const char* extension : {".dat", ".idx"})
    std::filesystem::permissions(
        FFolder + "/t" + extension,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  query->SetRequestLive(false);
  query->SQL().SetText("update t set V = V");
  query->ExecSQL();
  EXPECT_TRUE(query->ReadOnly());
  query->SetReadOnly(false);
  EXPECT_FALSE(query->ReadOnly());

  // The same text again closes nothing and scans nothing.
  query->SQL().SetText("select * from t where ID = :ID");
  query->ParamByName("ID")->SetAsInteger(2);
  query->Open();
  TStringList same;
  same.SetText(query->SQL().Text());
  query->SetSQL(same);
  EXPECT_TRUE(query->Active());
  EXPECT_EQ(query->ParamByName("ID")->AsInteger(), 2);
  query->Close();

  // A prepared single statement runs again on the same statement.
  query->SQL().SetText("update t set V = :V where ID = 1");
  query->Prepare();
  TQueryStatement* statement = query->StmtHandle();
  for (const char* value : {"p", "q"}) {
    query->ParamByName("V")->SetAsString(value);
    query->ExecSQL();
    EXPECT_EQ(query->StmtHandle(), statement);
    EXPECT_EQ(query->SQLStatementType(), TSQLStatementType::stUpdate);
  }
  EXPECT_EQ(TableRows().front(), "1|q");
  query->UnPrepare();
  EXPECT_EQ(query->StmtHandle(), nullptr);
  EXPECT_EQ(query->DBFlags(), 0);
}

TEST_F(QueryScriptTest, DatabaseExecute) {
  TZELTIMDatabase database(nullptr);
  database.SetDatabaseName("Kayit");
  database.SetDirectory(FFolder);
  EXPECT_EQ(database.Execute("insert into t (ID, V) values (4, 'd'); insert into t (ID, V) "
                             "values (5, 'e')"),
            2);
  EXPECT_TRUE(database.Connected());

  // A query given keeps what Execute gave it and is not freed.
  TZELTIMParams params;
  params.CreateParam(ftInteger, "ID")->SetAsInteger(6);
  TZELTIMQuery query;
  EXPECT_EQ(database.Execute("insert into t (ID, V) values (:ID, 'f')", &params, &query), 1);
  EXPECT_EQ(query.DatabaseName(), "Kayit");
  EXPECT_EQ(Trimmed(query.SQL().Text()), "insert into t (ID, V) values (:ID, 'f')");
  EXPECT_EQ(query.ParamByName("ID")->AsInteger(), 6);
  EXPECT_EQ(TableRows().back(), "6|f");
  // A failure passes on and leaves the query closed.
  EXPECT_THROW(database.Execute("insert into t (ID, V) values (1, 'x')", nullptr, &query),
               EZELTIMEngineError);
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(query.DBFlags(), 0);
}

// Each kind of statement reports through its own events, and only while it runs.
TEST_F(QueryScriptTest, ReportsByStatementKind) {
  std::vector<std::string> reports;
  auto query = NewQuery();
  query->OnQueryProgress = [&](TDataSet*, uint16_t Percent, bool&) {
    reports.push_back("query " + std::to_string(Percent));
  };
  query->OnIndexProgress = [&](TDataSet*, uint16_t Percent) {
    reports.push_back("index " + std::to_string(Percent));
  };
  query->OnVerifyLog = [&](TDataSet*, const std::string&) { reports.push_back("verify log"); };
  query->OnVerifyProgress = [&](TDataSet*, const std::string&, uint16_t Percent) {
    reports.push_back("verify " + std::to_string(Percent));
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select V, ID from t order by V desc", "query "},
      {"update t set V = 'x' where ID > 1", "query "},
      {"create index ByV on t (V)", "index "},
      {"verify table t", "verify"},
  };
  for (const auto& [sql, kind] : cases) {
    SCOPED_TRACE(sql);
    reports.clear();
    query->Close();
    query->SQL().SetText(sql);
    query->Prepare();
    query->ExecSQL();
    ASSERT_FALSE(reports.empty());
    for (const std::string& report : reports) EXPECT_EQ(report.rfind(kind, 0), 0u) << report;
    // The statement holds no report once it ran.
    reports.clear();
    bool abort = false, go = true, stop = false;
    query->StmtHandle()->DoAbortProgress(50, abort);
    query->StmtHandle()->DoProgress(50);
    query->StmtHandle()->DoSteppedProgress("x", 50);
    query->StmtHandle()->DoLog("x");
    query->StmtHandle()->DoDataLost(1, "x", go, stop);
    EXPECT_TRUE(reports.empty());
  }
  query->Close();
  query->UnPrepare();
}

// The prepared statement's answers by kind, OnGetParams filling parameters before they are
// packed, the plan asked for, and an open result copied into a new table with its progress.
TEST_F(QueryScriptTest, StatementAnswersAndResultSaved) {
  Exec("create table Kayıt (ID integer, primary key (ID)); insert into Kayıt (ID) values (1)");
  struct TCase {
    std::string SQL;
    bool Live;
    std::string TableName;
    bool ResultIsLive;
    int GetParamsCalls;
    int RowsAffected;
  };
  const std::vector<TCase> cases = {
      {"select ID, V from t where ID >= :ID", true, "", true, 1, 2},
      {"select ID, V from t where ID >= :ID", false, "", false, 1, 2},
      {"update Kayıt set ID = ID where ID >= :ID", false, "Kayıt", false, 1, 0},
      {"create index ByV on t (V)", false, "t", false, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.SQL);
    auto query = NewQuery();
    query->SQL().SetText(c.SQL);
    query->SetRequestLive(c.Live);
    query->SetGeneratePlan(true);
    int calls = 0;
    query->OnGetParams = [&](TDataSet*) {
      ++calls;
      query->ParamByName("ID")->SetAsInteger(2);
    };
    query->Prepare();
    EXPECT_EQ(query->TableName(), c.TableName);
    query->ExecSQL();
    EXPECT_EQ(calls, c.GetParamsCalls);
    EXPECT_EQ(query->ResultIsLive(), c.ResultIsLive);
    if (query->Active()) {
      EXPECT_EQ(query->RecordCount(), c.RowsAffected);
      EXPECT_GT(query->Plan().Count(), 0);
    } else {
      EXPECT_EQ(query->RowsAffected(), c.RowsAffected);
    }
    query->Close();
    query->UnPrepare();
  }

  auto query = NewQuery();
  query->SQL().SetText("select V, ID from t where ID >= 2 order by V desc");
  query->SaveToTable(FFolder, "Kopyası");  // closed: no result, nothing to do
  query->Open();
  std::vector<uint16_t> progress;
  query->OnSaveProgress = [&](TDataSet*, uint16_t Percent) { progress.push_back(Percent); };
  query->SaveToTable(FFolder, "Kopyası");
  query->Close();
  EXPECT_FALSE(progress.empty());
  EXPECT_EQ(Rows("select ID, V from Kopyası order by ID"),
            (std::vector<std::string>{"2|b", "3|c"}));
}

// Parameters through a script: each statement's markers made anew keep the values of the
// same names; one without a type is refused before it runs; without ParamCheck the caller's
// parameters stay and go by position.
TEST_F(QueryScriptTest, ParametersAcrossStatements) {
  auto query = NewQuery();
  query->SQL().SetText(
      "insert into t (ID, V) values (:ID, :V); update t set V = 'q' where ID = :ID");
  ASSERT_EQ(query->ParamCount(), 2);
  query->ParamByName("ID")->SetAsInteger(7);
  query->ParamByName("V")->SetAsString("p");
  query->ExecSQL();
  EXPECT_EQ(TableRows().back(), "7|q");
  // Back on the first statement; the name the last statement shares kept its value.
  EXPECT_EQ(query->ParamCount(), 2);
  EXPECT_EQ(query->ParamByName("ID")->AsInteger(), 7);

  // A new text keeps the values of the names it still has.
  query->SQL().SetText("delete from t where ID = :ID or ID = :X");
  EXPECT_EQ(query->ParamByName("ID")->AsInteger(), 7);
  EXPECT_EQ(test::DatabaseErrorOf([&] { query->ExecSQL(); }),
            "No parameter type for parameter 'X'");
  EXPECT_EQ(query->DBFlags(), 0);

  query->SetParamCheck(false);
  query->Params().Clear();
  query->Params().CreateParam(ftInteger, "Birinci")->SetAsInteger(8);
  query->Params().CreateParam(ftString, "Ikinci")->SetAsString("r");
  query->SQL().SetText("insert into t (ID, V) values (:A, :B)");
  ASSERT_EQ(query->ParamCount(), 2);
  query->ExecSQL();
  EXPECT_EQ(TableRows().back(), "8|r");
}

}  // namespace
}  // namespace zeltim::query_test
