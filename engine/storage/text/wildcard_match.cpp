#include "engine/storage/text/wildcard_match.h"

#include "platform/win/locale_text.h"

namespace zeltim {

bool MatchWildcard(std::string_view Text, std::string_view Mask, bool SQLStyle,
                   std::string_view Escape, bool CaseSensitive) {
  const char star = SQLStyle ? '%' : '*';
  auto sameChar = [CaseSensitive](char a, char b) {
    if (a == b) return true;
    return !CaseSensitive &&
           zplat::CompareNoCase(std::string_view(&a, 1), std::string_view(&b, 1)) == 0;
  };
  auto onlyStars = [&](size_t from) {
    return Mask.find_first_not_of(star, from) == std::string_view::npos;
  };

  // A star remembers where it stood and where its run of text began; a later mismatch lets
  // the last star take one more character. Only the last star needs remembering: any
  // earlier one could only take text the later one can take as well.
  constexpr size_t none = std::string_view::npos;
  size_t t = 0, m = 0, starMask = none, starText = 0;
  while (true) {
    bool advanced = false;
    if (t == Text.size()) {
      // Stars take nothing at the end: an empty text matches "", "*" and "**" alike.
      if (onlyStars(m)) return true;
    } else if (!Escape.empty() && Mask.substr(m).starts_with(Escape) &&
               Mask.size() - m > Escape.size()) {
      if (sameChar(Mask[m + Escape.size()], Text[t])) {
        m += Escape.size() + 1;
        ++t;
        advanced = true;
      }
    } else if (m < Mask.size() && Mask[m] == star) {
      starMask = m++;
      starText = t;
      continue;
    } else if (m < Mask.size() && ((SQLStyle && Mask[m] == '_') || sameChar(Mask[m], Text[t]))) {
      ++m;
      ++t;
      advanced = true;
    }
    if (advanced) continue;
    if (starMask == none || starText >= Text.size()) return false;
    t = ++starText;
    m = starMask + 1;
  }
}

}  // namespace zeltim
