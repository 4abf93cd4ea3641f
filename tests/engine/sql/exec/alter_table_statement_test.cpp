// ALTER TABLE statements on a table with rows: random sequences of column changes agree after
// each statement with a model of the columns and their values; the edge cases of positions,
// IF [NOT] EXISTS, the primary key and the statement's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/sql/exec/definition_fixture.h"

namespace zeltim::test {
namespace {

// Export's lines split into values, quotes removed.
std::vector<std::vector<std::string>> ParseRows(const std::string& Text) {
  std::vector<std::vector<std::string>> rows;
  size_t from = 0;
  while (from < Text.size()) {
    // A last line without a newline ends at the text's size; from then passes that size and the
    // loop stops.
    size_t end = Text.find('\n', from);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(from, end - from);
    // With CRLF line ends the '\r' would stay on the last value, and a quoted one would keep its
    // quotes because its last character would not be a quote.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    from = end + 1;
    std::vector<std::string> values;
    size_t start = 0;
    while (true) {
      // Every comma splits, also one inside quotes, so the values of these tests must hold none.
      // Empty values are kept: "5,50," gives three values, the last one empty.
      const size_t comma = line.find(',', start);
      std::string value =
          line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      values.push_back(value);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    rows.push_back(values);
  }
  return rows;
}

// The columns of the table as the model sees them: name, whether text, and one value a row.
struct TModelColumn {
  std::string Name;
  bool Text = false;
  // Values[r] belongs to the row that Export writes as line r + 1; an empty string stands for a
  // field without a value.
  std::vector<std::string> Values;
};

// It must match the rows SetUp loads and the number of Values in each model column, which Expected
// reads without a bounds check.
constexpr int ROW_COUNT = 4;

class AlterTableStatement : public SqlDefinitionTest {
 protected:
  void SetUp() override {
    SqlDefinitionTest::SetUp();
    ASSERT_EQ(RunCode("CREATE TABLE t (k INTEGER, s VARCHAR(12))"), 0);
    ASSERT_EQ(Load("t", "k,s\n1,aa\n2,bb\n3,cc\n4,dd\n"), ROW_COUNT);
  }

  // The table's header and rows as the model's columns would export them.
  static std::vector<std::vector<std::string>> Expected(const std::vector<TModelColumn>& Model) {
    // The model is held by column and the export comes by row, so this turns it round: row 0
    // collects the names, and value r of each column goes to row r + 1.
    std::vector<std::vector<std::string>> rows(ROW_COUNT + 1);
    for (const TModelColumn& column : Model) {
      rows[0].push_back(column.Name);
      for (int r = 0; r < ROW_COUNT; ++r) rows[size_t(r + 1)].push_back(column.Values[size_t(r)]);
    }
    return rows;
  }
};

TEST_F(AlterTableStatement, RandomSequencesAgreeWithAModel) {
  std::vector<TModelColumn> model = {{"k", false, {"1", "2", "3", "4"}},
                                     {"s", true, {"aa", "bb", "cc", "dd"}}};
  // A fixed seed and plain remainders instead of library distributions give the same statements on
  // every run; one more draw anywhere changes all the statements after it.
  std::mt19937 random(52);
  // One counter serves both the "r" and the "n" names, so no generated name comes up twice.
  int names = 0;
  std::vector<std::string> dropped;
  for (int round = 0; round < 25; ++round) {
    // A statement holds one to three items, and the model applies each at once. A later item
    // therefore already names and counts the columns as the earlier ones left them, which is the
    // order the statement must follow too.
    std::string sql = "ALTER TABLE t ";
    const int items = 1 + int(random() % 3);
    for (int i = 0; i < items; ++i) {
      if (i > 0) sql += ", ";
      const int kind = int(random() % 5);
      // The last column is never dropped: with one column left this kind falls through to the
      // final branch and adds a column instead.
      if (kind == 0 && model.size() > 1) {
        const size_t at = random() % model.size();
        sql += "DROP \"" + model[at].Name + "\"";
        dropped.push_back(model[at].Name);
        model.erase(model.begin() + std::ptrdiff_t(at));
      } else if (kind == 1) {
        const size_t from = random() % model.size();
        // The position runs from 1 to two past the current count, so some lie beyond the end.
        const size_t position = 1 + random() % (model.size() + 2);
        sql += "REDEFINE \"" + model[from].Name + "\" AT " + std::to_string(position);
        TModelColumn moved = model[from];
        // The column leaves the list before its new position is counted. With k and s, moving k to
        // 2 leaves s alone and puts k behind it; position 4 is cut to the end by the min and gives
        // the same order.
        model.erase(model.begin() + std::ptrdiff_t(from));
        model.insert(model.begin() + std::ptrdiff_t(std::min(position - 1, model.size())), moved);
      } else if (kind == 2) {
        // An integer column becomes text and keeps its values' texts; a text one is renamed.
        const size_t at = random() % model.size();
        TModelColumn& column = model[at];
        if (!column.Text) {
          sql += "REDEFINE \"" + column.Name + "\" VARCHAR(12)";
          // Values stay as they are, since ParseRows strips the quotes that text gains in the
          // export. The next draw of this kind on the column renames it.
          column.Text = true;
        } else {
          const std::string name = "r" + std::to_string(names++);
          sql += "REDEFINE \"" + column.Name + "\" \"" + name + "\"";
          column.Name = name;
        }
      } else {
        // A new column, now and then under the name of one dropped before: it starts empty.
        TModelColumn column;
        const bool reuse = !dropped.empty() && random() % 2 == 0;
        column.Name = reuse ? dropped.back() : "n" + std::to_string(names++);
        if (reuse) dropped.pop_back();
        if (std::any_of(model.begin(), model.end(),
                        [&](const TModelColumn& c) { return c.Name == column.Name; })) {
          column.Name = "n" + std::to_string(names++);
        }
        column.Text = random() % 2 == 0;
        // The rows that exist already get no value in the new column, also when its name once
        // belonged to a column with values.
        column.Values.assign(ROW_COUNT, "");
        sql += "ADD \"" + column.Name + "\" " + (column.Text ? "VARCHAR(12)" : "INTEGER");
        // 0 writes no AT clause and appends. With two columns, 1 to 3 insert at that place and 4
        // lies past the end, which appends as well.
        const size_t position = random() % (model.size() + 3);
        if (position > 0) sql += " AT " + std::to_string(position);
        if (position > 0 && position <= model.size() + 1) {
          model.insert(model.begin() + std::ptrdiff_t(position - 1), column);
        } else {
          model.push_back(column);
        }
      }
    }
    SCOPED_TRACE(sql);
    // The model has already changed, so after a refused statement or a difference every later
    // comparison would fail too; the assertions stop at the first.
    ASSERT_EQ(RunCode(sql), 0);
    ASSERT_EQ(ParseRows(Rows("t")), Expected(model));
  }
}

TEST_F(AlterTableStatement, TwoAddsAndAnAddAfterADropGetNumbersOfTheirOwn) {
  ASSERT_EQ(RunCode("ALTER TABLE t ADD a INTEGER, ADD b INTEGER"), 0);
  // The new row gives a and b different values, so two columns sharing one field number would show
  // in the export.
  ASSERT_EQ(Load("t", "k,s,a,b\n5,ee,50,500\n", "more.txt"), 1);
  // The new s must not take the values of the dropped one.
  ASSERT_EQ(RunCode("ALTER TABLE t DROP s, ADD s VARCHAR(12)"), 0);
  const auto rows = ParseRows(Rows("t"));
  // The header, the four rows of SetUp and the one loaded above.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"k", "a", "b", "s"}));
  EXPECT_EQ(rows[5], (std::vector<std::string>{"5", "50", "500", ""}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "", "", ""}));
  TDataCursor& cursor = Cursor("t");
  cursor.OpenCursor(false);
  std::vector<uint16_t> numbers;
  for (uint16_t p = 1; p <= cursor.PhysicalFieldCount(); ++p) {
    numbers.push_back(cursor.GetPhysicalFieldDefinitionByPos(p)->FieldNum);
  }
  cursor.CloseCursor(false);
  // Sorting brings equal numbers next to each other, so adjacent_find reaches the end only when
  // all of them differ.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
}

TEST_F(AlterTableStatement, EdgeCases) {
  struct TCase {
    const char* Sql;
    uint16_t Code;
    const char* Header;  // the columns afterwards
  };
  // The cases run in order on one table, and each Header is what all the cases so far have left. A
  // refused statement repeats the header before it, so a case cannot be moved or removed alone.
  const TCase cases[] = {
      {"ALTER TABLE t REDEFINE s AT 1", 0, "s,k"},
      {"ALTER TABLE t ADD c INTEGER AT 99", 0, "s,k,c"},
      {"ALTER TABLE t ADD c INTEGER", ZELTIM_SQLPARSE, "s,k,c"},
      {"ALTER TABLE t ADD IF NOT EXISTS c INTEGER", 0, "s,k,c"},
      {"ALTER TABLE t DROP nothing", ZELTIM_SQLPARSE, "s,k,c"},
      {"ALTER TABLE t REDEFINE nothing INTEGER", ZELTIM_SQLPARSE, "s,k,c"},
      {"ALTER TABLE t DROP IF EXISTS nothing, REDEFINE IF EXISTS none AT 1", 0, "s,k,c"},
      {"ALTER TABLE t ADD c2 INTEGER AT 2", 0, "s,c2,k,c"},
      {"ALTER TABLE IF EXISTS missing ADD x INTEGER", 0, "s,c2,k,c"},
      {"ALTER TABLE t ADD PRIMARY KEY (k)", 0, "s,c2,k,c"},
      {"ALTER TABLE t ADD PRIMARY KEY (s)", ZELTIM_SQLPARSE, "s,c2,k,c"},
      {"ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (s)", 0, "s,c2,k,c"},
      {"ALTER TABLE t REDEFINE PRIMARY KEY (nothing)", ZELTIM_SQLPARSE, "s,c2,k,c"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(RunCode(c.Sql), c.Code);
    std::string header;
    const auto rows = ParseRows(Rows("t"));
    for (const std::string& name : rows.at(0)) header += (header.empty() ? "" : ",") + name;
    EXPECT_EQ(header, c.Header);
  }
  // IF EXISTS must skip the missing table, not create it.
  EXPECT_FALSE(FDirectory->DataTableExists("missing", false, false));
  TDataCursor& cursor = Cursor("t");
  cursor.OpenCursor(false);
  EXPECT_FALSE(cursor.AutoPrimaryIndex());
  // The last accepted key names s, and the refused REDEFINE after it must not have touched it. Key
  // fields hold field numbers, not positions, so s is looked up by name.
  EXPECT_EQ(cursor.GetIndexDefinition(0)->KeyFields[0],
            cursor.GetFieldDefinitionByName("s")->FieldNum);
  cursor.CloseCursor(false);
}

TEST_F(AlterTableStatement, AStatementThatChangesNothingLeavesTheFilesAlone) {
  // Taken once, before the loop, so each statement is measured against the untouched files and not
  // against what the one before it left.
  const std::string before =
      ReadFileContents(FilePath("t.dat")) + ReadFileContents(FilePath("t.idx"));
  for (const char* sql : {"ALTER TABLE t ADD IF NOT EXISTS k INTEGER",
                          "ALTER TABLE t DROP IF EXISTS nothing", "ALTER TABLE t REDEFINE k"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(RunCode(sql), 0);
    EXPECT_EQ(ReadFileContents(FilePath("t.dat")) + ReadFileContents(FilePath("t.idx")), before);
  }
}

}  // namespace
}  // namespace zeltim::test
