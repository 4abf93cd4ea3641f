// Random texts from a small grammar over the fixture's fields, operators, functions,
// constants and parameters: each verifies with every parent link in place or raises the
// verifier's engine error, nothing else. And a tree as deep as the parser builds verifies.
#include <random>

#include "engine/expr/parser/parse_limits.h"
#include "tests/engine/expr/verify/verify_fixture.h"

namespace zeltim::test {
namespace {

// Builds random expression texts by recursion and runs them through the parser and the verifier.
// Expression puts smaller expressions into operators, calls and patterns until the depth runs out,
// and Leaf ends each branch with a field name or a constant. All choices draw from one seeded
// generator, so an added or removed draw changes every text after it. The second test uses no
// randomness and builds one long sum up to the parser's depth limit.
class TTextMaker {
 public:
  explicit TTextMaker(uint32_t Seed) : FRandom(Seed) {}

  std::string Expression(int Depth) {
    // A quarter of the calls stop early, and the default case below adds a fifth of the rest: 1/4
    // + 3/4 * 1/5 = 2/5 leaves at any positive depth.
    if (Depth <= 0 || Pick(4) == 0) return Leaf();
    static const char* const BINARY[] = {" = ", " <> ", " < ", " >= ", " AND ", " OR ",
                                         " + ", " - ",  " * ", " / ",  " MOD "};
    switch (Pick(5)) {
      case 0:
        return "(" + Expression(Depth - 1) + BINARY[Pick(std::size(BINARY))] +
               Expression(Depth - 1) + ")";
      case 1:
        return (Pick(2) == 0 ? "NOT " : "-") + std::string("(") + Expression(Depth - 1) + ")";
      case 2: {
        static const char* const ONE[] = {"UPPER", "LENGTH", "ABS",  "SQRT", "SUM",
                                          "MAX",   "COUNT",  "SIGN", "ROUND"};
        return std::string(ONE[Pick(std::size(ONE))]) + "(" + Expression(Depth - 1) + ")";
      }
      case 3: {
        static const char* const FORMS[] = {"COALESCE(%, %)",
                                            "IF(% THEN % ELSE %)",
                                            "NULLIF(%, %)",
                                            "CAST(% AS VARCHAR(12))",
                                            "REPEAT(%, %)",
                                            "EXTRACT(DAY FROM %)",
                                            "% IN (%, %)",
                                            "% BETWEEN % AND %",
                                            "% LIKE %",
                                            "SUBSTRING(% FROM % FOR %)",
                                            "CASE WHEN % THEN % ELSE % END"};
        std::string text;
        // Each % becomes a new expression one level shallower, so "% IN (%, %)" can give "Qty IN
        // (1, NULL)". The patterns add no parentheses around themselves, so inside a larger text
        // the parser may group them differently.
        for (const char* p = FORMS[Pick(std::size(FORMS))]; *p != '\0'; ++p) {
          text += *p == '%' ? Expression(Depth - 1) : std::string(1, *p);
        }
        return text;
      }
      default:
        return Leaf();
    }
  }

 private:
  // Both bounds are inclusive, hence Count - 1; a Count of 0 would wrap around to a huge upper
  // bound.
  size_t Pick(size_t Count) { return std::uniform_int_distribution<size_t>(0, Count - 1)(FRandom); }

  std::string Leaf() {
    static const char* const CONSTANTS[] = {"1",    "2.5",        "'abc'",      "'2024-05-01'",
                                            "TRUE", "NULL",       "?",          "70000",
                                            "''",   "'10:30:00'", "3000000000", "-4"};
    if (Pick(2) == 0) return TEST_FIELDS[Pick(std::size(TEST_FIELDS))].Name;
    return CONSTANTS[Pick(std::size(CONSTANTS))];
  }

  std::mt19937 FRandom;
};

TEST(VerifyRandom, VerifiesOrRaisesItsOwnError) {
  TVerifyRun run(SQL_SET_UP);
  TTextMaker maker(20261212);
  int verified = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = maker.Expression(4);
    TExpToken* parsed = nullptr;
    try {
      parsed = run.Run().Parse(text, ALL_OPTIONS);
    } catch (const EZELTIMEngineError&) {
      continue;  // the grammar of this test is looser than the parser's
    }
    TExpTokenGuard tree(parsed);
    try {
      // The two remainders run through all four pairs of flags every six texts: i = 0 transforms
      // and demands known types, i = 1 does the opposite.
      run.Verifier().VerifyExpression(tree.Get(), i % 2 == 0, i % 3 != 0);
      ++verified;
      EXPECT_TRUE(LinksHold(tree.Get(), nullptr)) << text;
    } catch (const EZELTIMEngineError& e) {
      // An exception of another type is not caught here and so fails the test.
      EXPECT_EQ(e.ErrorCode(), ZELTIM_SQLPARSE) << text;
      EXPECT_NE(e.ErrorMessage().find(" in SQL statement"), std::string::npos) << text;
    }
  }
  // Keeps the test from passing when nearly every text is refused before or during verification.
  EXPECT_GT(verified, 300);
}

TEST(VerifyRandom, TreeAtTheDepthLimitVerifies) {
  std::string text = "Qty";
  // Starts at 1 because Qty is itself a level: with a limit of 3 the text would be "Qty+1+1", two
  // sums above a leaf.
  for (int i = 1; i < MAX_TREE_DEPTH; ++i) text += "+1";
  TVerifyRun run;
  const TVerified v = run.Verify(text, true);
  EXPECT_EQ(v.Error.Code, 0) << v.Error.Message;
  // Stays an Integer although conditions are transformed: a sum at the root is not wrapped in a
  // comparison, which would give 4.
  EXPECT_EQ(v.DataType, 6);
}

}  // namespace
}  // namespace zeltim::test
