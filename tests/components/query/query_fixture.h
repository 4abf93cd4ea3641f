// Set-up of the query component tests: a folder as the database, queries on it, the
// register's SQL texts for "Gelen" and "ggFiles", and readers of a table's rows through SQL.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/query/zeltim_query.h"
#include "tests/components/components_fixture.h"

namespace zeltim::query_test {

// The "Gelen" table and its unique index "SNX", line by line as the register builds it.
inline const std::vector<std::string>& GelenScript() {
  static const std::vector<std::string> lines = {
      R"(CREATE TABLE IF NOT EXISTS "Gelen")",
      "(",
      R"(   "REF_ID" AUTOINC,)",
      R"(   "SN" FLOAT,)",
      R"(   "YER" VARCHAR(100),)",
      R"(   "NOSU" VARCHAR(50),)",
      R"(   "TARIH" DATE,)",
      R"(   "CINSI" VARCHAR(50),)",
      R"(   "EKI" VARCHAR(50),)",
      R"(   "OZU" VARCHAR(90),)",
      R"(   "CNO" VARCHAR(50),)",
      R"(   "DNO" VARCHAR(50),)",
      R"(   "BIRIM_ADI" VARCHAR(35),)",
      R"(   "UYARI_TARIH" DATE,)",
      R"(PRIMARY KEY ("REF_ID") COMPRESS NONE)",
      "LOCALE CODE 0",
      ");",
      R"(CREATE UNIQUE INDEX IF NOT EXISTS "SNX" ON "Gelen" ("SN");)"};
  return lines;
}

inline const std::vector<std::string>& GgFilesScript() {
  static const std::vector<std::string> lines = {
      R"(CREATE TABLE IF NOT EXISTS "ggFiles"()",
      R"( "REF_ID" AUTOINC,"MASTER_ID" INTEGER, "ORJ_FILE_NAME" VARCHAR(255), "EXTENSION" VARCHAR(10), "GE1_GI2" SMALLINT,)",
      R"(PRIMARY KEY ("REF_ID") COMPRESS NONE)", "LOCALE CODE 0 );"};
  return lines;
}

class QueryTest : public test::ComponentsTest {
 protected:
  void SetUp() override {
    test::ComponentsTest::SetUp();
    FFolder = NewFolder("data");
  }

  void TearDown() override {
    MainSession()->SetKeepConnections(true);
    MainSession()->DropConnections();
    test::ComponentsTest::TearDown();
  }

  // A closed query on the test's folder. It bears a component name, as a form's queries do,
  // so that the messages that name it show.
  std::unique_ptr<TZELTIMQuery> NewQuery() {
    auto query = std::make_unique<TZELTIMQuery>();
    query->SetName("Query1");
    query->SetDatabaseName(FFolder);
    return query;
  }

  // The lines added one by one, as the register does, then run.
  void RunLines(const std::vector<std::string>& Lines) {
    auto query = NewQuery();
    for (const std::string& line : Lines) query->SQL().Add(line);
    query->ExecSQL();
  }

  void Exec(const std::string& SQL) {
    auto query = NewQuery();
    query->SQL().SetText(SQL);
    query->ExecSQL();
  }

  // Every row of a SELECT, its columns' texts joined by "|".
  std::vector<std::string> Rows(const std::string& SQL) {
    auto query = NewQuery();
    query->SQL().SetText(SQL);
    query->Open();
    std::vector<std::string> rows;
    for (query->First(); !query->Eof(); query->Next()) {
      std::string row;
      for (int i = 0; i < query->FieldCount(); ++i) {
        if (i > 0) row += "|";
        row += query->Fields()[i]->AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  std::string FFolder;
};

}  // namespace zeltim::query_test
