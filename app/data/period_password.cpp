#include "app/data/period_password.h"

#include "platform/win/code_page.h"

namespace korvadin {

namespace {

// The text as a string field keeps it: in the code page (a letter it lacks becomes "?"),
// without the blanks at its end.
std::string StoredForm(const std::string& Text) {
  std::string stored = zplat::Utf8ToAnsi(Text);
  while (!stored.empty() && stored.back() == ' ') stored.pop_back();
  return stored;
}

}  // namespace

bool PeriodPasswordMatches(const std::string& Typed, const std::string& Stored) {
  return StoredForm(Typed) == StoredForm(Stored);
}

}  // namespace korvadin
