// Letter case as a Turkish clerk reads it: "i" pairs with "İ" and "ı" with "I", so "I" and "i"
// are two different letters. The register's search and the period names both match text this
// way, while the tables themselves keep the engine's root rules.
#pragma once

#include <string>

namespace korvadin {

// Text in capitals by Turkish rules ("i" gives "İ", "ı" gives "I"); a character the engine's
// code page cannot hold becomes "?", as it does when the text is stored.
std::string TurkishUpper(const std::string& Text);

// Whether two texts are the same but for Turkish letter case.
bool SameTurkishText(const std::string& A, const std::string& B);

}  // namespace korvadin
