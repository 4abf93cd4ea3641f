// Random trees of fields, constants, arithmetic, comparisons, AND, OR, NOT and signs, written
// as text by ExpTokensToText, parse back to a tree of the same shape.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/expr/tree/exp_token_text.h"
#include "engine/storage/values/field_types.h"
#include "tests/engine/expr/parser/parse_harness.h"
#include "tests/engine/expr/tree/exp_tree_builder.h"

namespace zeltim {
namespace {

using test::ALL_OPTIONS;

// Builds random expression trees from a seed, so a failing seed can be run again. Each node
// carries both its operator or value and the literal that stands for it in text, because the text
// is written from the tree and then parsed again.
class TRandomExpressions {
 public:
  explicit TRandomExpressions(uint32_t Seed) : FRandom(Seed) {}

  // Depth falls by one with each call, and at 0 or below just the comparison is left, whose
  // operands are then single fields or constants. Condition(0), for example, compares two results
  // of Value(-1).
  TExpToken* Condition(int Depth) {
    switch (Depth <= 0 ? 3 : Pick(4)) {
      case 0:
        return test::Binary(eoOR, "OR", Condition(Depth - 1), Condition(Depth - 1));
      case 1:
        return test::Binary(eoAND, "and", Condition(Depth - 1), Condition(Depth - 1));
      case 2:
        return test::Unary(eoNOT, "NOT", Condition(Depth - 1));
      default: {
        static constexpr std::pair<TExpOperator, const char*> COMPARISONS[] = {
            {eoEQ, "="}, {eoNE, "<>"}, {eoLT, "<"}, {eoGT, ">"}, {eoLE, "<="}, {eoGE, ">="}};
        const auto& [op, literal] = COMPARISONS[Pick(6)];
        return test::Binary(op, literal, Value(Depth - 1), Value(Depth - 1));
      }
    }
  }

  TExpToken* Value(int Depth) {
    static constexpr std::pair<TExpOperator, const char*> ARITHMETIC[] = {
        {eoADD, "+"}, {eoSUB, "-"}, {eoMUL, "*"}, {eoDIV, "/"}, {eoMOD, "MOD"}};
    // At the bottom 4 + Pick(2) gives 4, a field, or 5, a constant. Higher up, three of eight
    // picks are binary arithmetic, one is a sign, two are fields and two, 5 and 7, reach the
    // default.
    switch (Depth <= 0 ? 4 + Pick(2) : Pick(8)) {
      case 0:
      case 1:
      case 2: {
        const auto& [op, literal] = ARITHMETIC[Pick(5)];
        return test::Binary(op, literal, Value(Depth - 1), Value(Depth - 1));
      }
      case 3: {
        const bool minus = Pick(2) == 0;
        return test::Unary(minus ? eoMINUS : eoPLUS, minus ? "-" : "+", Value(Depth - 1));
      }
      case 4:
      case 6: {
        static const char* const NAMES[] = {"a", "Name", "[My Field]", "\"x y\"", "t1"};
        const std::string literal = NAMES[Pick(5)];
        TExpToken* field = test::Field(literal);
        // The literal keeps its brackets or quotes for the text, while the field name goes without
        // them: "[My Field]" has 10 characters, and substr(1, 8) leaves My Field.
        if (literal[0] == '[' || literal[0] == '"') {
          field->SetFieldName(literal.substr(1, literal.size() - 2));
        }
        return field;
      }
      default:
        return Constant();
    }
  }

 private:
  // Both bounds of the distribution are inclusive, so the result runs from 0 to Count - 1 and
  // Count must be at least 1.
  int Pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(FRandom); }

  TExpToken* Constant() {
    TExpToken* node = test::Const("");
    switch (Pick(3)) {
      case 0: {
        // Not negative, so the literal holds no minus; signs come from the unary nodes of Value.
        const int32_t number = std::uniform_int_distribution<int32_t>(0, 1 << 30)(FRandom);
        node->SetTokenLiteral(std::to_string(number));
        node->SetDataType(dtInteger);
        node->SetDataSize(4);
        PutNativeValue(node->Value(), number);
        break;
      }
      case 1: {
        // Eighths up to 124.875 are exact in binary and need three decimals at most, so the six
        // that to_string writes lose nothing.
        const double number = Pick(1000) / 8.0;
        node->SetTokenLiteral(std::to_string(number));
        node->SetDataType(dtFloat);
        node->SetDataSize(8);
        PutNativeValue(node->Value(), number);
        break;
      }
      default: {
        const std::string text = Pick(2) == 0 ? "It's" : "abc";
        node->SetTokenLiteral(text == "abc" ? "'abc'" : "'It''s'");
        node->SetDataType(dtString);
        node->SetDataSize(int32_t(text.size() + 1));
        std::copy(text.begin(), text.end(), node->Value());
        break;
      }
    }
    return node;
  }

  std::mt19937 FRandom;
};

// Odd seeds give values, even seeds conditions. Shapes are compared, not texts, and a failure
// prints the seed and the text.
TEST(ExpressionRoundTrip, RandomTreesParseBackToTheirShape) {
  test::TParseRun run;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    TRandomExpressions random(seed);
    TExpTokenGuard original(seed % 2 == 0 ? random.Condition(5) : random.Value(6));
    const std::string text = ExpTokensToText(original.Get());
    const std::string shape = test::Show(original.Get());
    EXPECT_EQ(run.Show(text, ALL_OPTIONS), shape) << "seed " << seed << ": " << text;
  }
}

}  // namespace
}  // namespace zeltim
