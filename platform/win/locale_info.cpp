#include "platform/win/locale_info.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>

#include <array>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/win/code_page_table.h"
#include "platform/win/locale_table.h"

namespace zplat {
namespace {

constexpr uint32_t LAST_LCTYPE = LOCALE_SABBREVMONTHNAME1 + 11;
// One slot per kind, indexed by its Windows number; kinds not served stay empty.
using TLocaleValues = std::array<std::string, LAST_LCTYPE + 1>;

constexpr char16_t CURRENCY_SIGN = u'\u00A4';
constexpr char16_t NO_BREAK_SPACE = u'\u00A0';

bool IsSpace(UChar32 C) { return C == u' ' || u_charType(C) == U_SPACE_SEPARATOR; }

bool IsPatternLetter(char16_t C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z'); }

std::string ToCodePage(const icu::UnicodeString& Text, const TCodePageTable& CodePage) {
  std::string result;
  for (int32_t i = 0; i < Text.length();) {
    const UChar32 c = Text.char32At(i);
    i += U16_LENGTH(c);
    int byte = c <= 0xFFFF ? CodePage.FromUnicode(static_cast<char16_t>(c)) : -1;
    if (byte < 0 && IsSpace(c)) {
      byte = CodePage.FromUnicode(NO_BREAK_SPACE);
      if (byte < 0) byte = ' ';
    }
    result += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return result;
}

// Bidirectional marks and other format characters order the text on screen; a picture or a
// layout has no use for them.
icu::UnicodeString WithoutFormatChars(const icu::UnicodeString& Pattern) {
  icu::UnicodeString result;
  for (int32_t i = 0; i < Pattern.length(); ++i) {
    if (u_charType(Pattern[i]) != U_FORMAT_CHAR) result += Pattern[i];
  }
  return result;
}

// Length of the run of Pattern[Start] from Start.
int32_t RunLength(const icu::UnicodeString& Pattern, int32_t Start) {
  int32_t end = Start;
  while (end < Pattern.length() && Pattern[end] == Pattern[Start]) ++end;
  return end - Start;
}

// Index just past the quoted section that opens at Start (ICU and Windows both quote with
// apostrophes, and two of them stand for one).
int32_t SkipQuoted(const icu::UnicodeString& Pattern, int32_t Start) {
  int32_t i = Start + 1;
  while (i < Pattern.length() && Pattern[i] != u'\'') ++i;
  return i < Pattern.length() ? i + 1 : i;
}

// The Windows picture of an ICU date pattern. Day, weekday, month and year fields map to the
// Windows letters; fields Windows pictures do not have (the era, say) are dropped together with
// the blank they leave, and quoted and other literal text stays.
icu::UnicodeString WindowsDatePicture(const icu::UnicodeString& IcuPattern) {
  const icu::UnicodeString pattern = WithoutFormatChars(IcuPattern);
  icu::UnicodeString result;
  bool lastWasBlank = true;  // no blank at the start
  for (int32_t i = 0; i < pattern.length();) {
    const char16_t c = pattern[i];
    if (c == u'\'') {
      const int32_t end = SkipQuoted(pattern, i);
      result.append(pattern, i, end - i);
      lastWasBlank = false;
      i = end;
      continue;
    }
    if (!IsPatternLetter(c)) {
      if (IsSpace(c)) {
        if (!lastWasBlank) result += u' ';
        lastWasBlank = true;
      } else {
        result += c;
        lastWasBlank = false;
      }
      ++i;
      continue;
    }
    const int32_t count = RunLength(pattern, i);
    i += count;
    const char* field = nullptr;
    switch (c) {
      case u'd':
        field = count >= 2 ? "dd" : "d";
        break;
      case u'E':
      case u'c':
      case u'e':
        field = count >= 4 ? "dddd" : "ddd";
        break;
      case u'M':
      case u'L':
        field = count >= 4 ? "MMMM" : (count == 3 ? "MMM" : (count == 2 ? "MM" : "M"));
        break;
      case u'y':
      case u'Y':
      case u'u':
        field = count == 2 ? "yy" : "yyyy";
        break;
      default:
        break;
    }
    if (field != nullptr) {
      result += icu::UnicodeString(field, -1, US_INV);
      lastWasBlank = false;
    }
  }
  if (lastWasBlank && result.length() > 0 && result[result.length() - 1] == u' ') {
    result.truncate(result.length() - 1);
  }
  return result;
}

// Index of the first field, outside quotes, whose letter is in Letters; -1 when none.
int32_t FindField(const icu::UnicodeString& Pattern, std::u16string_view Letters) {
  for (int32_t i = 0; i < Pattern.length();) {
    if (Pattern[i] == u'\'') {
      i = SkipQuoted(Pattern, i);
    } else if (Letters.find(Pattern[i]) != std::u16string_view::npos) {
      return i;
    } else {
      ++i;
    }
  }
  return -1;
}

// The separator between the first field whose letter is in Letters and the field after it: the
// first literal character in between that is not a blank, else the blank; empty when the
// fields touch.
icu::UnicodeString SeparatorAfter(const icu::UnicodeString& Pattern, std::u16string_view Letters) {
  const int32_t field = FindField(Pattern, Letters);
  if (field < 0) return {};
  icu::UnicodeString blank;
  bool quoted = false;
  for (int32_t i = field + RunLength(Pattern, field); i < Pattern.length(); ++i) {
    const char16_t c = Pattern[i];
    if (c == u'\'') {
      if (i + 1 < Pattern.length() && Pattern[i + 1] == u'\'') return icu::UnicodeString(c);
      quoted = !quoted;
    } else if (!quoted && IsPatternLetter(c)) {
      break;
    } else if (!IsSpace(c)) {
      return icu::UnicodeString(c);
    } else if (blank.isEmpty()) {
      blank = c;
    }
  }
  return blank;
}

constexpr std::u16string_view DATE_LETTERS = u"dEcLMyYu";
constexpr std::u16string_view HOUR_LETTERS = u"hHkK";

// The layout of one currency subpattern in the symbols the Windows numbering is written in:
// "$" the currency sign, "n" the number, "-" the minus sign, brackets and blanks. Anything else
// makes the layout one Windows cannot number ("?").
std::string CurrencyLayout(const icu::UnicodeString& SubPattern) {
  std::string layout;
  for (int32_t i = 0; i < SubPattern.length();) {
    const char16_t c = SubPattern[i];
    if (u_charType(c) == U_FORMAT_CHAR) {
      ++i;
    } else if (c == CURRENCY_SIGN) {
      layout += '$';
      i += RunLength(SubPattern, i);
    } else if (c == u'#' || c == u',' || c == u'.' || c == u'@' || (c >= u'0' && c <= u'9')) {
      if (layout.empty() || layout.back() != 'n') layout += 'n';
      ++i;
    } else if (c == u'-' || c == u'(' || c == u')') {
      layout += static_cast<char>(c);
      ++i;
    } else if (IsSpace(c)) {
      layout += ' ';
      ++i;
    } else {
      return "?";
    }
  }
  return layout;
}

// Position of Layout in Table as a decimal text; empty when Windows has no number for it.
template <size_t N>
std::string LayoutNumber(const std::string& Layout, const std::array<std::string_view, N>& Table) {
  for (size_t i = 0; i < N; ++i) {
    if (Table[i] == Layout) return std::to_string(i);
  }
  return {};
}

constexpr std::array<std::string_view, 4> CURRENCY_LAYOUTS{"$n", "n$", "$ n", "n $"};
constexpr std::array<std::string_view, 16> NEGATIVE_CURRENCY_LAYOUTS{
    "($n)", "-$n",  "$-n",  "$n-",  "(n$)", "-n$",  "n-$",   "n$-",
    "-n $", "-$ n", "n $-", "$ n-", "$ -n", "n- $", "($ n)", "(n $)"};

void ReadNumberValues(const TWindowsLocale& Locale, const TCodePageTable& CodePage,
                      TLocaleValues& Values) {
  // Windows formats numbers with Latin digits whatever the locale's native digits are.
  icu::Locale locale(Locale.ICULocale);
  UErrorCode status = U_ZERO_ERROR;
  locale.setKeywordValue("numbers", "latn", status);
  status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(locale, status);
  if (U_SUCCESS(status)) {
    using S = icu::DecimalFormatSymbols;
    Values[LOCALE_SDECIMAL] = ToCodePage(symbols.getSymbol(S::kDecimalSeparatorSymbol), CodePage);
    Values[LOCALE_STHOUSAND] = ToCodePage(symbols.getSymbol(S::kGroupingSeparatorSymbol), CodePage);
    Values[LOCALE_SCURRENCY] = ToCodePage(symbols.getSymbol(S::kCurrencySymbol), CodePage);
  }
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> currency(
      icu::NumberFormat::createCurrencyInstance(locale, status));
  const auto* decimal = dynamic_cast<const icu::DecimalFormat*>(currency.get());
  if (U_FAILURE(status) || decimal == nullptr) return;
  Values[LOCALE_ICURRDIGITS] = std::to_string(decimal->getMaximumFractionDigits());
  icu::UnicodeString pattern;
  decimal->toPattern(pattern);
  // Without a negative subpattern the minus sign goes before the positive one.
  const int32_t semicolon = pattern.indexOf(u';');
  const icu::UnicodeString positive = semicolon < 0 ? pattern : pattern.tempSubString(0, semicolon);
  const icu::UnicodeString negative =
      semicolon < 0 ? icu::UnicodeString(u'-') + pattern : pattern.tempSubString(semicolon + 1);
  Values[LOCALE_ICURRENCY] = LayoutNumber(CurrencyLayout(positive), CURRENCY_LAYOUTS);
  Values[LOCALE_INEGCURR] = LayoutNumber(CurrencyLayout(negative), NEGATIVE_CURRENCY_LAYOUTS);
}

void ReadDateValues(const TWindowsLocale& Locale, const TCodePageTable& CodePage,
                    TLocaleValues& Values) {
  const icu::Locale locale(Locale.ICULocale);
  UErrorCode status = U_ZERO_ERROR;
  // The numeric year-month-day form: four-digit years, as Windows' short dates have.
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_SUCCESS(status)) {
    const icu::UnicodeString shortDate = generator->getBestPattern(u"yMd", status);
    if (U_SUCCESS(status)) {
      Values[LOCALE_SSHORTDATE] = ToCodePage(WindowsDatePicture(shortDate), CodePage);
      Values[LOCALE_SDATE] =
          ToCodePage(SeparatorAfter(WithoutFormatChars(shortDate), DATE_LETTERS), CodePage);
    }
  }
  icu::UnicodeString pattern;
  std::unique_ptr<icu::DateFormat> longDate(
      icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(longDate.get())) {
    Values[LOCALE_SLONGDATE] = ToCodePage(WindowsDatePicture(simple->toPattern(pattern)), CodePage);
  }
  std::unique_ptr<icu::DateFormat> time(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(time.get())) {
    const icu::UnicodeString timePattern = WithoutFormatChars(simple->toPattern(pattern));
    Values[LOCALE_STIME] = ToCodePage(SeparatorAfter(timePattern, HOUR_LETTERS), CodePage);
    const int32_t hour = FindField(timePattern, HOUR_LETTERS);
    if (hour >= 0) {
      const char16_t letter = timePattern[hour];
      Values[LOCALE_ITIME] = letter == u'H' || letter == u'k' ? "1" : "0";
      Values[LOCALE_ITLZERO] = RunLength(timePattern, hour) >= 2 ? "1" : "0";
    }
  }

  status = U_ZERO_ERROR;
  const icu::DateFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return;
  using D = icu::DateFormatSymbols;
  int32_t count = 0;
  const icu::UnicodeString* amPm = symbols.getAmPmStrings(count);
  if (count >= 2) {
    Values[LOCALE_S1159] = ToCodePage(amPm[0], CodePage);
    Values[LOCALE_S2359] = ToCodePage(amPm[1], CodePage);
  }
  // Windows gives the names as they stand alone (the nominative where the language has cases).
  const icu::UnicodeString* months = symbols.getMonths(count, D::STANDALONE, D::WIDE);
  for (int32_t m = 0; m < 12 && m < count; ++m) {
    Values[LOCALE_SMONTHNAME1 + m] = ToCodePage(months[m], CodePage);
  }
  months = symbols.getMonths(count, D::STANDALONE, D::ABBREVIATED);
  for (int32_t m = 0; m < 12 && m < count; ++m) {
    Values[LOCALE_SABBREVMONTHNAME1 + m] = ToCodePage(months[m], CodePage);
  }
  // ICU numbers the weekdays from Sunday (1); Windows from Monday (1) to Sunday (7).
  const icu::UnicodeString* days = symbols.getWeekdays(count, D::STANDALONE, D::WIDE);
  for (int32_t d = 1; d <= 7 && count == 8; ++d) {
    Values[LOCALE_SDAYNAME1 + d - 1] = ToCodePage(days[d % 7 + 1], CodePage);
  }
  days = symbols.getWeekdays(count, D::STANDALONE, D::ABBREVIATED);
  for (int32_t d = 1; d <= 7 && count == 8; ++d) {
    Values[LOCALE_SABBREVDAYNAME1 + d - 1] = ToCodePage(days[d % 7 + 1], CodePage);
  }
}

const TLocaleValues* ValuesOf(int32_t LocaleID) {
  const TWindowsLocale* locale = FindWindowsLocale(LocaleID);
  if (locale == nullptr) return nullptr;
  const TCodePageTable* codePage = CodePageTable(locale->AnsiCodePage);
  if (codePage == nullptr) return nullptr;
  // Read once per locale and never freed, so callers may keep what they were handed.
  static std::mutex section;
  static std::vector<std::unique_ptr<TLocaleValues>> cache(WindowsLocaleCount());
  std::lock_guard guard(section);
  std::unique_ptr<TLocaleValues>& values = cache[WindowsLocaleIndex(*locale)];
  if (!values) {
    auto read = std::make_unique<TLocaleValues>();
    ReadNumberValues(*locale, *codePage, *read);
    ReadDateValues(*locale, *codePage, *read);
    values = std::move(read);
  }
  return values.get();
}

}  // namespace

std::string GetLocaleInfoText(int32_t LocaleID, uint32_t LCType) {
  if (LCType > LAST_LCTYPE) return {};
  const TLocaleValues* values = ValuesOf(LocaleID);
  return values == nullptr ? std::string() : (*values)[LCType];
}

}  // namespace zplat
