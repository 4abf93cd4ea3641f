// The operators on their edge cases: NULL rules, units of dates and times, exact mixed
// comparisons, BCD rounding, overflow, texts under locale 0 and Turkish, and byte values.
#include "engine/expr/eval/operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/exceptions.h"
#include "tests/engine/expr/eval/operand_nodes.h"
#include "tests/platform/win/locale_ids.h"

namespace zeltim {
namespace {

using test::Currency;
using test::Null;
using test::Real;
using test::Text;
using test::TNode;
using test::Typed;
using test::Whole;
using zplat::EArithmeticError;

using zplat::test::TURKISH;

// The Boolean a comparison or connective stores; it must be 0 or 1 and never NULL.
bool Holds(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
           int32_t LocaleID = 0) {
  TNode result = Typed(dtBoolean);
  result->SetIsNull(true);
  EvaluateBinaryOperator(Operator, Left, Right, *result, LocaleID);
  EXPECT_FALSE(result->IsNull());
  const int64_t value = test::WholeOf(*result);
  EXPECT_TRUE(value == 0 || value == 1) << value;
  return value != 0;
}

// The result of an arithmetic operator into a node of the given type, its buffer filled with
// garbage first so that a step that forgets to write shows.
TNode Apply(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
            uint8_t ResultType, uint8_t Decimals = 0) {
  TNode result = Typed(ResultType, 0, Decimals);
  std::memset(result->Value(), 0xA5, size_t(result->DataSize()));
  EvaluateBinaryOperator(Operator, Left, Right, *result, 0);
  return result;
}

void ExpectNull(const TExpToken& Result) {
  EXPECT_TRUE(Result.IsNull());
  EXPECT_TRUE(test::ValueZeroed(Result));
}

TEST(Comparisons, NullRules) {
  const TNode nullInt = Null(Whole(dtInteger, 5)), five = Whole(dtInteger, 5);
  EXPECT_TRUE(Holds(eoEQ, *nullInt, *nullInt));
  EXPECT_FALSE(Holds(eoEQ, *nullInt, *five));
  EXPECT_TRUE(Holds(eoNE, *nullInt, *five));
  EXPECT_FALSE(Holds(eoNE, *nullInt, *nullInt));
  for (TExpOperator op : {eoGT, eoLT, eoGE, eoLE}) {
    EXPECT_FALSE(Holds(op, *nullInt, *five));
    EXPECT_FALSE(Holds(op, *five, *nullInt));
  }
  // A node of no type that is not NULL is unequal to everything; a NULL one follows the rules.
  const TNode untyped = Typed(0);
  EXPECT_FALSE(Holds(eoEQ, *untyped, *five));
  EXPECT_TRUE(Holds(eoNE, *untyped, *untyped));
  EXPECT_TRUE(Holds(eoEQ, *Null(Typed(0)), *nullInt));
}

TEST(Comparisons, NullTextsOrderAsEmptyTexts) {
  // The NULL text's buffer still holds "zzz": it must read as the empty text.
  const TNode nullText = Null(Text("zzz")), a = Text("a");
  EXPECT_TRUE(Holds(eoLT, *nullText, *a));
  EXPECT_TRUE(Holds(eoGE, *a, *nullText));
  EXPECT_TRUE(Holds(eoLE, *nullText, *Text("")));
  EXPECT_FALSE(Holds(eoEQ, *nullText, *Text("")));  // = keeps the NULL rule
}

TEST(Comparisons, MixedNumbersCompareExactly) {
  struct TCase {
    TNode Left, Right;
    bool Equal, Less;
  };
  const int64_t big = int64_t(1) << 62;
  TCase cases[] = {
      {Real(dtFloat, 0.5), Currency(5000), true, false},
      {Real(dtFloat, 0.1), Currency(1000), false, false},  // 0.1 lies above 1/10
      {Whole(dtSmallInt, -1), Whole(dtWord, 65535), false, true},
      {Whole(dtLargeInt, 1000000000000000), Currency(0), false, false},
      {Whole(dtLargeInt, 922337203685478), Currency(INT64_MAX), false, false},
      {Whole(dtLargeInt, -922337203685478), Currency(INT64_MIN), false, true},
      {Whole(dtLargeInt, big + 1), Real(dtFloat, double(big)), false, false},
      {Whole(dtLargeInt, INT64_MAX), Real(dtFloat, 9223372036854775808.0), false, true},
      {Currency(1), Real(dtFloat, 0.0001), false, true},  // the double lies above 1/10,000
      {Whole(dtInteger, 3), Real(dtFloat, std::nan("")), false, false},
      {Whole(dtDate, 739000), Real(dtTimestamp, 739000.0 * 86400000), true, false},
      {Whole(dtDate, 739000), Real(dtTimestamp, 739000.0 * 86400000 + 1), false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.Left->DataType()) << " with " << int(c.Right->DataType()));
    EXPECT_EQ(Holds(eoEQ, *c.Left, *c.Right), c.Equal);
    EXPECT_EQ(Holds(eoNE, *c.Left, *c.Right), !c.Equal);
    EXPECT_EQ(Holds(eoLT, *c.Left, *c.Right), c.Less);
    EXPECT_EQ(Holds(eoGT, *c.Right, *c.Left), c.Less);
  }
}

TEST(Comparisons, BooleansAndPairsWithoutAComparison) {
  const TNode minusOne = Whole(dtBoolean, 0xFFFF), two = Whole(dtInteger, 2);
  EXPECT_TRUE(Holds(eoEQ, *minusOne, *two));  // both non-zero
  EXPECT_TRUE(Holds(eoEQ, *two, *minusOne));
  EXPECT_FALSE(Holds(eoEQ, *Whole(dtBoolean, 0), *Whole(dtLargeInt, int64_t(1) << 40)));
  EXPECT_FALSE(Holds(eoGE, *minusOne, *minusOne));  // Booleans have no order
  // Pairs without a comparison are unequal and unordered, and the result is written.
  const TNode text = Text("5"), five = Whole(dtInteger, 5);
  EXPECT_FALSE(Holds(eoEQ, *text, *five));
  EXPECT_TRUE(Holds(eoNE, *text, *five));
  EXPECT_FALSE(Holds(eoLE, *test::ByteValue("ab"), *five));
}

TEST(Comparisons, BytesArePaddedWithZeros) {
  using test::ByteValue;
  const TNode ab = ByteValue("ab"), abcd = ByteValue("abcd", dtVarBytes);
  const TNode abZero = ByteValue(std::string("ab\0\0", 4));
  EXPECT_FALSE(Holds(eoEQ, *ab, *abcd));
  EXPECT_FALSE(Holds(eoEQ, *abcd, *ab));  // the shorter right value is not read past its end
  EXPECT_TRUE(Holds(eoEQ, *ab, *abZero));
  EXPECT_TRUE(Holds(eoLT, *ab, *abcd));
  EXPECT_TRUE(Holds(eoGE, *abZero, *ab));
  EXPECT_TRUE(Holds(eoGT, *ByteValue("\x80"), *ByteValue("\x01\xff")));  // unsigned
  EXPECT_FALSE(Holds(eoLT, *Null(ByteValue("a")), *ab));
}

TEST(Comparisons, TextsUnderLocaleZeroAndTurkish) {
  // Texts are in the engine's code page: 0xE2 â, 0xFD ı, 0xDD İ, 0xC7 Ç.
  struct TCase {
    int32_t LocaleID;
    const char *Left, *Right;
    int Order;  // -1, 0, 1
  };
  const TCase cases[] = {
      {0, "a", "B", 1},  // byte order
      {0, "h\xE2l\xE2", "hala", 1},
      {0, "\xFD", "i", 1},
      {0, "ab", "abc", -1},
      {TURKISH, "h\xE2l\xE2", "hala", 0},  // accents do not count
      {TURKISH, "\xFD", "i", -1},          // ı before i
      {TURKISH, "Cz",
       "\xC7"
       "a",
       -1},  // Ç is a letter after C
      {TURKISH,
       "\xC7"
       "a",
       "Da", -1},
      {TURKISH, "a", "A", -1},  // case counts
      {TURKISH, "a", "B", -1},
      {0x7777, "b", "a", 1},  // a locale the engine does not offer compares as bytes
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.LocaleID << " " << c.Left << " " << c.Right);
    const TNode left = Text(c.Left), right = Text(c.Right, dtBlob);
    EXPECT_EQ(Holds(eoEQ, *left, *right, c.LocaleID), c.Order == 0);
    EXPECT_EQ(Holds(eoLT, *left, *right, c.LocaleID), c.Order < 0);
    EXPECT_EQ(Holds(eoGT, *left, *right, c.LocaleID), c.Order > 0);
  }
}

TEST(Comparisons, TextsAreNotReadPastTheirSize) {
  // Six characters in the buffer, but only the first three belong to the value.
  TNode shortened = Typed(dtString, 3);
  std::memcpy(shortened->Value(), "abcdefx", 7);  // no terminator after them either
  EXPECT_TRUE(Holds(eoEQ, *shortened, *Text("abc")));
  EXPECT_TRUE(Holds(eoEQ, *shortened, *Text("abc"), TURKISH));
  TNode joined = Typed(dtString, 3 + 2 - 1);
  EvaluateBinaryOperator(eoADD, *shortened, *Text("z"), *joined, 0);
  EXPECT_EQ(test::TextOf(*joined), "abcz");
}

TEST(PartialCompare, LeadingPartAndCase) {
  struct TCase {
    int32_t LocaleID;
    const char *Left, *Right;
    int32_t Length;
    bool IgnoreCase, Equal;
  };
  const TCase cases[] = {
      {0, "ABCdef", "abc", 3, true, true},
      {0, "AB", "abc", 3, true, false},
      {0, "ABCdef", "abc", 3, false, false},
      {0, "abcdef", "abcxyz", 3, false, true},
      {0, "abc", "ABC", 0, true, true},
      {TURKISH, "ABCdef", "abc", 3, true, true},
      {TURKISH, "AB", "abc", 3, true, false},
      {TURKISH, "\xDDSTANBUL", "istanbul", 0, true, true},  // İ is the capital of i
      {TURKISH, "ISTANBUL", "istanbul", 0, true, false},    // I is the capital of ı
      {TURKISH, "\xDDSTANBUL", "istanbul", 0, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.LocaleID << " " << c.Left << " " << c.Right);
    const TNode left = Text(c.Left), right = Text(c.Right);
    for (TExpOperator op : {eoEQ, eoNE}) {
      TNode result = Typed(dtBoolean);
      EvaluatePartialCompare(op, c.Length, c.IgnoreCase, *left, *right, *result, c.LocaleID);
      EXPECT_EQ(test::WholeOf(*result), (op == eoEQ) == c.Equal ? 1 : 0);
    }
  }
  // NULL rules, and numbers go to the ordinary comparison.
  TNode result = Typed(dtBoolean);
  EvaluatePartialCompare(eoEQ, 3, true, *Null(Text("abc")), *Null(Text("x")), *result, 0);
  EXPECT_EQ(test::WholeOf(*result), 1);
  EvaluatePartialCompare(eoNE, 3, true, *Null(Text("abc")), *Text("abc"), *result, 0);
  EXPECT_EQ(test::WholeOf(*result), 1);
  EvaluatePartialCompare(eoEQ, 3, true, *Whole(dtInteger, 4), *Real(dtFloat, 4), *result, 0);
  EXPECT_EQ(test::WholeOf(*result), 1);
}

TEST(Connectives, NotAndOrReadZeroInTheValuesWidth) {
  TNode result = Typed(dtBoolean);
  EvaluateUnaryOperator(eoNOT, *Null(Whole(dtBoolean, 0)), *result);
  EXPECT_FALSE(result->IsNull());
  EXPECT_EQ(test::WholeOf(*result), 1);  // stored 1, not -1
  EvaluateUnaryOperator(eoNOT, *Whole(dtBoolean, 0xFFFF), *result);
  EXPECT_EQ(test::WholeOf(*result), 0);
  // A LargeInt whose low 16 bits are zero is not zero.
  EvaluateUnaryOperator(eoNOT, *Whole(dtLargeInt, int64_t(1) << 40), *result);
  EXPECT_EQ(test::WholeOf(*result), 0);
  const TNode yes = Whole(dtBoolean, 2), no = Null(Whole(dtBoolean, 0));
  EXPECT_TRUE(Holds(eoAND, *yes, *yes));
  EXPECT_FALSE(Holds(eoAND, *yes, *no));
  EXPECT_TRUE(Holds(eoOR, *no, *yes));
  EXPECT_FALSE(Holds(eoOR, *no, *no));
  EXPECT_TRUE(Holds(eoOR, *Null(Whole(dtBoolean, 1)), *no));  // NULL flags are not looked at
}

TEST(Arithmetic, IntegersAndDivision) {
  const TNode seven = Whole(dtInteger, 7), two = Whole(dtSmallInt, 2), zero = Whole(dtWord, 0);
  EXPECT_EQ(test::RealOf(*Apply(eoDIV, *seven, *two, dtFloat)), 3.5);
  ExpectNull(*Apply(eoDIV, *seven, *zero, dtFloat));
  ExpectNull(*Apply(eoMOD, *seven, *zero, dtInteger));
  ExpectNull(*Apply(eoDIV, *Real(dtFloat, 1), *Real(dtFloat, -0.0), dtFloat));
  ExpectNull(*Apply(eoDIV, *Currency(10000), *Currency(0), dtBCD));
  EXPECT_EQ(test::WholeOf(*Apply(eoMOD, *Whole(dtInteger, -7), *two, dtInteger)), -1);
  EXPECT_EQ(test::WholeOf(*Apply(eoMOD, *Whole(dtInteger, 7), *Whole(dtInteger, -2), dtInteger)),
            1);
  // The smallest value MOD -1 would trap the processor; it is 0.
  EXPECT_EQ(
      test::WholeOf(*Apply(eoMOD, *Whole(dtInteger, INT32_MIN), *Whole(dtInteger, -1), dtInteger)),
      0);
  EXPECT_EQ(test::WholeOf(
                *Apply(eoMOD, *Whole(dtLargeInt, INT64_MIN), *Whole(dtLargeInt, -1), dtLargeInt)),
            0);
  // Word × Word is an Integer: 65,535² does not fit.
  EXPECT_THROW(Apply(eoMUL, *Whole(dtWord, 65535), *Whole(dtWord, 65535), dtInteger),
               EArithmeticError);
}

TEST(Arithmetic, IntegerResultsOutsideTheirTypeRaise) {
  const TNode max32 = Whole(dtInteger, INT32_MAX), one = Whole(dtSmallInt, 1);
  EXPECT_THROW(Apply(eoADD, *max32, *one, dtInteger), EArithmeticError);
  EXPECT_THROW(Apply(eoSUB, *Whole(dtInteger, INT32_MIN), *one, dtInteger), EArithmeticError);
  EXPECT_THROW(Apply(eoMUL, *Whole(dtLargeInt, int64_t(1) << 32),
                     *Whole(dtLargeInt, INT32_MAX + 2LL), dtLargeInt),
               EArithmeticError);
  EXPECT_EQ(test::WholeOf(*Apply(eoADD, *max32, *Whole(dtLargeInt, 1), dtLargeInt)),
            int64_t(INT32_MAX) + 1);
  // Date + a LargeInt counts the whole LargeInt, not its low 32 bits.
  EXPECT_THROW(Apply(eoADD, *Whole(dtDate, 1), *Whole(dtLargeInt, (int64_t(1) << 32) + 1), dtDate),
               EArithmeticError);
  EXPECT_THROW(Apply(eoSUB, *Whole(dtDate, INT32_MIN), *Whole(dtDate, 1), dtInteger),
               EArithmeticError);
}

TEST(Arithmetic, UnaryMinusAndPlus) {
  auto negate = [](const TNode& Operand) {
    TNode result = Typed(Operand->DataType(), 0, Operand->DataDecimals());
    EvaluateUnaryOperator(eoMINUS, *Operand, *result);
    return result;
  };
  EXPECT_EQ(test::WholeOf(*negate(Whole(dtSmallInt, 5))), -5);
  EXPECT_EQ(test::WholeOf(*negate(Whole(dtWord, 0))), 0);
  EXPECT_EQ(test::WholeOf(*negate(Whole(dtDate, 7))), -7);
  EXPECT_EQ(test::RealOf(*negate(Real(dtTimestamp, 2.5))), -2.5);
  EXPECT_EQ(test::CurrencyOf(*negate(Currency(12345, 2))), -12300);
  EXPECT_THROW(negate(Whole(dtWord, 5)), EArithmeticError);  // not 65,531
  EXPECT_THROW(negate(Whole(dtSmallInt, INT16_MIN)), EArithmeticError);
  EXPECT_THROW(negate(Whole(dtInteger, INT32_MIN)), EArithmeticError);
  EXPECT_THROW(negate(Whole(dtLargeInt, INT64_MIN)), EArithmeticError);
  EXPECT_THROW(negate(Currency(INT64_MIN)), EArithmeticError);
  EXPECT_TRUE(std::isinf(test::RealOf(*negate(Real(dtFloat, INFINITY)))));  // the sign only

  TNode result = Typed(dtInteger);
  std::memset(result->Value(), 0xA5, 4);
  EvaluateUnaryOperator(eoMINUS, *Null(Whole(dtInteger, 3)), *result);
  ExpectNull(*result);
  TNode plus = Typed(dtBCD, 0, 2);
  EvaluateUnaryOperator(eoPLUS, *Currency(12345, 4), *plus);
  EXPECT_EQ(test::CurrencyOf(*plus), 12300);  // re-encoded with the result's decimals
}

TEST(Arithmetic, BcdIsExactAndRoundsHalfToEven) {
  struct TCase {
    TExpOperator Operator;
    TNode Left, Right;
    TCurrency Count;
  };
  TCase cases[] = {
      {eoDIV, Currency(9), Currency(800), 112},                  // 0.0009 / 0.0800 = 0.01125
      {eoDIV, Whole(dtInteger, 47), Currency(2560), 1835938},    // 183.59375
      {eoDIV, Currency(15), Whole(dtInteger, 10), 2},            // 0.00015 rounds to 0.0002
      {eoDIV, Currency(25), Whole(dtInteger, 10), 2},            // 0.00025 rounds to 0.0002
      {eoDIV, Currency(-25), Whole(dtInteger, 10), -2},          // and -0.00025 to -0.0002
      {eoMUL, Currency(5), Currency(5000), 2},                   // 0.0005 × 0.5 = 0.00025
      {eoMUL, Currency(15), Currency(5000), 8},                  // 0.00075
      {eoMUL, Currency(INT64_MAX), Currency(10000), INT64_MAX},  // past 64 bits inside
      {eoADD, Whole(dtLargeInt, 1), Currency(-10000), 0},
      {eoSUB, Whole(dtInteger, 1), Currency(1), 9999},
  };
  for (TCase& c : cases) {
    TNode result = Apply(c.Operator, *c.Left, *c.Right, dtBCD, 4);
    EXPECT_FALSE(result->IsNull());
    EXPECT_EQ(test::CurrencyOf(*result), c.Count) << int(c.Operator);
  }
  EXPECT_THROW(Apply(eoADD, *Currency(INT64_MAX), *Currency(1), dtBCD, 4), EArithmeticError);
  EXPECT_THROW(Apply(eoMUL, *Currency(INT64_MAX / 2), *Whole(dtInteger, 3), dtBCD, 4),
               EArithmeticError);
  EXPECT_THROW(Apply(eoDIV, *Whole(dtLargeInt, INT64_MAX), *Currency(1), dtBCD, 4),
               EArithmeticError);
}

TEST(Arithmetic, BcdResultTakesTheResultsDecimals) {
  const TNode twoPlaces = Currency(12500, 2), fourPlaces = Currency(1, 4);
  EXPECT_EQ(test::CurrencyOf(*Apply(eoADD, *twoPlaces, *fourPlaces, dtBCD, 4)), 12501);
  EXPECT_EQ(test::CurrencyOf(*Apply(eoADD, *fourPlaces, *twoPlaces, dtBCD, 4)), 12501);
  // Stored with two decimals the count rounds half away from zero.
  EXPECT_EQ(test::CurrencyOf(*Apply(eoADD, *Currency(50, 4), *Whole(dtInteger, 0), dtBCD, 2)), 100);
}

TEST(Arithmetic, FloatsOverflowAndNonNumbersRaise) {
  const TNode max = Real(dtFloat, std::numeric_limits<double>::max());
  EXPECT_THROW(Apply(eoMUL, *max, *Whole(dtInteger, 2), dtFloat), EArithmeticError);
  EXPECT_THROW(Apply(eoADD, *Real(dtFloat, std::nan("")), *Currency(1), dtFloat), EArithmeticError);
  EXPECT_THROW(Apply(eoDIV, *Currency(1), *Real(dtFloat, INFINITY), dtFloat), EArithmeticError);
  EXPECT_THROW(Apply(eoDIV, *Real(dtFloat, 1e300), *Real(dtFloat, 1e-300), dtFloat),
               EArithmeticError);
  // A BCD operand counts by its value.
  EXPECT_EQ(test::RealOf(*Apply(eoADD, *Real(dtFloat, 0.5), *Currency(2500), dtFloat)), 0.75);
  EXPECT_EQ(test::RealOf(*Apply(eoDIV, *Real(dtFloat, 1), *Currency(40000), dtFloat)), 0.25);
  EXPECT_EQ(test::RealOf(*Apply(eoDIV, *Currency(40000), *Real(dtFloat, 0.5), dtFloat)), 8.0);
}

TEST(Arithmetic, DatesAndTimes) {
  const TNode march = Whole(dtDate, 738946),
              february = Whole(dtDate, 738917);  // 2024-03-01, -02-01
  EXPECT_EQ(test::WholeOf(*Apply(eoSUB, *march, *february, dtInteger)), 29);
  EXPECT_EQ(test::WholeOf(*Apply(eoADD, *february, *Whole(dtWord, 1), dtDate)), 738918);
  EXPECT_EQ(test::WholeOf(*Apply(eoADD, *Whole(dtLargeInt, 1), *february, dtDate)), 738918);
  EXPECT_EQ(test::WholeOf(*Apply(eoSUB, *february, *Whole(dtInteger, 31), dtDate)), 738886);
  const TNode lastMSec = Whole(dtTime, 86399999), one = Whole(dtInteger, 1);
  EXPECT_EQ(test::WholeOf(*Apply(eoADD, *lastMSec, *one, dtTime)), 86400000);  // no wrap
  EXPECT_EQ(test::WholeOf(*Apply(eoSUB, *lastMSec, *Whole(dtTime, 1000), dtInteger)), 86398999);
  const double stamp = 738946.0 * 86400000 + 3600000;
  EXPECT_EQ(test::RealOf(*Apply(eoADD, *Real(dtTimestamp, stamp), *one, dtTimestamp)), stamp + 1);
  EXPECT_EQ(
      test::RealOf(*Apply(eoSUB, *Real(dtTimestamp, stamp), *Real(dtTimestamp, 1000), dtFloat)),
      stamp - 1000);
  EXPECT_EQ(test::RealOf(*Apply(eoSUB, *Real(dtTimestamp, stamp), *march, dtFloat)), 3600000);
  EXPECT_EQ(test::RealOf(*Apply(eoSUB, *Real(dtTimestamp, stamp), *Whole(dtTime, 600000), dtFloat)),
            stamp - 600000);
}

TEST(Arithmetic, NullsTextsAndPairsWithoutARule) {
  ExpectNull(*Apply(eoADD, *Whole(dtInteger, 5), *Null(Whole(dtInteger, 1)), dtInteger));
  ExpectNull(*Apply(eoMUL, *Null(Currency(1)), *Currency(1), dtBCD, 4));
  // Concatenation reads a NULL text as empty and is not NULL itself.
  TNode joined = Typed(dtString, 3 + 4 - 1);
  EvaluateBinaryOperator(eoADD, *Text("ab"), *Null(Text("xyz")), *joined, 0);
  EXPECT_FALSE(joined->IsNull());
  EXPECT_EQ(test::TextOf(*joined), "ab");
  TNode memo = Typed(dtBlob, 3 + 2 - 1);
  EvaluateBinaryOperator(eoADD, *Text("ab"), *Text("c", dtBlob), *memo, 0);
  EXPECT_EQ(test::TextOf(*memo), "abc");
  // Pairs without a rule, or a result node typed against the rule, give NULL.
  ExpectNull(*Apply(eoADD, *Whole(dtBoolean, 1), *Whole(dtInteger, 1), dtInteger));
  ExpectNull(*Apply(eoMOD, *Currency(1), *Whole(dtInteger, 1), dtBCD));
  ExpectNull(*Apply(eoSUB, *Text("a"), *Text("b"), dtString));
  ExpectNull(*Apply(eoADD, *Whole(dtInteger, 1), *Whole(dtInteger, 1), dtSmallInt));
}

}  // namespace
}  // namespace zeltim
