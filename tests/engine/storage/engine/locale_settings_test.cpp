/*
 * Checks how locale records are made, copied to and from the process-wide format settings, and
 * swapped for the length of a scope. Locale 0 yields one fixed record, while other identifiers go
 * through DefaultLocaleSettings and are compared with literal single-byte texts. The later tests
 * write the global settings through the engine or a guard, then look at both the global and the
 * engine's locale section. That global is shared by the whole process, so the fixture has to
 * restore it after each test.
 */
#include "engine/storage/locales/locale_settings.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/locale_settings_guard.h"
#include "tests/platform/win/locale_ids.h"

namespace zeltim {
namespace {

using zplat::test::ENGLISH;
using zplat::test::TURKISH;

// Puts the process-wide settings back whatever a test did to them.
class LocaleSettingsTest : public ::testing::Test {
 protected:
  // GoogleTest calls this after the body even when an assertion there has failed, so a changed
  // separator can't leak into the next test.
  void TearDown() override { zplat::FormatSettings() = Saved; }
  // A copy, taken when the fixture is constructed. GoogleTest builds a new fixture for each test,
  // so this holds the values from before the body ran.
  zplat::TFormatSettings Saved = zplat::FormatSettings();
  TDataEngine Engine;
};

TEST_F(LocaleSettingsTest, AnsiStandardIsFixedWhateverTheProcessUses) {
  // Give the process a decimal comma and a day-first date. The '.' and "yyyy-mm-dd" expected below
  // would fail if locale 0 picked up either.
  zplat::FormatSettings().DecimalSeparator = ',';
  zplat::FormatSettings().ShortDateFormat = "dd.MM.yyyy";
  TLocaleSettings settings;
  Engine.GetDefaultLocaleSettings(0, settings);
  EXPECT_EQ(settings.CurrencyString, "");
  EXPECT_EQ(settings.CurrencyFormat, 0);
  EXPECT_EQ(settings.NegCurrFormat, 0);
  EXPECT_EQ(settings.ThousandSeparator, ',');
  EXPECT_EQ(settings.DecimalSeparator, '.');
  EXPECT_EQ(settings.CurrencyDecimals, 2);
  EXPECT_EQ(settings.DateSeparator, '-');
  EXPECT_EQ(settings.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(settings.LongDateFormat, "dddd, mmmm dd, yyyy");
  EXPECT_EQ(settings.TimeSeparator, ':');
  EXPECT_EQ(settings.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(settings.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(settings.TimeAMString, "AM");
  // Month arrays start with January at 0, so 11 is December. Day arrays start with Sunday, so 6 is
  // Saturday.
  EXPECT_EQ(settings.ShortMonthNames[11], "Dec");
  EXPECT_EQ(settings.LongMonthNames[0], "January");
  EXPECT_EQ(settings.ShortDayNames[0], "Sun");
  EXPECT_EQ(settings.LongDayNames[6], "Saturday");
}

TEST_F(LocaleSettingsTest, TurkishDefaults) {
  const TLocaleSettings s = DefaultLocaleSettings(TURKISH);
  EXPECT_EQ(s.CurrencyString, "?");  // the lira sign is not in Windows-1254
  EXPECT_EQ(s.CurrencyFormat, 0);
  EXPECT_EQ(s.NegCurrFormat, 1);
  EXPECT_EQ(s.CurrencyDecimals, 2);
  EXPECT_EQ(s.ThousandSeparator, '.');
  EXPECT_EQ(s.DecimalSeparator, ',');
  EXPECT_EQ(s.DateSeparator, '.');
  EXPECT_EQ(s.ShortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(s.LongDateFormat, "d MMMM yyyy dddd");
  EXPECT_EQ(s.TimeSeparator, ':');
  // 24-hour clock with leading zeros: no suffix, "hh".
  EXPECT_EQ(s.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(s.LongTimeFormat, "hh:mm:ss");
  // Texts are Windows-1254 bytes, one per letter, not UTF-8.
  EXPECT_EQ(s.TimeAMString, "\xD6\xD6");
  EXPECT_EQ(s.TimePMString, "\xD6S");
  EXPECT_EQ(s.LongMonthNames[0], "Ocak");
  EXPECT_EQ(s.LongMonthNames[1], "\xDEubat");
  EXPECT_EQ(s.ShortMonthNames[7], "A\xF0u");
  EXPECT_EQ(s.LongDayNames[0], "Pazar");  // Sunday first
  EXPECT_EQ(s.LongDayNames[1], "Pazartesi");
  // The literal is split because a hex escape swallows all hex digits after it: the 'a' following
  // C7 or FE would become part of the escape.
  EXPECT_EQ(s.LongDayNames[3],
            "\xC7"
            "ar\xFE"
            "amba");
  EXPECT_EQ(s.ShortDayNames[6], "Cmt");
}

TEST_F(LocaleSettingsTest, EnglishDefaults) {
  const TLocaleSettings s = DefaultLocaleSettings(ENGLISH);
  EXPECT_EQ(s.CurrencyString, "$");
  EXPECT_EQ(s.CurrencyFormat, 0);
  EXPECT_EQ(s.NegCurrFormat, 1);
  EXPECT_EQ(s.CurrencyDecimals, 2);
  EXPECT_EQ(s.ThousandSeparator, ',');
  EXPECT_EQ(s.DecimalSeparator, '.');
  EXPECT_EQ(s.DateSeparator, '/');
  EXPECT_EQ(s.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(s.LongDateFormat, "dddd, MMMM d, yyyy");
  // 12-hour clock without leading zeros.
  EXPECT_EQ(s.ShortTimeFormat, "h:mm AMPM");
  EXPECT_EQ(s.LongTimeFormat, "h:mm:ss AMPM");
  EXPECT_EQ(s.TimeAMString, "AM");
  EXPECT_EQ(s.TimePMString, "PM");
  // A default-constructed record already carries month and day names, and English must give the
  // same ones.
  EXPECT_EQ(s.LongMonthNames, TLocaleSettings().LongMonthNames);
  EXPECT_EQ(s.ShortDayNames, TLocaleSettings().ShortDayNames);
  EXPECT_EQ(DefaultLocaleSettings(ENGLISH), s);  // the same on every call
}

TEST_F(LocaleSettingsTest, LocaleNotOfferedGetsEveryFallback) {
  // The fallbacks differ from the English values above: no currency decimals, and "dd" instead of
  // "d" in the long date.
  const TLocaleSettings s = DefaultLocaleSettings(0x0404);
  EXPECT_EQ(s.CurrencyString, "$");
  EXPECT_EQ(s.CurrencyDecimals, 0);
  EXPECT_EQ(s.DateSeparator, '/');
  EXPECT_EQ(s.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(s.LongDateFormat, "dddd, MMMM dd, yyyy");
  EXPECT_EQ(s.ShortTimeFormat, "h:mm AMPM");
  EXPECT_EQ(s.LongTimeFormat, "h:mm:ss AMPM");
  EXPECT_EQ(s.LongDayNames, TLocaleSettings().LongDayNames);
}

TEST_F(LocaleSettingsTest, GetAndSetCopyTheProcessSettings) {
  zplat::FormatSettings().ListSeparator = ';';
  TLocaleSettings settings = DefaultLocaleSettings(TURKISH);
  // 0x104 is 260; keeping the low eight bits leaves 4.
  settings.CurrencyDecimals = 0x104;  // held as an 8-bit value
  Engine.SetLocaleSettings(settings);
  EXPECT_EQ(zplat::FormatSettings().CurrencyDecimals, 4);
  EXPECT_EQ(zplat::FormatSettings().ShortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(zplat::FormatSettings().ListSeparator, ';');  // not part of the record
  TLocaleSettings read;
  Engine.GetLocaleSettings(read);
  // Reading returns the narrowed number, so the expected record is brought to 4 before whole
  // records are compared.
  settings.CurrencyDecimals = 4;
  EXPECT_EQ(read, settings);
}

// Whether another thread can take the locale section now.
bool SectionFreeElsewhere(TDataEngine& Engine) {
  // The probe needs a thread of its own, because the owner may take the section again and would
  // succeed here. It uses try_lock since a blocking lock would hang: the caller waits in get()
  // while its guard holds the section.
  return std::async(std::launch::async,
                    [&] {
                      const bool taken = Engine.LocaleSection().try_lock();
                      if (taken) Engine.LocaleSection().unlock();
                      return taken;
                    })
      .get();
}

TEST_F(LocaleSettingsTest, GuardSwapsUnderTheSectionAndRestores) {
  const zplat::TFormatSettings before = zplat::FormatSettings();
  {
    TLocaleSettingsGuard guard(Engine, TURKISH);
    EXPECT_EQ(zplat::FormatSettings().DecimalSeparator, ',');
    EXPECT_EQ(zplat::FormatSettings().ShortDateFormat, "dd.MM.yyyy");
    EXPECT_FALSE(SectionFreeElsewhere(Engine));
    {
      TLocaleSettingsGuard inner(Engine, 0);  // the section may be taken again on one thread
      EXPECT_EQ(zplat::FormatSettings().ShortDateFormat, "yyyy-mm-dd");
    }
    // The inner guard brings back what was current when it was made, the Turkish settings, not the
    // process's original ones.
    EXPECT_EQ(zplat::FormatSettings().ShortDateFormat, "dd.MM.yyyy");
  }
  EXPECT_EQ(zplat::FormatSettings().ShortDateFormat, before.ShortDateFormat);
  EXPECT_EQ(zplat::FormatSettings().DecimalSeparator, before.DecimalSeparator);
  EXPECT_TRUE(SectionFreeElsewhere(Engine));

  // A conversion that fails still puts the settings back and leaves the section.
  EXPECT_THROW(
      {
        TLocaleSettingsGuard guard(Engine, TURKISH);
        throw std::runtime_error("conversion failed");
      },
      std::runtime_error);
  // The guard's destructor has run during unwinding, before the exception was caught.
  EXPECT_EQ(zplat::FormatSettings().ShortDateFormat, before.ShortDateFormat);
  EXPECT_TRUE(SectionFreeElsewhere(Engine));
}

}  // namespace
}  // namespace zeltim
