// TEXTSEARCH, TEXTOCCURS and LASTAUTOINC where the SQL engine works them out row by row
// (next to another column, inside an expression, in the select list), on a table with a
// full-text index and on one without: the rows equal those of the same condition as a
// cursor filter and those of a plain word match done here.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "tests/engine/sql/select/select_fixture.h"

namespace zeltim::test {
namespace {

using TRowList = std::vector<std::string>;

struct TDoc {
  int64_t Id;
  int64_t N;
  std::optional<std::string> Body;
};

const std::vector<TDoc> DOCS = {
    {1, 1, "Quick brown fox"},     {2, 2, "lazy dog sleeps"}, {3, 3, "fox and dog, FOX again"},
    {4, 4, "foxes hunt at night"}, {5, 5, std::nullopt},      {6, 3, "Catalog of dogs"},
};

// How often Word stands as a whole word in the text, case ignored.
int WordCount(const std::optional<std::string>& Text, const std::string& Word) {
  if (!Text) return 0;
  int count = 0;
  std::string word;
  for (size_t i = 0; i <= Text->size(); ++i) {
    const char c = i < Text->size() ? (*Text)[i] : ' ';
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      count += word == Word;
      word.clear();
    }
  }
  return count;
}

class TextSearchRowsTest : public SelectExecutionTest {
 protected:
  void SetUp() override {
    SelectExecutionTest::SetUp();
    std::vector<TSelectRow> rows;
    for (const TDoc& doc : DOCS) {
      rows.push_back({doc.Id, doc.N, doc.Body ? TSelectCell(*doc.Body) : TSelectCell()});
    }
    MakeTable("CREATE TABLE docs (id INTEGER, n INTEGER, body VARCHAR(60), TEXT INDEX (body))",
              "docs", rows);
    MakeTable("CREATE TABLE plain (id INTEGER, n INTEGER, body VARCHAR(60))", "plain", rows);
  }

  // The ids of the rows a filter of Condition on a cursor of Table shows, in record order.
  TRowList FilteredIds(const std::string& Table, const std::string& Condition) {
    TDataCursor cursor(FDirectory);
    cursor.SetTableName(Table);
    cursor.OpenCursor(false);
    int32_t handle = 0;
    cursor.AddFilter(nullptr, Condition.c_str(), nullptr, true, nullptr, false, true, false, false,
                     handle);
    cursor.ActivateFilter(handle);
    TRowList ids;
    std::vector<uint8_t> buffer(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(buffer.data()) == 0) {
      int32_t id = 0;
      bool blank = true;
      cursor.GetField(1, buffer.data(), &id, blank);
      ids.push_back(std::to_string(id));
    }
    cursor.DropFilter(handle);
    cursor.CloseCursor(false);
    return ids;
  }
};

TEST_F(TextSearchRowsTest, RowScanAgreesWithCursorFilterAndWordMatch) {
  struct TCase {
    std::string Condition;
    std::function<bool(const TDoc&)> Passes;
  };
  const auto has = [](const TDoc& D, const char* W) { return WordCount(D.Body, W) > 0; };
  const std::vector<TCase> cases = {
      {"TEXTSEARCH('fox' IN body) OR n = 2",
       [&](const TDoc& D) { return has(D, "fox") || D.N == 2; }},
      {"TEXTSEARCH('dog fox' IN body) OR n > 10",
       [&](const TDoc& D) { return has(D, "dog") && has(D, "fox"); }},
      {"NOT TEXTSEARCH('dog' IN body)", [&](const TDoc& D) { return !has(D, "dog"); }},
      {"TEXTOCCURS('fox' IN body) >= 2",
       [](const TDoc& D) { return WordCount(D.Body, "fox") >= 2; }},
      // The count against another column of the same row.
      {"TEXTOCCURS('fox dog' IN body) = n",
       [](const TDoc& D) { return WordCount(D.Body, "fox") + WordCount(D.Body, "dog") == D.N; }},
  };
  for (const char* table : {"docs", "plain"}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(table) + ": " + c.Condition);
      TRowList expected;
      for (const TDoc& doc : DOCS) {
        if (c.Passes(doc)) expected.push_back(std::to_string(doc.Id));
      }
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(
          Select("SELECT id FROM " + std::string(table) + " WHERE " + c.Condition + " ORDER BY id"),
          expected);
      EXPECT_EQ(FilteredIds(table, c.Condition), expected);
    }
  }
}

TEST_F(TextSearchRowsTest, SelectListCountsAndSearchesEachRow) {
  for (const char* table : {"docs", "plain"}) {
    SCOPED_TRACE(table);
    TRowList expected;
    for (const TDoc& doc : DOCS) {
      const int fox = WordCount(doc.Body, "fox");
      expected.push_back(std::to_string(doc.Id) + "|" + std::to_string(fox) + "|" +
                         (fox > 0 ? "1" : "0"));
    }
    EXPECT_EQ(Select("SELECT id, TEXTOCCURS('fox' IN body), TEXTSEARCH('fox' IN body) FROM " +
                     std::string(table) + " ORDER BY id"),
              expected);
  }
  // Two tables joined: each column is searched by its own table.
  EXPECT_EQ(Select("SELECT d.id FROM docs d, plain p WHERE d.id = p.id + 1 AND "
                   "(TEXTSEARCH('dog' IN d.body) OR TEXTSEARCH('night' IN p.body)) ORDER BY d.id"),
            (TRowList{"2", "3", "5"}));
}

TEST_F(TextSearchRowsTest, LastAutoIncAnswersTheNamedTablesCounter) {
  Run("CREATE TABLE counted (k AUTOINC, s VARCHAR(5))", false);
  for (int i = 0; i < 3; ++i) Run("INSERT INTO counted (s) VALUES ('x')", false);
  EXPECT_EQ(Select("SELECT id, LASTAUTOINC('counted') FROM docs WHERE id < 3 ORDER BY id"),
            (TRowList{"1|3", "2|3"}));
  Run("INSERT INTO counted (s) VALUES ('y')", false);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM docs WHERE n < IDENT_CURRENT('counted')"),
            (TRowList{"4"}));
}

}  // namespace
}  // namespace zeltim::test
