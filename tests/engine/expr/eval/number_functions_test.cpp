// ABS, ROUND, TRUNCATE, MOD, SIGN, CEILING, FLOOR, the mathematical functions, PI and RAND as
// expression texts over a record of typed fields: their values, NULLs and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "tests/engine/expr/eval/number_date_harness.h"

namespace zeltim::test {
namespace {

void SetNumberFields(TFakeRecord& Record) {
  Record.Set("S", Whole(dtSmallInt, INT16_MIN));
  Record.Set("S5", Whole(dtSmallInt, -5));
  Record.Set("I", Whole(dtInteger, INT32_MIN));
  Record.Set("L", Whole(dtLargeInt, INT64_MIN));
  Record.Set("W", Whole(dtWord, 65535));
  Record.Set("Big", Whole(dtLargeInt, 4294967297));
  Record.Set("F", Real(dtFloat, -2.5));
  Record.Set("Nan", Real(dtFloat, std::numeric_limits<double>::quiet_NaN()));
  Record.Set("Inf", Real(dtFloat, std::numeric_limits<double>::infinity()));
  Record.Set("B", Currency(-123456));
  Record.Set("BMin", Currency(INT64_MIN));
  Record.Set("N", Null(Typed(dtInteger)));
  Record.Set("NF", Null(Typed(dtFloat)));
}

struct TNumberCase {
  const char* Text;
  const char* Expected;
};

constexpr const char* OVERFLOW = "error: Integer overflow";
constexpr const char* INVALID = "error: Invalid floating point operation";
constexpr const char* FLOAT_OVERFLOW = "error: Floating point overflow";

const TNumberCase kNumberCases[] = {
    // ABS keeps the type; the most negative value of a width raises, as minus does.
    {"ABS(-5)", "5"},
    {"ABS(S5)", "5s"},
    {"ABS(S)", OVERFLOW},
    {"ABS(CAST(-32768 AS SMALLINT))", OVERFLOW},
    {"ABS(I)", OVERFLOW},
    {"ABS(L)", OVERFLOW},
    {"ABS(BMin)", OVERFLOW},
    {"ABS(W)", "65535w"},
    {"ABS(F)", "2.5f"},
    {"ABS(B)", "123456$"},
    {"ABS(N)", "NULL"},
    {"ABS(NF)", "NULL"},
    {"ABS(NULL)", "NULL"},
    // ROUND and TRUNCATE: halves away from zero; integers unchanged whatever the places.
    {"ROUND(2.5)", "3f"},
    {"ROUND(-2.5)", "-3f"},
    {"ROUND(1.25 TO 1)", "1.3f"},
    {"TRUNCATE(-1.57, 1)", "-1.5f"},
    {"TRUNC(F)", "-2f"},
    {"ROUND(17, 5)", "17"},
    {"ROUND(Big TO 3)", "4294967297L"},
    {"ROUND(B, 2)", "-123500$"},
    {"TRUNCATE(B TO 2)", "-123400$"},
    {"ROUND(NF, 2)", "NULL"},
    {"ROUND(Nan)", INVALID},
    // MOD as the operator.
    {"MOD(7, 3)", "1"},
    {"MOD(7, 0)", "NULL"},
    {"MOD(N, 3)", "NULL"},
    // SIGN.
    {"SIGN(-2.5)", "-1"},
    {"SIGN(0)", "0"},
    {"SIGN(B)", "-1"},
    {"SIGN(W)", "1"},
    {"SIGN(N)", "NULL"},
    {"SIGN(Nan)", INVALID},
    // CEILING and FLOOR in 64 bits; nothing out of range becomes an integer.
    {"CEILING(2.1)", "3L"},
    {"FLOOR(-2.1)", "-3L"},
    {"CEILING(3000000000.5)", "3000000001L"},
    {"FLOOR(-3000000000.5)", "-3000000001L"},
    {"CEIL(B)", "-12L"},
    {"FLOOR(B)", "-13L"},
    {"FLOOR(L)", "-9223372036854775808L"},
    {"CEILING(1e19)", OVERFLOW},
    {"FLOOR(9223372036854775808.0)", OVERFLOW},
    {"FLOOR(Inf)", OVERFLOW},
    {"CEILING(Nan)", INVALID},
    {"FLOOR(N)", "NULL"},
    // Failures that are NULL.
    {"ACOS(2)", "NULL"},
    {"ACOS(1)", "0f"},
    {"ASIN(-2)", "NULL"},
    {"COT(0)", "NULL"},
    {"EXP(1000)", "NULL"},
    {"EXP(0)", "1f"},
    {"LOG(0)", "NULL"},
    {"LOG(-1)", "NULL"},
    {"LOG10(1000)", "3f"},
    {"LOG10(0)", "NULL"},
    {"LOG(N)", "NULL"},
    {"SQRT(NULL)", "NULL"},
    // Failures that raise.
    {"SQRT(-1)", INVALID},
    {"SQRT(16)", "4f"},
    {"POWER(-8 TO 0.5)", INVALID},
    {"POWER(2 TO 10)", "1024f"},
    {"POWER(2, -1)", "0.5f"},
    {"POWER(0 TO -1)", FLOAT_OVERFLOW},
    {"POWER(N TO 2)", "NULL"},
    {"POWER(2 TO NF)", "NULL"},
    {"DEGREES(1e308)", FLOAT_OVERFLOW},
    {"DEGREES(PI)", "180f"},
    {"RADIANS(180)", "3.141592653589793f"},
    {"SIN(Nan)", INVALID},
    {"COS(0)", "1f"},
    {"ATAN(0)", "0f"},
    {"PI", "3.141592653589793f"},
    {"PI()", "3.141592653589793f"},
    {"ATAN2(1, 1)", "0.7853981633974483f"},
    {"ATAN2(1, N)", "NULL"},
    // RAND below a range of 2 has only 0 to give.
    {"RAND(RANGE 1)", "0f"},
    {"RAND(RANGE 0)", "0f"},
    {"RAND(-5)", "0f"},
};

TEST(NumberFunctions, EdgeCases) {
  TNumberFunctionRun run;
  SetNumberFields(run.Record());
  for (const TNumberCase& c : kNumberCases) EXPECT_EQ(run.Show(c.Text), c.Expected) << c.Text;
}

// A node that held a value and then has a NULL or failed argument keeps no bytes of it.
TEST(NumberFunctions, NullResultsZeroTheirBytes) {
  const char* const texts[] = {
      "ABS(X)", "ROUND(X, 1)",   "SIGN(X)",     "CEILING(X)", "ACOS(X)",
      "LOG(X)", "POWER(X TO 2)", "ATAN2(X, 1)", "SQRT(X)",    "MOD(CAST(X AS INTEGER), 3)"};
  for (const char* text : texts) {
    TNumberFunctionRun run;
    run.Record().Set("X", Real(dtFloat, 0.5));
    const TTree tree = run.Prepare(text);
    run.Evaluate(*tree);
    ASSERT_FALSE(tree->IsNull()) << text;
    run.Record().Set("X", Null(Real(dtFloat, 0.5)));
    run.Evaluate(*tree);
    EXPECT_EQ(ShowResult(*tree), "NULL") << text;
  }
  TNumberFunctionRun run;
  run.Record().Set("X", Real(dtFloat, 0.5));
  const TTree tree = run.Prepare("ACOS(X)");
  run.Evaluate(*tree);
  run.Record().Set("X", Real(dtFloat, 2));
  run.Evaluate(*tree);
  EXPECT_EQ(ShowResult(*tree), "NULL");
}

// Draws stay in their range and are not all alike; a NULL range draws a fraction as no range
// does. A LargeInt range is held to 32 bits instead of losing its high bits (4294967297 would
// otherwise be a range of 1, always 0).
TEST(NumberFunctions, RandDrawsInItsRange) {
  TNumberFunctionRun run;
  SetNumberFields(run.Record());
  for (const char* text : {"RAND", "RAND()", "RAND(N)", "RAND(RANGE 10)", "RAND(RANGE Big)"}) {
    const TTree tree = run.Prepare(text);
    std::set<double> seen;
    for (int i = 0; i < 200; ++i) {
      run.Evaluate(*tree);
      ASSERT_FALSE(tree->IsNull()) << text;
      const double value = RealOf(*tree);
      seen.insert(value);
      const bool fraction = std::string(text).find("RANGE") == std::string::npos;
      if (fraction) {
        ASSERT_TRUE(value >= 0 && value < 1) << text << " " << value;
      } else {
        const double range = std::string(text).find("Big") != std::string::npos ? INT32_MAX : 10;
        ASSERT_TRUE(value >= 0 && value < range && value == std::floor(value))
            << text << " " << value;
      }
    }
    // 200 draws of ten values or more: all alike only by a chance far below 10^-190.
    EXPECT_GT(seen.size(), 1u) << text;
  }
}

}  // namespace
}  // namespace zeltim::test
