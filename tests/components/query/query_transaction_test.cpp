// The transaction a script starts never outlives the script, whatever ends it, and a
// transaction the caller started is never the script's to roll back.
#include <new>
#include <string>
#include <vector>

#include "components/database/zeltim_database.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/tables/data_session.h"
#include "tests/components/query/query_fixture.h"
#include "tests/support/child_process.h"

namespace zeltim::query_test {
namespace {

using namespace zplat;

// Another process inserts a row into "t" with short lock waits: 0, or the engine code it met.
int InsertInChild(const std::string& Folder) {
  return test::RunInChildProcess([&] {
    test::ForgetInheritedFiles();
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    session->SetLockRetries(2);
    session->SetLockWait(1);
    try {
      auto* statement =
          new TQueryStatement(session->OpenDataDirectory("Main", Folder, false, false, true));
      statement->PrepareStatement("insert into t (ID, V) values (9, 'child')", 1, 1);
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
      return 0;
    } catch (const EZELTIMEngineError& E) {
      return int(E.ErrorCode());
    }
  });
}

class QueryTransactionTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    Exec(
        "create table t (ID integer, V varchar(20), primary key (ID));"
        "insert into t (ID, V) values (1, 'a')");
    FDatabase = std::make_unique<TZELTIMDatabase>(nullptr);
    FDatabase->SetDatabaseName("Kayit");
    FDatabase->SetDirectory(FFolder);
    FDatabase->Open();
  }

  void TearDown() override {
    FDatabase.reset();
    QueryTest::TearDown();
  }

  std::unique_ptr<TZELTIMQuery> NewKayitQuery(const std::string& SQL) {
    auto query = std::make_unique<TZELTIMQuery>();
    query->SetDatabaseName("Kayit");
    query->SQL().SetText(SQL);
    return query;
  }

  std::vector<std::string> TableRows() { return Rows("select ID, V from t order by ID"); }

  std::unique_ptr<TZELTIMDatabase> FDatabase;
};

// START TRANSACTION refused because the caller holds one: the caller's transaction and what it
// wrote stay, with or without an error handler.
TEST_F(QueryTransactionTest, CallersTransactionSurvivesRefusedStart) {
  for (const bool handler : {false, true}) {
    SCOPED_TRACE(handler ? "aaAbort" : "no handler");
    FDatabase->StartTransaction();
    FDatabase->Execute("insert into t (ID, V) values (2, 'caller')");
    auto query = NewKayitQuery("start transaction; insert into t (ID, V) values (3, 'script')");
    if (handler)
      query->OnQueryError = [](TDataSet*, Exception&, TAbortAction& Action) {
        Action = TAbortAction::aaAbort;
      };
    EXPECT_THROW(query->ExecSQL(), Exception);
    EXPECT_TRUE(FDatabase->InTransaction());
    FDatabase->Commit();
    EXPECT_EQ(TableRows(), (std::vector<std::string>{"1|a", "2|caller"}));
    FDatabase->Execute("delete from t where ID = 2");
  }
}

// A failure inside the script's transaction, an engine error or any other exception, leaves
// the table as it was and no transaction behind: another process writes at once.
TEST_F(QueryTransactionTest, FailureRollsBackScriptsTransaction) {
  struct TCase {
    const char* Name;
    std::string Script;
    bool OutOfMemory;  // BeforeExecute of the second statement runs out of memory
  };
  const std::vector<TCase> cases = {
      {"engine error",
       "start transaction; insert into t (ID, V) values (2, 'b');"
       "insert into t (ID, V) values (1, 'x'); commit",
       false},
      {"out of memory",
       "start transaction; insert into t (ID, V) values (2, 'b');"
       "insert into t (ID, V) values (3, 'c'); commit",
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto query = NewKayitQuery(c.Script);
    int errorsSeen = 0;
    query->OnQueryError = [&](TDataSet*, Exception&, TAbortAction& Action) {
      ++errorsSeen;
      Action = TAbortAction::aaAbort;
    };
    int statements = 0;
    if (c.OutOfMemory)
      query->BeforeExecute = [&](TDataSet*) {
        if (++statements == 3) throw std::bad_alloc();
      };
    try {
      query->ExecSQL();
      ADD_FAILURE() << "the script succeeded";
    } catch (const std::bad_alloc&) {
      EXPECT_TRUE(c.OutOfMemory);
      EXPECT_EQ(errorsSeen, 0);  // only the platform's exceptions reach the handler
    } catch (const EAbort&) {
      EXPECT_FALSE(c.OutOfMemory);
      EXPECT_EQ(errorsSeen, 1);
    }
    EXPECT_FALSE(FDatabase->InTransaction());
    EXPECT_EQ(query->DBFlags(), 0);
    EXPECT_EQ(TableRows(), std::vector<std::string>{"1|a"});
    ASSERT_EQ(InsertInChild(FFolder), 0);
    EXPECT_EQ(TableRows(), (std::vector<std::string>{"1|a", "9|child"}));
    Exec("delete from t where ID = 9");
  }
}

}  // namespace
}  // namespace zeltim::query_test
