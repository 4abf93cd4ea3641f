// Set-up of the query component tests: a folder as the database, queries on it, the
// register's SQL texts for "Gelen" and "ggFiles", and readers of a table's rows through SQL.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/data/creation_scripts.h"
#include "components/query/zeltim_query.h"
#include "tests/components/components_fixture.h"

namespace zeltim::query_test {

// The "Gelen" table and its unique index "SNX", line by line as the register builds it.
inline std::vector<std::string> GelenScript() { return korvadin::RegisterTableScript("Gelen"); }

inline std::vector<std::string> GgFilesScript() { return korvadin::AttachmentsTableScript(); }

class QueryTest : public test::DataFolderTest {
 protected:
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
};

}  // namespace zeltim::query_test
