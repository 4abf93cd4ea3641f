// Random trees of comparisons, AND, OR, NOT, IN, BETWEEN, LIKE, COALESCE, NULLIF, IF and CASE
// over integer and text fields with NULLs, evaluated against a small model of the NULL rules.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

#include "tests/engine/expr/eval/eval_harness.h"

namespace zeltim::test {
namespace {

// Builds each random tree twice at once, as token nodes for the evaluator and as a closure that
// computes the expected value directly from a row. The generator's two recursive methods call each
// other, handing child nodes to the parent node and capturing child models in the parent model.
// The test then loads a random row into a fake record, runs the tree over it and compares the
// result with the closure's answer for the same row. Trees, rows and choices draw from one random
// sequence, so adding or reordering a draw changes everything generated after it.
struct TRow {
  std::optional<int32_t> Ints[3];
  std::optional<std::string> Texts[2];
};

using TIntModel = std::function<std::optional<int64_t>(const TRow&)>;
using TBoolModel = std::function<bool(const TRow&)>;

struct TIntExpr {
  TExpToken* Node;
  TIntModel Model;
};
// The model returns a plain bool because a condition here is never NULL: NULL operands already
// settle to true or false inside each predicate.
struct TBoolExpr {
  TExpToken* Node;
  TBoolModel Model;
};

// = and <> treat two NULLs as equal and one NULL as unequal; orderings with a NULL are false.
bool Compare(TExpOperator Op, std::optional<int64_t> A, std::optional<int64_t> B) {
  // With one side missing, NULL = 1 is false and NULL <> 1 is true; with both missing, = is true
  // and <> false. This must come before the switch, which dereferences both values.
  if (!A || !B) {
    if (Op == eoEQ) return !A && !B;
    if (Op == eoNE) return !A != !B;
    return false;
  }
  switch (Op) {
    case eoEQ:
      return *A == *B;
    case eoNE:
      return *A != *B;
    case eoLT:
      return *A < *B;
    case eoGT:
      return *A > *B;
    case eoLE:
      return *A <= *B;
    default:
      return *A >= *B;
  }
}

class TGenerator {
 public:
  explicit TGenerator(uint32_t Seed) : FRandom(Seed) {}

  int Pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(FRandom); }

  // At depth 0 or below only cases 0 and 1 can be drawn, and neither recurses, which is what ends
  // every tree. Operands are drawn in separate declarators rather than as call arguments, since
  // the order of argument evaluation is unspecified and would change the tree that a seed gives.
  TIntExpr Int(int Depth) {
    const int choice = Depth <= 0 ? Pick(2) : Pick(7);
    switch (choice) {
      case 0: {
        const int index = Pick(3);
        return {FieldOf("I" + std::to_string(index), dtInteger),
                [index](const TRow& Row) -> std::optional<int64_t> {
                  if (!Row.Ints[index]) return std::nullopt;
                  return *Row.Ints[index];
                }};
      }
      case 1: {
        if (Pick(4) == 0) return {NullOf(dtInteger), [](const TRow&) { return std::nullopt; }};
        // Constants run from -2 to 2, the same range as the row values, so equalities and IN
        // matches turn up often.
        const int64_t value = Pick(5) - 2;
        return {test::Int(value), [value](const TRow&) { return std::optional<int64_t>(value); }};
      }
      case 2: {
        TIntExpr a = Int(Depth - 1), b = Int(Depth - 1), c = Int(Depth - 1);
        return {Fn(eoCOALESCE, dtInteger, 4, {a.Node, b.Node, c.Node}), [a, b, c](const TRow& Row) {
                  if (auto v = a.Model(Row)) return v;
                  if (auto v = b.Model(Row)) return v;
                  return c.Model(Row);
                }};
      }
      case 3: {
        TIntExpr a = Int(Depth - 1), b = Int(Depth - 1);
        // NULLIF takes a bare NULL node as its third operand besides the two compared values.
        return {Fn(eoNULLIF, dtInteger, 4,
                   {a.Node, b.Node, Op(etNULL, eoNOTDEFINED, dtBoolean, 2, {})}),
                [a, b](const TRow& Row) -> std::optional<int64_t> {
                  const auto x = a.Model(Row);
                  // A NULL first operand gives NULL either way: equal to a NULL second one it
                  // returns here, unequal to a number it is returned as x. With 1 and NULL the two
                  // are unequal and the result is 1.
                  if (Compare(eoEQ, x, b.Model(Row))) return std::nullopt;
                  return x;
                }};
      }
      case 4: {
        TBoolExpr c = Bool(Depth - 1);
        TIntExpr a = Int(Depth - 1), b = Int(Depth - 1);
        return {Fn(eoIF, dtInteger, 4, {c.Node, a.Node, b.Node}),
                [c, a, b](const TRow& Row) { return c.Model(Row) ? a.Model(Row) : b.Model(Row); }};
      }
      default: {
        TBoolExpr c1 = Bool(Depth - 1), c2 = Bool(Depth - 1);
        TIntExpr r1 = Int(Depth - 1), r2 = Int(Depth - 1), otherwise = Int(Depth - 1);
        // The results list holds one more entry than the conditions, and the last is the ELSE
        // value.
        return {Case(dtInteger, 4, {c1.Node, c2.Node}, {r1.Node, r2.Node, otherwise.Node}),
                [=](const TRow& Row) {
                  if (c1.Model(Row)) return r1.Model(Row);
                  if (c2.Model(Row)) return r2.Model(Row);
                  return otherwise.Model(Row);
                }};
      }
    }
  }

  // Even at depth 0 a comparison still asks for integer operands, with depth -1, which Int answers
  // with a leaf.
  TBoolExpr Bool(int Depth) {
    static const TExpOperator kCompare[] = {eoEQ, eoNE, eoLT, eoGT, eoLE, eoGE};
    const int choice = Depth <= 0 ? Pick(2) : Pick(7);
    switch (choice) {
      case 0: {
        const TExpOperator op = kCompare[Pick(6)];
        TIntExpr a = Int(Depth - 1), b = Int(Depth - 1);
        return {Bin(op, a.Node, b.Node),
                [op, a, b](const TRow& Row) { return Compare(op, a.Model(Row), b.Model(Row)); }};
      }
      case 1: {
        const int index = Pick(2);
        const bool negated = Pick(2) == 0;
        const std::string pattern = Pick(2) == 0 ? "a%" : "_b";
        // The declared size 3 holds the longest row text, two characters and a terminator, and
        // must match the size Load gives the T fields.
        return {Pred(negated ? eoNOTLIKE : eoLIKE,
                     {FieldOf("T" + std::to_string(index), dtString, 3), Str(pattern)}),
                [=](const TRow& Row) {
                  const auto& text = Row.Texts[index];
                  bool match = false;
                  // A NULL text leaves match false, so LIKE gives false and NOT LIKE gives true.
                  if (text) {
                    // The model knows just these two patterns: a text starting with a, or exactly
                    // two characters ending in b. A new pattern needs its own branch here.
                    match = pattern == "a%" ? text->rfind("a", 0) == 0
                                            : text->size() == 2 && (*text)[1] == 'b';
                  }
                  return match != negated;
                }};
      }
      case 2:
      case 3: {
        const TExpOperator op = choice == 2 ? eoAND : eoOR;
        TBoolExpr a = Bool(Depth - 1), b = Bool(Depth - 1);
        return {Bin(op, a.Node, b.Node), [op, a, b](const TRow& Row) {
                  return op == eoAND ? a.Model(Row) && b.Model(Row) : a.Model(Row) || b.Model(Row);
                }};
      }
      case 4: {
        TBoolExpr a = Bool(Depth - 1);
        // NOT takes its operand as the left child, not through the operand list, which stays
        // empty.
        TExpToken* node = Op(etUNARY, eoNOT, dtBoolean, 0, {});
        node->SetLeftExpToken(a.Node);
        return {node, [a](const TRow& Row) { return !a.Model(Row); }};
      }
      case 5: {
        const bool negated = Pick(2) == 0;
        TIntExpr v = Int(Depth - 1), m1 = Int(Depth - 1), m2 = Int(Depth - 1);
        return {Pred(negated ? eoNOTIN : eoIN, {v.Node, m1.Node, m2.Node}), [=](const TRow& Row) {
                  const auto x = v.Model(Row);
                  // Membership uses the = rule, so a NULL value is found when a member is NULL
                  // too.
                  const bool in =
                      Compare(eoEQ, x, m1.Model(Row)) || Compare(eoEQ, x, m2.Model(Row));
                  return in != negated;
                }};
      }
      default: {
        const bool negated = Pick(2) == 0;
        TIntExpr v = Int(Depth - 1), low = Int(Depth - 1), high = Int(Depth - 1);
        return {Pred(negated ? eoNOTBETWEEN : eoBETWEEN, {v.Node, low.Node, high.Node}),
                [=](const TRow& Row) {
                  const auto x = v.Model(Row);
                  // A NULL value or bound makes an ordering false, so BETWEEN is false and NOT
                  // BETWEEN true. The negation applies to the finished range test, not to each
                  // comparison.
                  const bool between =
                      Compare(eoGE, x, low.Model(Row)) && Compare(eoLE, x, high.Model(Row));
                  return between != negated;
                }};
      }
    }
  }

  TRow Row() {
    static const char* kTexts[] = {"", "a", "ab", "bb"};
    TRow row;
    for (auto& value : row.Ints) {
      // About one value in four stays NULL.
      if (Pick(4) != 0) value = Pick(5) - 2;
    }
    for (auto& value : row.Texts) {
      if (Pick(4) != 0) value = kTexts[Pick(4)];
    }
    return row;
  }

 private:
  std::mt19937 FRandom;
};

// The names I0 to I2 and T0 to T1 must be the ones the generator gives its field nodes.
void Load(TFakeRecord& Record, const TRow& Row) {
  for (int i = 0; i < 3; ++i) {
    TNode value = Row.Ints[i] ? Whole(dtInteger, *Row.Ints[i]) : Null(Typed(dtInteger));
    Record.Set("I" + std::to_string(i), std::move(value));
  }
  for (int i = 0; i < 2; ++i) {
    TNode value = Typed(dtString, 3);
    if (Row.Texts[i]) {
      std::memcpy(value->Value(), Row.Texts[i]->c_str(), Row.Texts[i]->size() + 1);
    } else {
      value->SetIsNull(true);
    }
    Record.Set("T" + std::to_string(i), std::move(value));
  }
}

TEST(EvaluateModel, RandomTreesAgreeWithTheNullRules) {
  // The fixed seed repeats the same trees and rows on each run with a given standard library, so
  // the tree number in a failure message is enough to find the case again.
  TGenerator generate(20261212);
  for (int tree = 0; tree < 400; ++tree) {
    const bool boolean = generate.Pick(2) == 0;
    TIntExpr intExpr{nullptr, nullptr};
    TBoolExpr boolExpr{nullptr, nullptr};
    if (boolean) {
      boolExpr = generate.Bool(4);
    } else {
      intExpr = generate.Int(4);
    }
    // One tree serves all eight rows, so a value left in a node by an earlier row shows up as a
    // mismatch in a later one.
    TEvaluated evaluated(boolean ? boolExpr.Node : intExpr.Node);
    for (int row = 0; row < 8; ++row) {
      const TRow values = generate.Row();
      TFakeRecord record;
      Load(record, values);
      const TExpToken& result = evaluated.Run(record);
      if (boolean) {
        ASSERT_FALSE(result.IsNull()) << "tree " << tree;
        // Truth is compared as nonzero, without requiring that it is stored as 1.
        ASSERT_EQ(WholeOf(result) != 0, boolExpr.Model(values)) << "tree " << tree;
      } else {
        const auto expected = intExpr.Model(values);
        ASSERT_EQ(result.IsNull(), !expected) << "tree " << tree << " row " << row;
        if (expected) {
          ASSERT_EQ(WholeOf(result), *expected) << "tree " << tree << " row " << row;
        } else {
          ASSERT_TRUE(ValueZeroed(result)) << "tree " << tree << " row " << row;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zeltim::test
