#include "platform/win/locale_info.h"

#include <gtest/gtest.h>

#include "platform/win/locale_table.h"
#include "tests/platform/win/locale_ids.h"

namespace zplat {
namespace {

using namespace test;

struct InfoCase {
  int32_t Locale;
  uint32_t LCType;
  const char* Expected;
};

// Values as Windows gives them: its picture letters, numbers as texts, the locale's code page.
TEST(LocaleInfo, ValuesInWindowsForm) {
  const InfoCase cases[] = {
      {TURKISH, LOCALE_SSHORTDATE, "dd.MM.yyyy"},
      {TURKISH, LOCALE_SLONGDATE, "d MMMM yyyy dddd"},
      {TURKISH, LOCALE_SDATE, "."},
      {TURKISH, LOCALE_STIME, ":"},
      {TURKISH, LOCALE_ITIME, "1"},
      {TURKISH, LOCALE_ITLZERO, "1"},
      {TURKISH, LOCALE_SDECIMAL, ","},
      {TURKISH, LOCALE_STHOUSAND, "."},
      {TURKISH, LOCALE_SCURRENCY, "?"},  // the lira sign is not in Windows-1254
      {TURKISH, LOCALE_ICURRENCY, "0"},
      {TURKISH, LOCALE_INEGCURR, "1"},
      {TURKISH, LOCALE_ICURRDIGITS, "2"},
      {TURKISH, LOCALE_S1159, "\xD6\xD6"},
      {TURKISH, LOCALE_S2359, "\xD6S"},
      {TURKISH, LOCALE_SMONTHNAME1 + 1, "\xDEubat"},
      {TURKISH, LOCALE_SABBREVMONTHNAME1 + 7, "A\xF0u"},
      {TURKISH, LOCALE_SDAYNAME1, "Pazartesi"},
      {TURKISH, LOCALE_SDAYNAME1 + 6, "Pazar"},
      {TURKISH, LOCALE_SABBREVDAYNAME1 + 2,
       "\xC7"
       "ar"},
      {ENGLISH, LOCALE_SSHORTDATE, "M/d/yyyy"},
      {ENGLISH, LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"},
      {ENGLISH, LOCALE_SDATE, "/"},
      {ENGLISH, LOCALE_ITIME, "0"},
      {ENGLISH, LOCALE_ITLZERO, "0"},
      {ENGLISH, LOCALE_SCURRENCY, "$"},
      {ENGLISH, LOCALE_INEGCURR, "1"},
      {ENGLISH, LOCALE_S1159, "AM"},
      // Currency after the amount, separated by a blank; the euro sign in Windows-1252.
      {0x0407, LOCALE_ICURRENCY, "3"},
      {0x0407, LOCALE_INEGCURR, "8"},
      {0x0407, LOCALE_SCURRENCY, "\x80"},
      {0x0407, LOCALE_SLONGDATE, "dddd, d. MMMM yyyy"},
      // A narrow no-break space that Windows-1252 lacks stays a blank.
      {0x040C, LOCALE_STHOUSAND, "\xA0"},
      {0x040B, LOCALE_STIME, "."},
      {0x040B, LOCALE_ITLZERO, "0"},
      {0x0C0C, LOCALE_STIME, "h"},  // "HH 'h' mm": the blank before the letter is passed over
      // Quoted literal text is kept; the era and bidirectional marks are dropped.
      {0x0C0A, LOCALE_SLONGDATE, "dddd, d 'de' MMMM 'de' yyyy"},
      {0x0401, LOCALE_SSHORTDATE, "d/M/yyyy"},
      {0x0401, LOCALE_INEGCURR, "8"},
      {0x040E, LOCALE_SSHORTDATE, "yyyy. MM. dd."},
      {0x040E, LOCALE_SDATE, "."},
  };
  for (const InfoCase& c : cases) {
    EXPECT_EQ(GetLocaleInfoText(c.Locale, c.LCType), c.Expected)
        << std::hex << c.Locale << " " << c.LCType;
  }
}

// A value left empty falls back to an English default in the engine; every offered locale has
// ICU data for all of them, so none may be missing.
TEST(LocaleInfo, EveryOfferedLocaleHasEveryValue) {
  const uint32_t kinds[] = {
      LOCALE_SDECIMAL, LOCALE_STHOUSAND, LOCALE_SCURRENCY, LOCALE_ICURRDIGITS, LOCALE_ICURRENCY,
      LOCALE_INEGCURR, LOCALE_SDATE,     LOCALE_STIME,     LOCALE_SSHORTDATE,  LOCALE_SLONGDATE,
      LOCALE_ITIME,    LOCALE_ITLZERO,   LOCALE_S1159,     LOCALE_S2359};
  for (const TWindowsLocale& locale : WindowsLocales()) {
    for (uint32_t kind : kinds) {
      EXPECT_NE(GetLocaleInfoText(locale.LocaleID, kind), "") << locale.ICULocale << " " << kind;
    }
    for (uint32_t i = 0; i < 12; ++i) {
      EXPECT_NE(GetLocaleInfoText(locale.LocaleID, LOCALE_SMONTHNAME1 + i), "");
      EXPECT_NE(GetLocaleInfoText(locale.LocaleID, LOCALE_SABBREVMONTHNAME1 + i), "");
    }
    for (uint32_t i = 0; i < 7; ++i) {
      EXPECT_NE(GetLocaleInfoText(locale.LocaleID, LOCALE_SDAYNAME1 + i), "");
      EXPECT_NE(GetLocaleInfoText(locale.LocaleID, LOCALE_SABBREVDAYNAME1 + i), "");
    }
  }
}

TEST(LocaleInfo, NothingForLocalesNotOffered) {
  EXPECT_EQ(GetLocaleInfoText(0, LOCALE_SDECIMAL), "");
  EXPECT_EQ(GetLocaleInfoText(0x0404, LOCALE_SDECIMAL), "");  // not in the engine's table
  EXPECT_EQ(GetLocaleInfoText(TURKISH, 0x1000), "");
}

}  // namespace
}  // namespace zplat
