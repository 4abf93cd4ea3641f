#include "platform/rtl/format_float.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/rtl/float_text.h"

namespace zplat {
namespace {

// The sections of a format, split at ";" outside quotes.
std::vector<std::string_view> SplitSections(std::string_view Format) {
  std::vector<std::string_view> Sections;
  size_t Start = 0;
  char Quote = 0;
  for (size_t I = 0; I < Format.size(); ++I) {
    const char C = Format[I];
    if (Quote) {
      if (C == Quote) Quote = 0;
    } else if (C == '\'' || C == '"') {
      Quote = C;
    } else if (C == ';') {
      Sections.push_back(Format.substr(Start, I - Start));
      Start = I + 1;
    }
  }
  Sections.push_back(Format.substr(Start));
  return Sections;
}

// What a section asks of the number.
struct TSectionShape {
  int IntegerPlaceholders = 0;
  int MinIntegerDigits = 0;  // placeholders from the first "0" before the point
  int MaxDecimals = 0;
  int MinDecimals = 0;  // up to the last "0" after the point
  bool Grouping = false;
};

TSectionShape ShapeOf(std::string_view Section) {
  TSectionShape Shape;
  bool AfterPoint = false;
  bool ZeroSeen = false;
  char Quote = 0;
  for (const char C : Section) {
    if (Quote) {
      if (C == Quote) Quote = 0;
      continue;
    }
    if (C == '\'' || C == '"') {
      Quote = C;
    } else if (C == '.') {
      AfterPoint = true;
    } else if (C == ',') {
      if (!AfterPoint) Shape.Grouping = true;
    } else if (C == '0' || C == '#') {
      if (AfterPoint) {
        ++Shape.MaxDecimals;
        if (C == '0') Shape.MinDecimals = Shape.MaxDecimals;
      } else {
        ++Shape.IntegerPlaceholders;
        if (C == '0') ZeroSeen = true;
        if (ZeroSeen) ++Shape.MinIntegerDigits;
      }
    }
  }
  return Shape;
}

// The magnitude's digits rounded to Decimals places, halves away from zero: the integer
// digits (none for a value below 1) and exactly Decimals fraction digits.
struct TRoundedDigits {
  std::string Integer;
  std::string Fraction;
  bool IsZero() const {
    return Integer.find_first_not_of('0') == Integer.npos &&
           Fraction.find_first_not_of('0') == Fraction.npos;
  }
};

// Exact is a magnitude's exact decimal text ("12.5", "0.0001", "7").
TRoundedDigits RoundDigits(std::string_view Exact, int Decimals) {
  const size_t Point = std::min(Exact.find('.'), Exact.size());
  std::string_view Text = Exact;
  std::string Integer(Text.substr(0, Point));
  std::string Fraction(Point < Text.size() ? Text.substr(Point + 1) : std::string_view());
  if (Fraction.size() <= static_cast<size_t>(Decimals))
    Fraction.resize(static_cast<size_t>(Decimals) + 1, '0');
  const bool RoundUp = Fraction[static_cast<size_t>(Decimals)] >= '5';
  Fraction.resize(static_cast<size_t>(Decimals));
  std::string All = Integer + Fraction;
  if (RoundUp) {
    size_t I = All.size();
    while (I > 0 && All[I - 1] == '9') All[--I] = '0';
    if (I == 0) {
      All.insert(All.begin(), '1');
    } else {
      ++All[I - 1];
    }
  }
  TRoundedDigits Digits;
  Digits.Fraction = All.substr(All.size() - static_cast<size_t>(Decimals));
  Digits.Integer = All.substr(0, All.size() - static_cast<size_t>(Decimals));
  const size_t First = Digits.Integer.find_first_not_of('0');
  Digits.Integer.erase(0, First == Digits.Integer.npos ? Digits.Integer.size() : First);
  return Digits;
}

std::string WriteSection(std::string_view Section, const TRoundedDigits& Digits,
                         const TSectionShape& Shape, const TFormatSettings& Settings) {
  const int IntegerDigits = static_cast<int>(Digits.Integer.size());
  int Decimals = Shape.MaxDecimals;
  while (Decimals > Shape.MinDecimals && Digits.Fraction[static_cast<size_t>(Decimals - 1)] == '0')
    --Decimals;
  // Integer positions count down to 1 (the digit before the point); the first placeholder
  // stands for every position above the placeholders too.
  int Position = std::max(IntegerDigits, Shape.IntegerPlaceholders);
  int Placeholder = 0;
  int FractionIndex = 0;
  bool AfterPoint = false;
  char Quote = 0;
  std::string Out;
  const auto PutIntegerPosition = [&](int At) {
    const bool Significant = At <= IntegerDigits;
    if (Significant || At <= Shape.MinIntegerDigits) {
      Out += Significant ? Digits.Integer[static_cast<size_t>(IntegerDigits - At)] : '0';
      if (Shape.Grouping && At > 1 && (At - 1) % 3 == 0) Out += Settings.ThousandSeparator;
    }
  };
  for (const char C : Section) {
    if (Quote) {
      if (C == Quote) {
        Quote = 0;
      } else {
        Out += C;
      }
      continue;
    }
    if (C == '\'' || C == '"') {
      Quote = C;
    } else if (C == '0' || C == '#') {
      if (AfterPoint) {
        if (FractionIndex < Decimals) Out += Digits.Fraction[static_cast<size_t>(FractionIndex)];
        ++FractionIndex;
        continue;
      }
      ++Placeholder;
      const int Last = Shape.IntegerPlaceholders - Placeholder + 1;
      for (; Position >= Last; --Position) PutIntegerPosition(Position);
    } else if (C == '.') {
      if (AfterPoint) continue;
      // Integer digits not written yet (a format with no placeholders before the point).
      for (; Position >= 1; --Position) PutIntegerPosition(Position);
      AfterPoint = true;
      if (Decimals > 0) Out += Settings.DecimalSeparator;
    } else if (C == ',') {
      // Grouping is by position, not where the commas stand.
    } else {
      Out += C;
    }
  }
  return Out;
}

// Every double's exact decimal expansion ends within 1074 fraction digits, so this text holds
// the value exactly and the rounding is exact.
std::string ExactText(double Magnitude) {
  char Buffer[1500];
  const auto Result =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Magnitude, std::chars_format::fixed, 1100);
  return std::string(Buffer, Result.ptr);
}

std::string FormatExact(std::string_view Format, bool Negative, const std::string& Exact,
                        const TFormatSettings& Settings) {
  const std::vector<std::string_view> Sections = SplitSections(Format);
  const auto SectionOr = [&](size_t Index) {
    return Index < Sections.size() && !Sections[Index].empty() ? Sections[Index] : Sections[0];
  };
  const std::string_view Chosen = Negative ? SectionOr(1) : Sections[0];
  TSectionShape Shape = ShapeOf(Chosen);
  TRoundedDigits Digits = RoundDigits(Exact, Shape.MaxDecimals);
  if (Digits.IsZero()) {
    const std::string_view Zero = SectionOr(2);
    Shape = ShapeOf(Zero);
    return WriteSection(Zero, RoundDigits("0", Shape.MaxDecimals), Shape, Settings);
  }
  const bool Signed = Negative && (Sections.size() < 2 || Sections[1].empty());
  return (Signed ? "-" : "") + WriteSection(Chosen, Digits, Shape, Settings);
}

}  // namespace

std::string FormatFloat(std::string_view Format, double Value, const TFormatSettings& Settings) {
  if (Format.empty() || !std::isfinite(Value) || std::fabs(Value) >= 1e18)
    return FloatToStr(Value, Settings.DecimalSeparator);
  return FormatExact(Format, std::signbit(Value) && Value != 0, ExactText(std::fabs(Value)),
                     Settings);
}

std::string FormatCurr(std::string_view Format, TCurrency Value, const TFormatSettings& Settings) {
  // The magnitude's digits with the point four places from the end (as unsigned, so the
  // smallest value has one too).
  const uint64_t Magnitude = Value < 0 ? 0 - static_cast<uint64_t>(Value) : uint64_t(Value);
  std::string Digits = std::to_string(Magnitude);
  if (Digits.size() <= CURRENCY_DECIMALS)
    Digits.insert(0, CURRENCY_DECIMALS + 1 - Digits.size(), '0');
  Digits.insert(Digits.size() - CURRENCY_DECIMALS, ".");
  if (Format.empty()) Format = "0.####";
  return FormatExact(Format, Value < 0, Digits, Settings);
}

}  // namespace zplat
