#include "engine/storage/text/like_match.h"

#include "engine/storage/locales/locale_chars.h"

namespace zeltim {
namespace {

// The rest of the pattern is nothing but "%" wildcards, which may all match nothing.
bool OnlyWildcardsLeft(const char* Pattern, char Escape) {
  if (Escape == '%') return false;  // then every "%" escapes the next character
  for (; *Pattern; ++Pattern) {
    if (*Pattern != '%') return false;
  }
  return true;
}

}  // namespace

bool MatchLikePattern(int32_t LocaleID, const char* Text, const char* Pattern, char Escape) {
  const char* t = Text;
  const char* p = Pattern;
  // The last "%" met and the text position where its run began; only that one is needed,
  // as a mismatch after it retries the rest of the pattern at each later text position.
  const char* starPattern = nullptr;
  const char* starText = nullptr;
  while (true) {
    if (p[0] == '%' && p[1] == '\0') return true;
    bool matched = false;
    if (*t == '\0') {
      if (*p == '\0' || OnlyWildcardsLeft(p, Escape)) return true;
    } else {
      bool literal = false;
      if (Escape != '\0' && *p == Escape) {
        NextCharPointer(LocaleID, p);
        literal = true;
      }
      if (!literal && *p == '%') {
        starPattern = p;
        starText = t;
        NextCharPointer(LocaleID, p);
        continue;
      }
      matched = (!literal && *p == '_') || (*p != '\0' && CompareMBChars(LocaleID, t, p) == 0);
    }
    if (matched) {
      NextCharPointer(LocaleID, t);
      NextCharPointer(LocaleID, p);
      continue;
    }
    // A star is only remembered while text is left, so one character after its start is
    // still inside the text.
    if (!starPattern) return false;
    p = starPattern;
    t = starText;
    NextCharPointer(LocaleID, t);
    starPattern = nullptr;
  }
}

}  // namespace zeltim
