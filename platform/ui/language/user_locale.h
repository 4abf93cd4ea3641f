// The user's locale applied to the platform in one step: the application's locale, Qt's
// translation of its own texts (standard buttons, file dialogs), the platform's texts (which
// follow the application's locale), the process's time format and AM/PM texts and its number
// separators.
#pragma once

#include <QLocale>
#include <string>

namespace zplat {

// Makes Locale the application's locale and brings the rest in line with it; Qt's texts stay
// English for a locale Qt has no translation for. Needs the application object.
void ApplyUserLocale(const QLocale& Locale);

// A Qt time pattern ("HH:mm:ss t", "h:mm AP") in the platform's picture letters ("hh:nn:ss",
// "h:nn AMPM"): minutes as "n", any AM/PM marker as "AMPM", the time zone left out.
std::string PlatformTimeFormat(const QString& QtPattern);

}  // namespace zplat
