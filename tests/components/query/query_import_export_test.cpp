// The query's import, export and streams work on its open result: a SELECT's rows saved to a
// stream load into a table of the same shape, an export names the result's rows, and a closed
// query refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace zeltim::query_test
