/*
 * Tests how numbers are written through a picture such as "#,###,##0.00". Both functions round
 * halves away from zero on the exact value they are given: the binary value of a double for
 * FormatFloat, the count of ten-thousandths for FormatCurr. Tables cover signs, grouping, quoted
 * text and sections, and a random test compares FormatFloat with Python's decimal.
 */
#include "platform/rtl/format_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "tests/support/python_check.h"

namespace zplat {
namespace {

// With these separators the result differs visibly from the picture: a comma in the picture asks
// for grouping and a point marks the decimals, whatever characters the settings then put there.
TFormatSettings TurkishSeparators() {
  TFormatSettings Settings;
  Settings.DecimalSeparator = ',';
  Settings.ThousandSeparator = '.';
  return Settings;
}

TEST(FormatFloat, Pictures) {
  const TFormatSettings Settings = TurkishSeparators();
  // Semicolons outside quotes split a picture into sections for positive, negative and zero
  // values. The section follows the rounded value, so 0.001 with two decimals takes the zero
  // section. An empty negative section falls back to the first one with a minus sign.
  const struct {
    const char* Format;
    double Value;
    const char* Expected;
  } Cases[] = {
      {"#,###,##0.00", 1234567.891, "1.234.567,89"},
      {"#,###,##0.00", -0.5, "-0,50"},
      {"#,###,##0.00", 0, "0,00"},
      {"#,###,##0.00", -0.004, "0,00"},  // written as zero: no sign
      {"#,###,##0.00", 0.125, "0,13"},   // an exact half goes away from zero
      {"#,###,##0.00", -0.125, "-0,13"},
      {"#,###,##0.00", 2.675, "2,67"},  // the double lies just below the half
      {"#,###,##0.00", 999.995, "1.000,00"},
      {"#,###,##0.00", 1234567890123.5, "1.234.567.890.123,50"},  // digits beyond the picture
      {"#,###,##0", 1234.5, "1.235"},
      {"#,###,##0", -999.4, "-999"},
      {"#,###,##0", 1000, "1.000"},
      {"0.###", 1.5, "1,5"},
      {"0.###", 2, "2"},
      {"#.##", 0.5, ",5"},
      {"000", 7, "007"},
      {"#,##0.00 'TL'", 12.3, "12,30 TL"},
      {"\xE2\x82\xBA#,###,##0.00", -1234.5,
       "-\xE2\x82\xBA"
       "1.234,50"},
      {"0.00;(0.00);'sıfır'", -3.456, "(3,46)"},
      {"0.00;(0.00);'sıfır'", 0.001, "sıfır"},
      {"0.00;;'yok'", -1, "-1,00"},
      {"'a;b' 0", 5, "a;b 5"},
      {"", 1.5, "1,5"},
      {"0.00", 1e18, "1E18"},
      {"0.00", NAN, "NAN"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(FormatFloat(Case.Format, Case.Value, Settings), Case.Expected)
        << Case.Format << " " << Case.Value;
  }
}

TEST(FormatCurr, RoundsTheExactValue) {
  const TFormatSettings Settings = TurkishSeparators();
  const struct {
    TCurrency Value;
    // The literals are split after \xBA because a hex escape takes in all hex digits that follow,
    // so the digits of the amount would become part of it.
    const char* Expected;
  } Cases[] = {
      {999950,
       "\xE2\x82\xBA"
       "100,00"},  // 99.995: its nearest double lies below the half
      {-999950,
       "-\xE2\x82\xBA"
       "100,00"},
      {-49,
       "\xE2\x82\xBA"
       "0,00"},
      {INT64_MIN,
       "-\xE2\x82\xBA"
       "922.337.203.685.477,58"},
      {12345678,
       "\xE2\x82\xBA"
       "1.234,57"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FormatCurr("\xE2\x82\xBA#,###,##0.00", Case.Value, Settings), Case.Expected)
        << Case.Value;
  EXPECT_EQ(FormatCurr("", 15000, Settings), "1,5");
}

// Random doubles, many of them exact halves, against Python's decimal on the double's exact
// value with halves rounded away from zero.
TEST(FormatFloat, AgreesWithPythonDecimal) {
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  const TFormatSettings Settings = TurkishSeparators();
  const char* Formats[] = {"#,###,##0", "#,###,##0.00", "0.000", "#,##0.0000"};
  std::mt19937_64 Random(6110);
  std::string Lines;
  for (int I = 0; I < 4000; ++I) {
    double Value;
    switch (I % 4) {
      case 0:  // halves and near-halves of two or three decimals
        Value = double(int64_t(Random() % 20000001) - 10000000) / 1000 + 0.0005;
        break;
      case 1:
        // Eighths are exact in binary, and I % 4 also picks the picture, so these get two
        // decimals, where .125, .375, .625 and .875 are exact halves.
        Value = double(int64_t(Random() % 2000001) - 1000000) / 8;
        break;
      case 2:
        // Dropping 11 of 64 bits leaves 53, which a double holds without rounding.
        Value = std::ldexp(double(Random() >> 11), -int(Random() % 60)) * (Random() % 2 ? 1 : -1);
        break;
      default:
        Value = double(int64_t(Random() % 2000000000001) - 1000000000000) / 100;
    }
    // At 1e18 FormatFloat leaves the picture for the exponent form, which the script does not
    // produce.
    if (std::fabs(Value) >= 1e18) continue;
    const char* Format = Formats[I % 4];
    char Hex[64];
    // %a writes the double exactly, so Python rounds the very same value.
    std::snprintf(Hex, sizeof Hex, "%a", Value);
    Lines += std::string(Format) + "\t" + Hex + "\t" + FormatFloat(Format, Value, Settings) + "\n";
  }
  std::string Output;
  // The script swaps comma and point by way of an underscore; replacing them directly would merge
  // the two. It also removes the sign of a negative zero.
  EXPECT_TRUE(zeltim::test::RunPython(
      "import sys\n"
      "from decimal import Decimal, ROUND_HALF_UP, getcontext\n"
      "getcontext().prec = 2000\n"
      "bad = 0\n"
      "for line in sys.stdin.read().splitlines():\n"
      "    fmt, hexv, got = line.split('\\t')\n"
      "    places = len(fmt.split('.')[1]) if '.' in fmt else 0\n"
      "    d = Decimal(float.fromhex(hexv)).quantize(Decimal(1).scaleb(-places), ROUND_HALF_UP)\n"
      "    if d == 0: d = abs(d)\n"
      "    group = ',' if ',' in fmt else ''\n"
      "    want = format(d, group + '.%df' % places).replace(',', '_').replace('.', ',')\n"
      "    want = want.replace('_', '.')\n"
      "    if want != got:\n"
      "        bad += 1\n"
      "        if bad < 10: print(fmt, hexv, 'want', want, 'got', got)\n"
      "sys.exit(1 if bad else 0)\n",
      Output, Lines))
      << Output;
}

}  // namespace
}  // namespace zplat
