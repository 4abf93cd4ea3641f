/*
 * Treats 8-bit text one byte per character and leaves ordering to the platform's locale
 * comparison.
 */
#include "engine/storage/locales/locale_chars.h"

#include "platform/win/locale_compare.h"

namespace zeltim {

// The terminator is not checked here; the caller must stop at the zero byte.
void NextCharPointer(int32_t /*LocaleID*/, const char*& P) { ++P; }

int CompareMBChars(int32_t LocaleID, const char* P1, const char* P2) {
  return zplat::CompareLocaleChar(LocaleID, *P1, *P2);
}

int LocaleCharCompare(int32_t LocaleID, char C1, char C2) {
  return zplat::CompareLocaleChar(LocaleID, C1, C2);
}

bool SameLocaleLists(int32_t LocaleID, const std::vector<std::string>* List1,
                     const std::vector<std::string>* List2) {
  // Two absent lists count as the same.
  if (!List1 || !List2) return List1 == List2;
  if (List1->size() != List2->size()) return false;
  for (size_t i = 0; i < List1->size(); ++i) {
    // Any nonzero answer, an error code included, makes the lists differ.
    if (zplat::CompareLocaleText(LocaleID, (*List1)[i].c_str(), (*List2)[i].c_str(), 0, true) !=
        0) {
      return false;
    }
  }
  return true;
}

}  // namespace zeltim
