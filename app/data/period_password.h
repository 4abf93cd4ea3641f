// How a typed period password is checked against the one a "Donem" row holds: the typed text
// is taken in the form the table stores it (the engine's code page, trailing blanks removed),
// so whatever was typed when the password was set opens the period again.
#pragma once

#include <string>

namespace korvadin {

// Whether Typed, as the table would store it, equals Stored (the field's value). Letter case
// counts.
bool PeriodPasswordMatches(const std::string& Typed, const std::string& Stored);

}  // namespace korvadin
