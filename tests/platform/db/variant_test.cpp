// Conversions of the framework's variant, as a table of cases.
#include "platform/db/variants/variant.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/date_time.h"

namespace zplat {
namespace {

// Currency is a 64-bit integer scaled by 10000: 123450 reads as 12.345, and 1.23456 becomes
// 12345.6, rounded to 12346. Ties go to the even neighbour, so 2.5 gives 2 and -3.5 gives -4.
TEST(VariantTest, ConversionsFollowThePlatform) {
  struct TCase {
    const char* Name;
    std::function<TVariant()> Actual;
    // Its kind matters as much as its value, because variants of different kinds compare unequal;
    // an int64 result needs an int64_t here.
    TVariant Expected;
  };
  std::vector<TCase> cases = {
      {"empty as integer", [] { return TVariant(TVariant().AsInteger()); }, TVariant(0)},
      {"empty as text", [] { return TVariant(TVariant().AsString()); }, TVariant("")},
      {"text as integer", [] { return TVariant(TVariant(" 42 ").AsInteger()); }, TVariant(42)},
      {"float text as integer, half to even", [] { return TVariant(TVariant("2.5").AsInteger()); },
       TVariant(2)},
      {"double as integer", [] { return TVariant(TVariant(-3.5).AsInteger()); }, TVariant(-4)},
      {"true as integer", [] { return TVariant(TVariant(true).AsInteger()); }, TVariant(-1)},
      {"true as text", [] { return TVariant(TVariant(true).AsString()); }, TVariant("True")},
      {"text as boolean", [] { return TVariant(TVariant("fAlSe").AsBoolean()); }, TVariant(false)},
      {"double as text", [] { return TVariant(TVariant(0.1).AsString()); }, TVariant("0.1")},
      {"large double as text", [] { return TVariant(TVariant(1.5e20).AsString()); },
       TVariant("1.5E20")},
      {"currency as text", [] { return TVariant(TVariant::FromCurrency(123450).AsString()); },
       TVariant("12.345")},
      {"currency as int64, half to even",
       [] { return TVariant(TVariant::FromCurrency(25000).AsInt64()); }, TVariant(int64_t(2))},
      {"double as currency", [] { return TVariant(TVariant(1.23456).AsCurrency()); },
       TVariant(int64_t(12346))},
      {"int64 keeps its width", [] { return TVariant(TVariant(int64_t(1) << 40).AsInt64()); },
       TVariant(int64_t(1) << 40)},
      {"date as text",
       [] { return TVariant(TVariant::FromDateTime(EncodeDate(2024, 3, 9)).AsString()); },
       TVariant("3/9/2024")},
      {"word as double", [] { return TVariant(TVariant(uint16_t(65535)).AsDouble()); },
       TVariant(65535.0)},
      {"bytes as text",
       [] {
         // The zero byte must survive as text, which is why the expected string is built with an
         // explicit length of 3; a bare literal would end after the first letter.
         return TVariant(TVariant(TBytes{'a', 0, 'b'}).AsString());
       },
       TVariant(std::string("a\0b", 3))},
      {"array element",
       [] {
         // Indexes start at 0, so 1 selects the second element. The lambda returns it by value, so
         // it outlives the temporary array.
         return TVariant({TVariant(1), TVariant("x")})[1];
       },
       TVariant("x")},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Actual(), c.Expected) << c.Name;
}

TEST(VariantTest, RefusedConversions) {
  struct TCase {
    const char* Name;
    // Held as a function so that the conversion runs inside the try block below and not while the
    // table is being built.
    std::function<void()> Run;
    const char* Message;
  };
  std::vector<TCase> cases = {
      {"null as integer", [] { TVariant::Null().AsInteger(); },
       "Could not convert variant of type (Null) into type (Integer)"},
      {"null as text", [] { TVariant::Null().AsString(); },
       "Could not convert variant of type (Null) into type (String)"},
      {"word text as double", [] { TVariant("abc").AsDouble(); },
       "Could not convert variant of type (String) into type (Double)"},
      {"integer overflow", [] { TVariant(int64_t(1) << 40).AsInteger(); }, "Variant overflow"},
      {"not an array", [] { TVariant(1).Elements(); }, "Variant is not an array"},
      {"array index", [] { TVariant(std::vector<TVariant>{})[0]; },
       "Variant or safe array index out of bounds"},
  };
  for (const TCase& c : cases) {
    try {
      c.Run();
      // Reached only when the conversion did not raise. It records the failure and lets the loop
      // go on to the remaining cases.
      ADD_FAILURE() << c.Name;
    } catch (const EVariantError& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.Name;
    }
  }
}

// Integers of different widths are different kinds, and so are empty and Null. Currency and int64
// differ even when built from the same number, 10000.
TEST(VariantTest, EqualityNeedsTheSameKind) {
  EXPECT_EQ(TVariant(int16_t(1)), TVariant(int16_t(1)));
  EXPECT_NE(TVariant(int16_t(1)), TVariant(1));
  EXPECT_NE(TVariant(), TVariant::Null());
  EXPECT_NE(TVariant::FromCurrency(10000), TVariant(int64_t(10000)));
  // Arrays are equal when their elements are, and Null equals Null here, unlike in SQL.
  EXPECT_EQ(TVariant({TVariant(1), TVariant::Null()}), TVariant({TVariant(1), TVariant::Null()}));
}

}  // namespace
}  // namespace zplat
