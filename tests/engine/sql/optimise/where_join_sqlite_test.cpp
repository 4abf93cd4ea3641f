// Random SELECTs over two to four small tables (FROM items as products, inner, left and right
// outer joins, WHERE conditions on one table and across tables, parameters), prepared once
// and run twice with new parameter values through the join planning, the WHERE filters and
// the join ordering, give the multiset of rows SQLite gives for the same query under the
// engine's two-valued NULL rules. A query the planning refuses may only be refused with one
// of its own messages, never an internal error.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/field_sizes.h"
#include "tests/engine/sql/join/join_sqlite_model.h"

namespace zeltim::test {
namespace {

// Writes each random query twice, in the engine's words and in SQLite's, runs both and compares
// the rows. TWhereQueryMaker supplies the table rows and the conditions as pairs of texts; the
// test puts the engine's FROM clause together from left to right and records its joins, from which
// ModelTree or FlatModel builds SQLite's. All choices, parameter values included, come from one
// seeded generator, so adding or removing a draw changes everything drawn after it.
constexpr int SELECTS = 400;

// One condition in both dialects. The two texts hold the same ? markers in the same order, because
// one list of values is bound to both.
struct TWhereText {
  std::string Engine;
  std::string Model;
};

// Both sides are put in parentheses, so an OR inside a part cannot regroup. Single also uses it
// with OR as the operator.
TWhereText AndText(const TWhereText& A, const TWhereText& B, const char* Operator = "AND") {
  return {"(" + A.Engine + ") " + Operator + " (" + B.Engine + ")",
          "(" + A.Model + ") " + Operator + " (" + B.Model + ")"};
}

class TWhereQueryMaker {
 public:
  explicit TWhereQueryMaker(uint32_t Seed) : FRandom(Seed) {}

  // Gives 0 to Count - 1. Count must be at least 1, or the distribution has an empty range.
  int Pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(FRandom); }
  bool Chance(int Percent) { return Pick(100) < Percent; }

  std::vector<TJoinRow> Rows() {
    static const char* const TEXTS[] = {"a", "ab", "ab*", "abc", "b", "B"};
    static const double FLOATS[] = {1.0, 2.0, 2.5};
    std::vector<TJoinRow> rows(static_cast<size_t>(Pick(7)));
    for (TJoinRow& row : rows) {
      if (!Chance(20)) row.K = Pick(4);
      if (!Chance(20)) row.S = TEXTS[Pick(6)];
      if (!Chance(30)) row.F = FLOATS[Pick(3)];
      row.Deleted = Chance(15);
    }
    return rows;
  }

  // An ON condition linking parent P to the joined table C.
  TWhereText Link(const std::string& P, const std::string& C) {
    TWhereText link;
    switch (Pick(5)) {
      case 0:
        link = {P + ".S = " + C + ".S", P + ".S IS " + C + ".S"};
        break;
      case 1:
        link = {C + ".K = " + P + ".F", C + ".K IS " + P + ".F"};
        break;
      case 2:
        link = {P + ".K < " + C + ".K", "coalesce(" + P + ".K < " + C + ".K, 0)"};
        break;
      // Covers two of the five picks, which makes plain equality on K the most frequent link.
      default:
        link = {P + ".K = " + C + ".K", P + ".K IS " + C + ".K"};
        break;
    }
    // No parameters here: the counter is reset after the FROM clause is built, so a marker in an
    // ON condition would never get a value.
    if (Chance(25)) link = AndText(link, Single(Chance(50) ? C : P, false));
    return link;
  }

  // A condition on table T alone; with parameters allowed, "?" markers among them.
  TWhereText Single(const std::string& T, bool Parameters) {
    static const char* const OPERATORS[] = {"=", "<>", "<", "<=", ">", ">="};
    static const char* const TEXTS[] = {"a", "ab", "ab*", "abc", "b", "B"};
    const std::string op = OPERATORS[Pick(6)];
    const std::string number = std::to_string(Pick(4));
    const std::string text = "'" + std::string(TEXTS[Pick(6)]) + "'";
    // Writes a comparison under the engine's NULL rules. IS and IS NOT let NULL equal NULL and
    // differ from any value. An ordered comparison of numbers with NULL is false, hence the
    // coalesce around the result; for text the coalesce is on the column, so a NULL text still
    // takes its place in the order.
    auto ordered = [&op](const std::string& Left, const std::string& Right, bool Text) {
      if (op == "=") return Left + " IS " + Right;
      if (op == "<>") return Left + " IS NOT " + Right;
      if (Text) return "coalesce(" + Left + ", '') " + op + " " + Right;
      return "coalesce(" + Left + " " + op + " " + Right + ", 0)";
    };
    // The tenth pick, the default branch with the ? markers, can be reached only when parameters
    // are allowed.
    switch (Pick(Parameters ? 10 : 9)) {
      case 0:
      case 1:
        return {T + ".K " + op + " " + number, ordered(T + ".K", number, false)};
      case 2:
        return {T + ".S " + op + " " + text, ordered(T + ".S", text, true)};
      case 3:
        return {T + ".K IN (1, 3)", "(" + T + ".K IS 1 OR " + T + ".K IS 3)"};
      case 4:
        return {T + ".K BETWEEN 1 AND 2",
                "(coalesce(" + T + ".K >= 1, 0) AND coalesce(" + T + ".K <= 2, 0))"};
      case 5:
        return {T + ".S LIKE 'a%'", "coalesce(" + T + ".S LIKE 'a%', 0)"};
      case 6:
        return {T + ".K IS NULL", T + ".K IS NULL"};
      case 7: {
        // This is why the model's comparisons must give 0 and not NULL. For K NULL, K > 1 becomes
        // 0 and NOT makes it 1, so the row stays; SQLite's own NULL would remain NULL under NOT
        // and drop it.
        const TWhereText inner = Single(T, Parameters);
        return {"NOT (" + inner.Engine + ")", "NOT (" + inner.Model + ")"};
      }
      case 8:
        // Two of nine or ten picks recurse, with three inner calls between them, so a call makes
        // at most a third of a further call on average and the nesting ends.
        return AndText(Single(T, Parameters), Single(T, Parameters), "OR");
      default:
        // Counted once per condition, as either text below holds one marker.
        ++FParameters;
        return Chance(50) ? TWhereText{T + ".K = ?", T + ".K IS ?"}
                          : TWhereText{T + ".K > ?", "coalesce(" + T + ".K > ?, 0)"};
    }
  }

  // The caller draws A and B independently, so both may be the same table; the condition then
  // reads that table alone.
  TWhereText Cross(const std::string& A, const std::string& B) {
    switch (Pick(5)) {
      case 0:
        return {A + ".K < " + B + ".K", "coalesce(" + A + ".K < " + B + ".K, 0)"};
      case 1:
        return {A + ".K = " + B + ".K + 1", A + ".K IS " + B + ".K + 1"};
      case 2:
        return {A + ".K = 1 OR " + B + ".K = 2", "(" + A + ".K IS 1) OR (" + B + ".K IS 2)"};
      case 3:
        return {A + ".S = " + B + ".S", A + ".S IS " + B + ".S"};
      default:
        return {A + ".K = " + B + ".K", A + ".K IS " + B + ".K"};
    }
  }

  int Parameters() const { return FParameters; }
  void ResetParameters() { FParameters = 0; }

 private:
  std::mt19937 FRandom;
  int FParameters = 0;
};

// One FROM item: its first table, then each later table joined to an earlier one of the
// item, a right outer join only as the item's last.
struct TItemJoin {
  int Table = 0;
  // Smaller than Table, so the joins of an item form a tree without rings.
  int Parent = 0;
  TJoinType Type = TJoinType::jtInner;
  TWhereText Condition;
};

std::string Alias(int T) { return "a" + std::to_string(T); }

// The item as SQLite's nested joins: each joined table with the tables hanging from it in
// parentheses, a right outer join as the outer side of all before it.
std::string ModelTree(int T, const std::vector<TItemJoin>& Joins, const std::string& Prefix) {
  std::string text = Prefix + std::to_string(T) + " AS " + Alias(T);
  for (const TItemJoin& join : Joins) {
    // A right outer join is left to the caller, which writes its table in front of the whole item.
    if (join.Parent != T || join.Type == TJoinType::jtRightOuter) continue;
    bool nested = false;
    for (const TItemJoin& below : Joins) {
      nested = nested || (below.Parent == join.Table && below.Type != TJoinType::jtRightOuter);
    }
    const std::string inner = ModelTree(join.Table, Joins, Prefix);
    // With table 1 under 0 and table 2 under 1, the text is 0 JOIN (1 JOIN 2 ON ...) ON ..., so 1
    // and 2 are joined before 0 is.
    text += std::string(join.Type == TJoinType::jtInner ? " JOIN " : " LEFT JOIN ") +
            (nested ? "(" + inner + ")" : inner) + " ON " + join.Condition.Model;
  }
  return text;
}

// Ignores Parent and Type and writes JOIN throughout, so it suits items of inner joins alone, or
// of a single table.
std::string FlatModel(int First, const std::vector<TItemJoin>& Joins, const std::string& Prefix) {
  std::string text = Prefix + std::to_string(First) + " AS " + Alias(First);
  for (const TItemJoin& join : Joins) {
    text += " JOIN " + Prefix + std::to_string(join.Table) + " AS " + Alias(join.Table) + " ON " +
            join.Condition.Model;
  }
  return text;
}

bool AllowedRefusal(const std::string& Message) {
  return Message.find("Internal error") == std::string::npos &&
         (Message.find(" in JOIN clause expression is invalid") != std::string::npos ||
          Message.find(" is the target of multiple join conditions in the WHERE or JOIN clause") !=
              std::string::npos);
}

// Packs each value into five bytes, a leading 1 and then the integer, low byte first. Offset
// points at the leading byte: for the values 3 and 2 the bytes are 1 3 0 0 0 1 2 0 0 0 and the
// offsets 0 and 5.
void BindIntegers(TQueryStatement& Statement, const std::vector<int32_t>& Values) {
  std::vector<TFieldDefinition> definitions(Values.size());
  std::vector<TFieldDefinition*> pointers;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < Values.size(); ++i) {
    TFieldDefinition& definition = definitions[i];
    definition.DataType = dtInteger;
    CalcFieldDataSize(definition);
    definition.Offset = static_cast<uint16_t>(bytes.size());
    bytes.push_back(1);
    for (int b = 0; b < 4; ++b) {
      bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(Values[i]) >> (8 * b)));
    }
    pointers.push_back(&definition);
  }
  Statement.SetStatementParameters(static_cast<uint16_t>(Values.size()), pointers.data(),
                                   bytes.data());
}

class WhereJoinSqliteTest : public JoinTest {};

TEST_F(WhereJoinSqliteTest, RandomSelectsGiveSQLitesRows) {
  TWhereQueryMaker maker(20261213);
  size_t rowsSeen = 0;
  int refused = 0;
  int reordered = 0;
  for (int round = 0; round < SELECTS; ++round) {
    const int tables = 2 + maker.Pick(3);
    const std::string prefix = "w" + std::to_string(round) + "t";
    TSqliteJoinModel model;
    // By default SQLite's LIKE ignores the case of ASCII letters.
    model.Execute("PRAGMA case_sensitive_like = ON");
    for (int t = 0; t < tables; ++t) {
      const std::vector<TJoinRow> rows = maker.Rows();
      MakeJoinTable(prefix + std::to_string(t), rows, 6, maker.Chance(40));
      model.AddTable(prefix + std::to_string(t), rows);
    }
    // FROM items of consecutive tables.
    std::string from;
    std::string modelFrom;
    // Cuts the tables into runs: size is at least 1 and at most what is left, so the loop moves on
    // and ends exactly at tables.
    for (int first = 0; first < tables;) {
      const int size = 1 + maker.Pick(tables - first);
      std::vector<TItemJoin> joins;
      // Only in an item of inner joins alone may an ON name two tables besides its own.
      const bool innerItem = maker.Chance(30);
      std::string item = prefix + std::to_string(first) + " " + Alias(first);
      for (int t = first + 1; t < first + size; ++t) {
        TItemJoin join;
        join.Table = t;
        join.Parent = first + maker.Pick(t - first);
        const int kind = maker.Pick(10);
        join.Type = kind < 5 ? TJoinType::jtInner : TJoinType::jtLeftOuter;
        // Kind 9 is a left join unless the table is the last of its item; an item of inner joins
        // overrides both below.
        if (t == first + size - 1 && kind == 9) join.Type = TJoinType::jtRightOuter;
        join.Condition = maker.Link(Alias(join.Parent), Alias(t));
        if (innerItem) join.Type = TJoinType::jtInner;
        if (innerItem && t - first >= 2 && maker.Chance(40)) {
          // A second earlier table of an all-inner chain: the join hangs from the later one.
          int other = first + maker.Pick(t - first);
          // On a clash it takes the first table, or the second if the first is the parent. Both
          // come before t, since t is at least two past first.
          if (other == join.Parent) other = other == first ? first + 1 : first;
          join.Condition = AndText(join.Condition,
                                   {Alias(other) + ".K <= " + Alias(t) + ".K",
                                    "coalesce(" + Alias(other) + ".K <= " + Alias(t) + ".K, 0)"});
        }
        item += std::string(join.Type == TJoinType::jtInner       ? " JOIN "
                            : join.Type == TJoinType::jtLeftOuter ? " LEFT JOIN "
                                                                  : " RIGHT JOIN ") +
                prefix + std::to_string(t) + " " + Alias(t) + " ON " + join.Condition.Engine;
        joins.push_back(join);
      }
      // Also true without joins, so a single table goes through FlatModel.
      const bool allInner = std::all_of(joins.begin(), joins.end(), [](const TItemJoin& J) {
        return J.Type == TJoinType::jtInner;
      });
      // Inner joins nest any way alike; written flat, each ON sees every table before it.
      std::string modelItem =
          allInner ? FlatModel(first, joins, prefix) : ModelTree(first, joins, prefix);
      if (!joins.empty() && joins.back().Type == TJoinType::jtRightOuter) {
        // Turns the item around: a0 JOIN a1 RIGHT JOIN a2 becomes a2 LEFT JOIN (a0 JOIN a1), with
        // the same ON condition.
        const TItemJoin& right = joins.back();
        modelItem = prefix + std::to_string(right.Table) + " AS " + Alias(right.Table) +
                    " LEFT JOIN " + (joins.size() > 1 ? "(" + modelItem + ")" : modelItem) +
                    " ON " + right.Condition.Model;
      }
      from += (first > 0 ? ", " : "") + item;
      modelFrom += (first > 0 ? ", " : "") + (joins.empty() ? modelItem : "(" + modelItem + ")");
      first += size;
    }
    maker.ResetParameters();
    TWhereText where;
    const int conditions = maker.Pick(4);
    for (int c = 0; c < conditions; ++c) {
      const TWhereText part =
          maker.Chance(40) ? maker.Cross(Alias(maker.Pick(tables)), Alias(maker.Pick(tables)))
                           : maker.Single(Alias(maker.Pick(tables)), true);
      where = where.Engine.empty() ? part : AndText(where, part);
    }
    // The columns are named one by one because the model's FROM may put a right join's table
    // first, while the engine's rows follow its own FROM order.
    std::string columns;
    for (int t = 0; t < tables; ++t) {
      columns += (t > 0 ? ", " : "") + Alias(t) + ".K, " + Alias(t) + ".S, " + Alias(t) + ".F";
    }
    const std::string options = maker.Chance(20)   ? " NOJOINOPTIMIZE"
                                : maker.Chance(20) ? " JOINOPTIMIZECOSTS"
                                                   : "";
    const std::string text =
        "SELECT * FROM " + from + (where.Engine.empty() ? "" : " WHERE " + where.Engine) + options;
    const std::string modelText = "SELECT " + columns + " FROM " + modelFrom +
                                  (where.Model.empty() ? "" : " WHERE " + where.Model);
    const int parameters = maker.Parameters();

    TDataQuery& query = PrepareJoinQuery(text);
    // Only this call may refuse the query; an error while preparing it above is not counted as a
    // refusal.
    const auto refusal = EngineErrorOf([&] { query.PrepareJoinsAndWhere(parameters > 0); });
    if (refusal.has_value()) {
      EXPECT_TRUE(AllowedRefusal(refusal->ErrorMessage())) << refusal->ErrorMessage() << "\n"
                                                           << text;
      ++refused;
    } else {
      for (int run = 0; run < 2 && !HasFailure(); ++run) {
        std::vector<int32_t> values;
        for (int p = 0; p < parameters; ++p) values.push_back(maker.Pick(4));
        if (parameters > 0) BindIntegers(*FStatement, values);
        // Read before each run, as the second run starts from the order the first one left.
        const std::string driver = query.MasterSourceTable()->AliasName();
        // Once the planning has accepted a query, no error is allowed.
        const auto failure = EngineErrorOf([&] {
          query.ResetSourceFilters();
          query.ApplyWhereAndJoinOrder(false);
        });
        ASSERT_FALSE(failure.has_value()) << failure->ErrorMessage() << "\n" << text;
        if (query.MasterSourceTable()->AliasName() != driver) ++reordered;
        // Every table hangs below the driver, or the stepping never reads it.
        std::vector<const TSourceTable*> reached{query.MasterSourceTable()};
        // Goes by index because the vector grows during the loop. The size check below also
        // catches a table that hangs in two places, which would be counted twice.
        for (size_t r = 0; r < reached.size(); ++r) {
          for (const auto& join : reached[r]->Joins()) reached.push_back(join->TargetTable());
        }
        ASSERT_EQ(reached.size(), query.SourceTables().size()) << text << "\n"
                                                               << query.WriteJoinPlan();
        const std::vector<std::string> expected = model.Rows(modelText, tables, values);
        // The first run steps forward and the second backward, each with its own parameter values.
        EXPECT_EQ(StepRows(query, run == 1, true), expected) << text << "\n"
                                                             << modelText << "\nrun " << run;
        rowsSeen += expected.size();
      }
    }
    delete FStatement;
    FStatement = nullptr;
    if (HasFailure()) break;
  }
  std::printf("random selects: %d of %d refused, %d runs reordered, %zu rows\n", refused, SELECTS,
              reordered, rowsSeen);
  // Keeps the test from passing on refusals or empty results: fewer than 100 of the 400 queries
  // may be refused, and the runs must give more than 400 rows in all.
  EXPECT_LT(refused, SELECTS / 4);
  EXPECT_GT(rowsSeen, size_t{SELECTS});
}

}  // namespace
}  // namespace zeltim::test
