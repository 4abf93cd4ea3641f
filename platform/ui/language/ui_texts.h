// The platform layer's own texts (message captions, the kits' dialogs and buttons, the errors
// it and the dataset framework raise) in the user's language: Turkish while the application's
// locale is Turkish, else English as written in the code. The program's own texts are Turkish
// in every locale and never pass through here.
#pragma once

#include <QString>
#include <string>

namespace zplat {

// Whether the platform speaks Turkish: the application's locale (QLocale()) is Turkish.
bool TurkishTexts();

// English's text in the platform's language (UTF-8); English itself when there is no other.
const char* UiText(const char* English);
QString UiQText(const char* English);

// A message raised in English, in the platform's language: each known form ("'%s' is not a
// valid date", ...) is matched with its holes and put into the translated form with the same
// values; a message of no known form comes back unchanged.
std::string UiMessage(const std::string& Message);

}  // namespace zplat
