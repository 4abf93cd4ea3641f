#include "platform/ui/language/user_locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <algorithm>

#include "platform/rtl/format_settings.h"
#include "platform/win/code_page.h"

namespace zplat {
namespace {

// Qt's translation in use; owned by the application object, so it goes with it.
QPointer<QTranslator>& InstalledTranslator() {
  static QPointer<QTranslator> Translator;
  return Translator;
}

void InstallQtTranslation(const QLocale& Locale) {
  QPointer<QTranslator>& Installed = InstalledTranslator();
  if (!Installed.isNull()) {
    QCoreApplication::removeTranslator(Installed);
    delete Installed.data();
  }
  auto* Translator = new QTranslator(QCoreApplication::instance());
  if (Translator->load(Locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(Translator);
    Installed = Translator;
  } else {
    delete Translator;
  }
}

// The time part of the process's format settings; texts in the engine's code page, as the
// settings hold them.
void ApplyTimeSettings(const QLocale& Locale) {
  TFormatSettings& Settings = FormatSettings();
  Settings.LongTimeFormat = PlatformTimeFormat(Locale.timeFormat(QLocale::LongFormat));
  Settings.ShortTimeFormat = PlatformTimeFormat(Locale.timeFormat(QLocale::ShortFormat));
  Settings.TimeAMString = Utf8ToAnsi(Locale.amText().toStdString());
  Settings.TimePMString = Utf8ToAnsi(Locale.pmText().toStdString());
  // The separator is the first mark between the pattern's letters.
  for (const QChar C : Locale.timeFormat(QLocale::ShortFormat)) {
    if (C.isLetter() || C.isSpace() || C == QLatin1Char('\'')) continue;
    if (C.unicode() < 0x80) Settings.TimeSeparator = char(C.unicode());
    break;
  }
}

// One character of the locale's in the engine's code page, or none when it takes more.
char CodePageChar(const QString& Text) {
  const std::string Converted = Utf8ToAnsi(Text.toStdString());
  return Converted.size() == 1 ? Converted[0] : '\0';
}

// The number separators: numbers are shown and read with the locale's decimal separator
// (12,5 under Turkish). The engine's own texts and SQL keep "." by their own rules.
void ApplyNumberSettings(const QLocale& Locale) {
  TFormatSettings& Settings = FormatSettings();
  const char Decimal = CodePageChar(Locale.decimalPoint());
  Settings.DecimalSeparator = Decimal != '\0' ? Decimal : '.';
  // The group separator may not be the decimal one, or a grouped number would read wrong.
  const char Group = CodePageChar(Locale.groupSeparator());
  Settings.ThousandSeparator = Group != '\0' && Group != Settings.DecimalSeparator
                                   ? Group
                                   : (Settings.DecimalSeparator == ',' ? '.' : ',');
}

}  // namespace

void ApplyUserLocale(const QLocale& Locale) {
  QLocale::setDefault(Locale);
  InstallQtTranslation(Locale);
  ApplyTimeSettings(Locale);
  ApplyNumberSettings(Locale);
}

std::string PlatformTimeFormat(const QString& QtPattern) {
  std::string Format;
  const QString& P = QtPattern;
  for (qsizetype I = 0; I < P.size();) {
    const QChar C = P[I];
    qsizetype Run = 1;
    while (I + Run < P.size() && P[I + Run] == C) ++Run;
    if (C == QLatin1Char('\'')) {
      // Quoted text is copied with its quotes; the platform reads them the same way.
      const qsizetype Close = P.indexOf(QLatin1Char('\''), I + 1);
      const qsizetype End = Close < 0 ? P.size() : Close + 1;
      Format += P.mid(I, End - I).toStdString();
      I = End;
      continue;
    }
    switch (C.toLatin1()) {
      case 'H':
      case 'h':
        Format.append(size_t(Run), 'h');
        break;
      case 'm':
        Format.append(size_t(Run), 'n');
        break;
      case 's':
        Format.append(size_t(Run), 's');
        break;
      case 'z':
        Format.append(size_t(Run), 'z');
        break;
      case 'A':
      case 'a':
        Format += "AMPM";
        // "AP" and "ap" are one marker.
        if (I + 1 < P.size() && (P[I + 1] == QLatin1Char('P') || P[I + 1] == QLatin1Char('p'))) ++I;
        Run = 1;
        break;
      case 't':
        // The time zone has no place in the platform's times; the blank before it goes too.
        while (!Format.empty() && Format.back() == ' ') Format.pop_back();
        break;
      default:
        Format += QString(Run, C).toStdString();
        break;
    }
    I += Run;
  }
  while (!Format.empty() && Format.back() == ' ') Format.pop_back();
  return Format.substr(std::min(Format.find_first_not_of(' '), Format.size()));
}

}  // namespace zplat
