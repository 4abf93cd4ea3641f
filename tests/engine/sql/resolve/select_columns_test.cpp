// Resolving select lists and the clauses that name result columns, on parsed queries over
// small tables: expansion of "*", automatic and de-duplicated names, column types, the
// aggregate rules, HAVING, ORDER BY and GROUP BY numbers, the column limit with the columns
// the result table adds, and the target columns of INSERT and UPDATE.
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/values/field_types.h"
#include "tests/engine/sql/join/join_fixture.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {
namespace {

// Parses SQL text, resolves its columns against small real tables and compares the outcome as a
// string, without executing the statement. Resolve covers SELECT and its clauses, ResolveChange
// covers INSERT and UPDATE. Both turn an engine error into text starting with "error: ", so one
// list of cases can hold accepted and refused statements alike. StartsWith then compares the
// beginning of that text with the expected one.
class SelectColumnsTest : public JoinTest {
 protected:
  void SetUp() override {
    JoinTest::SetUp();
    // Both tables have the columns K, S and F, so selecting from both forces duplicate names to be
    // numbered and makes an unqualified K depend on table order.
    MakeJoinTable("t", {{1, "a", 1.0}});
    MakeJoinTable("u", {{1, "b", 2.0}});
  }

  // The result names after resolution, joined by ", ", or "error: " and the message.
  std::string Resolve(const std::string& Text) {
    try {
      TDataQuery& query = PrepareJoinQuery(Text);
      // Set-operation operands are resolved before the query they follow.
      for (size_t i = 0; i < query.MergeQueryCount(); ++i) {
        TDataQuery& operand = *query.MergeQuery(i);
        // An operand has source tables of its own, which must be open before its columns can be
        // looked up in them.
        for (const auto& table : operand.SourceTables()) table->Open(nullptr, false);
        operand.ResolveSelectColumns();
      }
      // The select list comes first because the other clauses refer to it: GROUP BY and ORDER BY
      // numbers are positions in it, and HAVING aggregates must be found among its columns.
      query.ResolveSelectColumns();
      if (!query.GroupByFields().empty()) query.ResolveGroupByColumns();
      if (!query.OrderByFields().empty()) query.ResolveOrderByColumns();
      // Called without a guard, so it has to accept a query that has no HAVING clause.
      query.ResolveHavingClause();
      std::string names;
      // Hidden helper columns are listed too: SUM(F)/COUNT(F) yields "Expression" followed by "Sum
      // Of F" and "Count Of F".
      for (const auto& column : query.ResultFields()) {
        names += (names.empty() ? "" : ", ") + column->ResultName();
      }
      return names;
    } catch (const EZELTIMEngineError& E) {
      return "error: " + E.ErrorMessage();
    }
  }

  std::string ResolveChange(const std::string& Text) {
    try {
      TDataQuery& query = PrepareJoinQuery(Text);
      // Must run before VerifyUpdateValues, which compares the number of resolved target columns
      // with the number of values.
      query.ResolveUpdateColumns(true);
      query.VerifyUpdateValues(false);
      std::string names;
      for (const auto& column : query.UpdateFields()) {
        names += (names.empty() ? "" : ", ") + column->FieldName();
      }
      return names;
    } catch (const EZELTIMEngineError& E) {
      return "error: " + E.ErrorMessage();
    }
  }
};

// Whether Actual starts with Expected (messages end with the statement's context).
::testing::AssertionResult StartsWith(const std::string& Actual, const std::string& Expected) {
  // compare() clamps the length, so an Actual shorter than Expected is simply unequal and does not
  // throw.
  if (Actual.compare(0, Expected.size(), Expected) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Actual;
}

TEST_F(SelectColumnsTest, NamesAndRefusals) {
  // Result names hold at most 60 characters and are cut from the front, so of these 70 the last 60
  // remain.
  const std::string seventy(70, 'n');
  // Exactly 60 characters with a recognisable tail. Using it twice needs the suffix "_1", which
  // would make 62, so the second name loses its first two characters and stays at 60.
  const std::string sixty = std::string(50, 'x') + "0123456789";
  // RecordID and recordhash are numbered although nothing else in the list bears those names. In
  // the same way, numbering follows the order of the select list and not of the tables: "u.*, t.*"
  // gives the same names as "*".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT * FROM t, u", "K, S, F, K_1, S_1, F_1"},
      {"SELECT u.*, t.* FROM t, u", "K, S, F, K_1, S_1, F_1"},
      {"SELECT K AS RecordID, S AS recordhash FROM t", "RecordID_1, recordhash_1"},
      {"SELECT K, COUNT(*), SUM(K), SUM(K*2), K+1 FROM t GROUP BY K",
       "K, Count Of *, Sum Of K, Sum Of Expr, Expression"},
      {"SELECT SUM(K*2), SUM(K*2), SUM(K*2), MIN(F), AVG(K), LIST(S) FROM t",
       "Sum Of Expr, Sum Of Expr_1, Sum Of Expr_2, Min Of F, Average Of K, List Of S"},
      {"SELECT K AS " + seventy + " FROM t", seventy.substr(10)},
      {"SELECT K AS " + sixty + ", S AS " + sixty + " FROM t",
       sixty + ", " + sixty.substr(2) + "_1"},
      // The first table that has the column gives it.
      {"SELECT K FROM u, t", "K"},
      {"SELECT COUNT(*), SUM(F)/COUNT(F) FROM t", "Count Of *, Expression, Sum Of F, Count Of F"},
      {"SELECT K, COUNT(*) FROM t",
       "error: Invalid use of aggregate function(s), the necessary GROUP BY clause is missing"},
      {"SELECT K + SUM(F) FROM t GROUP BY K",
       "error: Invalid use of non-aggregated column in expression"},
      {"SELECT SUM(MAX(K)) FROM t", "error: Invalid nesting of aggregate functions"},
      {"SELECT K, COUNT(*) FROM t GROUP BY K HAVING SUM(F) > 0",
       "error: Expression in HAVING clause not found in source columns"},
      {"SELECT K, SUM(F) FROM t GROUP BY K HAVING SUM(F) > 0 AND K > 0", "K, Sum Of F"},
      {"SELECT NULL FROM t", "error: Invalid column expression"},
      {"SELECT * AS x FROM t", "error: Invalid use of column correlation name x"},
      {"SELECT v.* FROM t", "error: Expected column name but instead found"},
      {"SELECT K, S FROM t ORDER BY 3", "error: Expected column number but instead found 3"},
      {"SELECT K, S FROM t ORDER BY 2 DESC, K", "K, S"},
      {"SELECT K, S FROM t ORDER BY F", "error: Expected column name but instead found F"},
      // A hidden column is no column of the clause, nor, for GROUP BY, an aggregate.
      {"SELECT SUM(K)/COUNT(K) FROM t ORDER BY 2",
       "error: Expected column number but instead found 2"},
      {"SELECT K, SUM(F) FROM t GROUP BY 2", "error: Expected column number but instead found 2"},
      {"SELECT K, SUM(F) FROM t GROUP BY 1 ORDER BY 2", "K, Sum Of F"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_TRUE(StartsWith(Resolve(text), expected)) << text;
  }
}

TEST_F(SelectColumnsTest, TypesOfEmptyStringAndAggregateColumns) {
  TDataQuery& query = PrepareJoinQuery("SELECT '', COUNT(*), SUM(K), S FROM t GROUP BY S");
  query.ResolveSelectColumns();
  const auto& columns = query.ResultFields();
  EXPECT_EQ(columns[0]->DataSize(), 513);
  EXPECT_TRUE(columns[1]->CountAll());
  EXPECT_EQ(columns[1]->ResultDataType(), dtInteger);
  // The sum of an INTEGER column is held in a wider type, while DataType keeps the type of the
  // argument.
  EXPECT_EQ(columns[2]->ResultDataType(), dtLargeInt);
  EXPECT_EQ(columns[2]->DataType(), dtInteger);
  EXPECT_EQ(columns[3]->DataType(), dtString);
  // ResultNum counts from 1, so columns[3] is number 4.
  EXPECT_EQ(columns[3]->ResultNum(), 4);
  // The two flags do not exclude each other: the aggregates set the first, the plain column S the
  // second.
  EXPECT_TRUE(query.ContainsCalcFields());
  EXPECT_TRUE(query.ContainsNonCalcFields());
}

TEST_F(SelectColumnsTest, ColumnLimitCountsTheColumnsTheResultTableAdds) {
  // Builds Plain named columns followed by Extra. GROUP BY K is needed because a plain column
  // beside an aggregate is refused without it.
  auto list = [](int Plain, const std::string& Extra) {
    std::string text = "SELECT ";
    // Named apart, so that no name needs numbering.
    for (int i = 0; i < Plain; ++i) text += "K AS c" + std::to_string(i) + ", ";
    return text + Extra + " FROM t GROUP BY K";
  };
  // 1023 plain columns and one more make 1024, exactly the limit.
  EXPECT_FALSE(StartsWith(Resolve(list(1023, "K")), "error:"));
  // AVG keeps a count beside its value, STDDEV a count and a sum.
  EXPECT_TRUE(StartsWith(Resolve(list(1023, "AVG(F)")),
                         "error: Maximum number of columns (1024) exceeded"));
  // 1022 plain columns, the STDDEV column and its two helpers make 1025. One plain column fewer
  // gives 1024 and passes below, just as 1022 with AVG and its single helper does.
  EXPECT_TRUE(StartsWith(Resolve(list(1022, "STDDEV(F)")),
                         "error: Maximum number of columns (1024) exceeded"));
  EXPECT_FALSE(StartsWith(Resolve(list(1022, "AVG(F)")), "error:"));
  EXPECT_FALSE(StartsWith(Resolve(list(1021, "STDDEV(F)")), "error:"));
}

TEST_F(SelectColumnsTest, BlobColumnsInClausesThatCompareValues) {
  std::vector<TFieldDefinition> fields = {SampleField("K", dtInteger),
                                          SampleField("N", dtBlob, stMemo)};
  fields = LaidOut(std::move(fields));
  TIndexDefinitionSlots indexes{};
  TDataTable* table = FDirectory->CreateDataTable("m", 0, 1, 0, false, "", "", 1024, 512, -1,
                                                  fields, 0, indexes, false, false, false);
  // Closed again so that the queries below open the table themselves.
  FDirectory->CloseDataTable(table, false, false, false, false);
  // A BLOB is refused wherever rows must be compared by it: as a sort key, as a group key and in a
  // UNION that removes duplicates. UNION ALL compares nothing, so the last case passes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT K, N FROM m ORDER BY N", "error: Invalid ORDER BY BLOB column name"},
      {"SELECT K, N FROM m ORDER BY 2", "error: Invalid ORDER BY BLOB column number"},
      {"SELECT K, N FROM m GROUP BY K, N", "error: Invalid GROUP BY BLOB column name"},
      {"SELECT K, N FROM m GROUP BY 2", "error: Invalid GROUP BY BLOB column number"},
      {"SELECT N FROM m UNION SELECT N FROM m",
       "error: You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL clause "
       "on queries containing BLOB columns"},
      {"SELECT K, N FROM m UNION ALL SELECT K FROM m",
       "error: The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT "
       "operation must match"},
      {"SELECT N FROM m UNION ALL SELECT N FROM m", "N"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_TRUE(StartsWith(Resolve(text), expected)) << text;
  }
  // DISTINCT is tested apart from the list because resolving accepts the column. The refusal comes
  // from the separate CheckDistinctColumns call.
  TDataQuery& query = PrepareJoinQuery("SELECT DISTINCT K, N FROM m");
  query.ResolveSelectColumns();
  EXPECT_TRUE(query.HasBlobFields());
  const auto error = EngineErrorOf([&] { query.CheckDistinctColumns(); });
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(StartsWith(error->ErrorMessage(), "Invalid DISTINCT BLOB column"));
}

TEST_F(SelectColumnsTest, InsertAndUpdateColumns) {
  // An INSERT without a column list targets all the table's columns in table order, while a given
  // list keeps its own order, as in "F, K". In an UPDATE with a join, the joined table may be read
  // but not assigned to.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"INSERT INTO t VALUES (1, 'x', 2.5)", "K, S, F"},
      {"INSERT INTO t (F, K) VALUES (2.5, 1)", "F, K"},
      {"INSERT INTO t VALUES (1, 'x')",
       "error: The number of columns must match match the number of values"},
      {"INSERT INTO t (K) VALUES (1, 2)",
       "error: The number of columns must match match the number of values"},
      {"UPDATE t SET K = 2, S = 'y'", "K, S"},
      {"UPDATE t SET u.K = 1 FROM t JOIN u ON t.K = u.K",
       "error: Only columns from the table being updated can be assigned a value"},
      {"UPDATE t SET Z = 1", "error: Expected column name but instead found"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_TRUE(StartsWith(ResolveChange(text), expected)) << text;
  }
}

}  // namespace
}  // namespace zeltim::test
