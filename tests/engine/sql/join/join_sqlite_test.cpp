// Stepping random join trees of one to four small tables (inner, left outer and cartesian
// joins, single-table parts at either end of a condition, parts only a row-by-row scan can
// test) gives, forward and backward, the multiset of rows SQLite gives for the same tree
// written as nested joins, under the engine's two-valued NULL rules and exact comparisons.
#include <random>
#include <string>
#include <vector>

#include "tests/engine/sql/join/join_sqlite_model.h"

namespace zeltim::test {
namespace {

constexpr int JOIN_TREES = 300;

// One condition in both dialects: the engine's text and SQLite's under the engine's rules.
struct TDialectText {
  std::string Engine;
  std::string Model;
};

class TJoinTreeMaker {
 public:
  explicit TJoinTreeMaker(uint32_t Seed) : FRandom(Seed) {}

  int Pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(FRandom); }
  bool Chance(int Percent) { return Pick(100) < Percent; }

  std::vector<TJoinRow> Rows(uint16_t StringSize) {
    static const char* const LONG_TEXTS[] = {"a", "ab", "ab*", "abc", "abcd", "b"};
    static const char* const SHORT_TEXTS[] = {"a", "ab", "ab*", "abc", "b"};
    static const double FLOATS[] = {1.0, 2.0, 2.5, 3.0};
    std::vector<TJoinRow> rows(static_cast<size_t>(Pick(6)));
    for (TJoinRow& row : rows) {
      if (!Chance(20)) row.K = Pick(4);
      if (!Chance(20)) row.S = StringSize > 3 ? LONG_TEXTS[Pick(6)] : SHORT_TEXTS[Pick(5)];
      if (!Chance(25)) row.F = FLOATS[Pick(4)];
      row.Deleted = Chance(15);
    }
    return rows;
  }

  // A condition linking parent P to child C (aliases), with optional single-table parts at
  // either end and a part only a row scan can test.
  TDialectText Condition(const std::string& P, const std::string& C) {
    TDialectText link = Link(P, C);
    if (Chance(50)) {
      const TDialectText part = SinglePart(Chance(60) ? C : P);
      link = Chance(50) ? And(link, part) : And(part, link);
    }
    if (Chance(20)) {
      // Both sides read columns, one side of two tables: a row-by-row part.
      link = And(link, {"(" + P + ".K + " + C + ".K) = 3", "(" + P + ".K + " + C + ".K) IS 3"});
    }
    return link;
  }

 private:
  static TDialectText And(const TDialectText& A, const TDialectText& B) {
    return {"(" + A.Engine + ") AND (" + B.Engine + ")", "(" + A.Model + ") AND (" + B.Model + ")"};
  }

  TDialectText Link(const std::string& P, const std::string& C) {
    switch (Pick(6)) {
      case 0:
        return {P + ".S = " + C + ".S", P + ".S IS " + C + ".S"};
      case 1:
        // FLOAT against INTEGER: 2.5 matches no integer.
        return {C + ".K = " + P + ".F", C + ".K IS " + P + ".F"};
      case 2:
        return {P + ".K < " + C + ".K", "coalesce(" + P + ".K < " + C + ".K, 0)"};
      case 3:
        return {C + ".K <> " + P + ".K", C + ".K IS NOT " + P + ".K"};
      case 4:
        return {"(" + P + ".K = " + C + ".K) OR (" + P + ".S = " + C + ".S)",
                "(" + P + ".K IS " + C + ".K) OR (" + P + ".S IS " + C + ".S)"};
      default:
        return {P + ".K = " + C + ".K", P + ".K IS " + C + ".K"};
    }
  }

  TDialectText SinglePart(const std::string& T) {
    switch (Pick(4)) {
      case 0:
        // A value ending in "*" is data, not a prefix.
        return {T + ".S = 'ab*'", T + ".S IS 'ab*'"};
      case 1:
        return {"1 < " + T + ".K", "coalesce(1 < " + T + ".K, 0)"};
      case 2:
        return {"NOT (" + T + ".F = 2)", "NOT (" + T + ".F IS 2)"};
      default:
        return {T + ".K = 1", T + ".K IS 1"};
    }
  }

  std::mt19937 FRandom;
};

struct TTreeJoin {
  int Parent = 0;
  TJoinType Type = TJoinType::jtNone;
  TDialectText Condition;
};

// The tree under table T as SQLite's nested joins: each join's target with the tables below
// it in parentheses; a cartesian join is an inner join on a true condition.
std::string ModelFrom(int T, const std::vector<TTreeJoin>& Joins, const std::string& Prefix) {
  std::string text = Prefix + std::to_string(T) + " AS a" + std::to_string(T);
  for (size_t c = 1; c < Joins.size(); ++c) {
    if (Joins[c].Parent != T) continue;
    const int child = static_cast<int>(c);
    bool nested = false;
    for (size_t g = 1; g < Joins.size(); ++g) nested = nested || Joins[g].Parent == child;
    const std::string below = ModelFrom(child, Joins, Prefix);
    const std::string inner = nested ? "(" + below + ")" : below;
    switch (Joins[c].Type) {
      case TJoinType::jtLeftOuter:
        text += " LEFT JOIN " + inner + " ON " + Joins[c].Condition.Model;
        break;
      case TJoinType::jtInner:
        text += " JOIN " + inner + " ON " + Joins[c].Condition.Model;
        break;
      default:
        text += " JOIN " + inner + " ON 1";
        break;
    }
  }
  return text;
}

TEST_F(JoinTest, SteppingRandomTreesGivesSQLitesRows) {
  TJoinTreeMaker maker(20261213);
  size_t rowsSeen = 0;
  for (int round = 0; round < JOIN_TREES; ++round) {
    const int tables = 1 + maker.Pick(4);
    const std::string prefix = "r" + std::to_string(round) + "t";
    TSqliteJoinModel model;
    for (int t = 0; t < tables; ++t) {
      const uint16_t size = maker.Chance(50) ? 6 : 3;
      const std::vector<TJoinRow> rows = maker.Rows(size);
      MakeJoinTable(prefix + std::to_string(t), rows, size, maker.Chance(40));
      model.AddTable(prefix + std::to_string(t), rows);
    }
    // Each table hangs from an earlier one; the engine's FROM clause writes the joins in
    // table order (cartesian ones as further FROM items), and the tree is hung by hand.
    std::vector<TTreeJoin> joins(static_cast<size_t>(tables));
    std::string from = prefix + "0 a0";
    std::string columns;
    for (int t = 0; t < tables; ++t) {
      const std::string a = "a" + std::to_string(t);
      columns += (t > 0 ? ", " : "") + a + ".K, " + a + ".S, " + a + ".F";
      if (t == 0) continue;
      TTreeJoin& join = joins[static_cast<size_t>(t)];
      join.Parent = maker.Pick(t);
      const int kind = maker.Pick(5);
      join.Type =
          kind < 2 ? TJoinType::jtInner : (kind < 4 ? TJoinType::jtLeftOuter : TJoinType::jtNone);
      const std::string table = prefix + std::to_string(t) + " " + a;
      if (join.Type == TJoinType::jtNone) {
        from += ", " + table;
        continue;
      }
      join.Condition = maker.Condition("a" + std::to_string(join.Parent), a);
      from += std::string(join.Type == TJoinType::jtInner ? " JOIN " : " LEFT JOIN ") + table +
              " ON " + join.Condition.Engine;
    }
    const std::string text = "SELECT * FROM " + from;
    const std::string modelText = "SELECT " + columns + " FROM " + ModelFrom(0, joins, prefix);
    const std::vector<std::string> expected = model.Rows(modelText, tables);
    for (const bool backward : {false, true}) {
      TDataQuery& query = PrepareJoinQuery(text);
      size_t clause = 0;
      for (int t = 1; t < tables; ++t) {
        TSourceTable* parent = query.SourceTables()[static_cast<size_t>(joins[t].Parent)].get();
        if (joins[t].Type == TJoinType::jtNone) {
          parent->AddJoin(TJoinType::jtNone, nullptr,
                          query.SourceTables()[static_cast<size_t>(t)].get());
        } else {
          HangJoin(query, clause++, parent);
        }
      }
      for (const auto& table : query.SourceTables()) table->ReduceJoins();
      EXPECT_EQ(StepRows(query, backward), expected)
          << text << "\n"
          << modelText << (backward ? "\nbackward" : "\nforward");
      delete FStatement;
      FStatement = nullptr;
    }
    rowsSeen += expected.size();
    if (HasFailure()) break;
  }
  // The trees are not all empty.
  EXPECT_GT(rowsSeen, size_t{JOIN_TREES});
}

}  // namespace
}  // namespace zeltim::test
