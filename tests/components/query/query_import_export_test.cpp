// The query's import, export and streams work on its open result: a SELECT's rows saved to a
// stream load into a table of the same shape, an export names the result's rows, and a closed
// query refuses. Tables and queries also travel as table streams through an SQL parameter.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "components/table/zeltim_table.h"
#include "engine/storage/engine/engine_exception.h"
#include "platform/db/components/database_error.h"
#include "platform/rtl/stream.h"
#include "tests/components/query/query_fixture.h"

namespace zeltim::query_test {
namespace {

class QueryImportExportTest : public QueryTest {};

std::string FileText(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(QueryImportExportTest, ResultRowsExportAndTravelThroughAStream) {
  Exec("CREATE TABLE a (k INTEGER, s VARCHAR(20))");
  Exec("CREATE TABLE b (k INTEGER, s VARCHAR(20))");
  Exec("INSERT INTO a VALUES (1, 'bir'); INSERT INTO a VALUES (2, 'iki'); "
       "INSERT INTO a VALUES (3, 'üç')");

  auto query = NewQuery();
  query->SQL().SetText("SELECT * FROM a WHERE k >= 2");
  zplat::TMemoryStream stream;
  EXPECT_ANY_THROW(query->SaveToStream(stream));
  query->Open();
  const std::string file = FFolder + "a.txt";
  query->ExportTable(file, ',', false, nullptr, "yyyy-mm-dd", "hh:nn:ss", '.');
  const std::string exported = FileText(file);
  EXPECT_NE(exported.find("iki"), std::string::npos);
  EXPECT_EQ(exported.find("bir"), std::string::npos);

  query->SaveToStream(stream);
  query->Close();
  query->SQL().SetText("SELECT * FROM b");
  query->SetRequestLive(true);
  query->Open();
  query->LoadFromStream(stream);
  query->Close();
  EXPECT_EQ(Rows("SELECT k, s FROM b ORDER BY k"), (std::vector<std::string>{"2|iki", "3|üç"}));
}

// A table or an open query given to a parameter becomes its BLOB value as a table stream; a
// table or a live query given that parameter appends the rows. What cannot be read as a stream
// is refused and changes neither side.
TEST_F(QueryImportExportTest, DataSetsTravelThroughAParameter) {
  Exec("CREATE TABLE a (k INTEGER, s VARCHAR(20))");
  Exec("CREATE TABLE b (k INTEGER, s VARCHAR(20))");
  Exec("INSERT INTO a VALUES (1, 'bir'); INSERT INTO a VALUES (2, 'iki'); "
       "INSERT INTO a VALUES (3, 'üç')");
  auto table = [&](const char* Name) {
    auto dataset = std::make_unique<TZELTIMTable>();
    dataset->SetDatabaseName(FFolder);
    dataset->SetTableName(Name);
    return dataset;
  };
  auto query = [&](const char* SQL) {
    auto dataset = NewQuery();
    dataset->SQL().SetText(SQL);
    dataset->SetRequestLive(true);
    dataset->Open();
    return dataset;
  };
  const std::vector<std::string> all = {"1|bir", "2|iki", "3|üç"};
  const std::vector<std::string> some = {"2|iki", "3|üç"};
  struct TCase {
    std::unique_ptr<TZELTIMDBDataSet> Source, Target;
    std::vector<std::string> Rows;
  };
  TCase cases[] = {
      {table("a"), table("b"), all},
      {query("SELECT * FROM a WHERE k >= 2"), table("b"), some},
      {table("a"), query("SELECT * FROM b"), all},
      {query("SELECT * FROM a WHERE k >= 2"), query("SELECT * FROM b"), some},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Source->ClassName() + " to " + c.Target->ClassName());
    TZELTIMParam param;
    param.Assign(c.Source.get());
    EXPECT_EQ(param.DataType(), zplat::ftBlob);
    zplat::TMemoryStream saved;
    c.Source->SaveToStream(saved);
    EXPECT_EQ(param.AsBlob(), std::string(saved.Bytes().begin(), saved.Bytes().end()));
    c.Target->Assign(&param);
    c.Source->Close();
    c.Target->Close();
    EXPECT_EQ(Rows("SELECT k, s FROM b ORDER BY k"), c.Rows);
    Exec("DELETE FROM b");
  }

  // Text that is no table stream: refused, the table left empty.
  TZELTIMParam param;
  param.SetAsString("not a table");
  EXPECT_THROW(table("b")->Assign(&param), EZELTIMEngineError);
  EXPECT_EQ(Rows("SELECT k, s FROM b ORDER BY k"), std::vector<std::string>{});
  // A closed query has no result to give: the parameter keeps its value.
  auto closed = NewQuery();
  closed->SQL().SetText("SELECT * FROM a");
  EXPECT_THROW(param.Assign(closed.get()), zplat::EDatabaseError);
  EXPECT_EQ(param.AsString(), "not a table");
  EXPECT_EQ(param.DataType(), zplat::ftString);
}

}  // namespace
}  // namespace zeltim::query_test
