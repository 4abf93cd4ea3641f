#include "platform/win/file_names.h"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/win/code_page.h"
#include "platform/win/folder_listing.h"
#include "platform/win/locale_case.h"

namespace zplat {
namespace {

bool Exists(const std::string& Path) {
  struct stat st;
  return lstat(Path.c_str(), &st) == 0;
}

icu::UnicodeString Folded(std::string_view Utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(Utf8);
  text.foldCase(U_FOLD_CASE_DEFAULT);
  return text;
}

char AsciiLower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// A name compared with others ignoring case. Case folding maps an ASCII letter to its small
// letter and maps nothing else to an ASCII letter but a few letters past ASCII (the Kelvin sign,
// the long s), so two ASCII names compare letter by letter; only where either has bytes past
// ASCII is the full folding needed, and the name's own is then made once. A missing file's
// lookup compares its name with every entry of the folder, so this is what it costs.
class TNameIgnoringCase {
 public:
  explicit TNameIgnoringCase(std::string_view Name) : FName(Name), FAscii(IsAscii(Name)) {}

  // A name held against several: whether it is plain ASCII is found once, and it is folded
  // at most once.
  struct TFoldedOnce {
    explicit TFoldedOnce(std::string_view Name) : Name(Name), Ascii(IsAscii(Name)) {}
    std::string_view Name;
    bool Ascii;
    std::optional<icu::UnicodeString> Folded;
  };

  bool Matches(std::string_view Other) {
    TFoldedOnce other(Other);
    return Matches(other);
  }

  bool Matches(TFoldedOnce& Other) {
    if (FAscii && Other.Ascii) {
      if (Other.Name.size() != FName.size()) return false;
      for (size_t i = 0; i < FName.size(); ++i) {
        if (AsciiLower(FName[i]) != AsciiLower(Other.Name[i])) return false;
      }
      return true;
    }
    if (!FFolded) FFolded = Folded(FName);
    if (!Other.Folded) Other.Folded = Folded(Other.Name);
    return *Other.Folded == *FFolded;
  }

 private:
  std::string_view FName;
  bool FAscii;
  std::optional<icu::UnicodeString> FFolded;
};

// A name with at most this many letters is looked for in each of its spellings (2 to the
// power of its letters) rather than by reading its folder: a folder of temporary files can
// hold thousands of entries, and a temporary table's names have three letters.
constexpr size_t MAX_SPELLED_LETTERS = 3;

// The places of Name's letters when every name equal to it ignoring case is one of its ASCII
// spellings: an ASCII name without k, s and f, the letters that characters past ASCII fold to
// (the Kelvin sign, the long s, the sharp s, the ligatures ff, fi, fl, ffi, ffl and st). False
// otherwise, or past MAX_SPELLED_LETTERS letters.
bool FewSpellings(std::string_view Name, std::vector<size_t>& Letters) {
  Letters.clear();
  for (size_t i = 0; i < Name.size(); ++i) {
    const char lower = AsciiLower(Name[i]);
    if (static_cast<unsigned char>(Name[i]) >= 0x80 || lower == 'k' || lower == 's' ||
        lower == 'f') {
      return false;
    }
    if (lower < 'a' || lower > 'z') continue;
    if (Letters.size() == MAX_SPELLED_LETTERS) return false;
    Letters.push_back(i);
  }
  return true;
}

// FindIgnoringCase by a look at each other spelling of Component (FewSpellings gave its
// Letters); Component itself was looked for already.
bool FindSpelling(const std::string& Folder, const std::string& Component,
                  const std::vector<size_t>& Letters, std::string& Found) {
  bool found = false;
  std::string spelling = Component;
  for (size_t mask = 0; mask < (size_t{1} << Letters.size()); ++mask) {
    for (size_t bit = 0; bit < Letters.size(); ++bit) {
      const char lower = AsciiLower(Component[Letters[bit]]);
      spelling[Letters[bit]] =
          (mask >> bit & 1) != 0 ? static_cast<char>(lower - 'a' + 'A') : lower;
    }
    if (spelling == Component || (found && spelling >= Found) || !Exists(Folder + spelling)) {
      continue;
    }
    Found = spelling;
    found = true;
  }
  return found;
}

// The entry of Folder whose name equals Component ignoring case, Component itself not being
// there; when several do, the one first in byte order, so the choice does not depend on the
// order the folder lists them in.
bool FindIgnoringCase(const std::string& Folder, const std::string& Component, std::string& Found) {
  std::vector<size_t> letters;
  if (FewSpellings(Component, letters)) {
    return FindSpelling(Folder, Component, letters, Found);
  }
  TNameIgnoringCase wanted(Component);
  bool found = false;
  VisitFolderEntries(Folder, [&](std::string_view Name) {
    if (!wanted.Matches(Name)) return;
    if (!found || Name < Found) Found = Name;
    found = true;
  });
  return found;
}

// The UTF-8 path of Name with "/" delimiters, checked for what the system cannot take.
bool Utf8PathOf(std::string_view Name, std::string& Path) {
  if (Name.empty()) {
    errno = ENOENT;
    return false;
  }
  if (Name.find('\0') != std::string_view::npos) {
    errno = EINVAL;
    return false;
  }
  std::string ansi(Name);
  for (char& c : ansi) {
    if (c == '\\') c = '/';
  }
  Path = AnsiToUtf8(ansi);
  if (Path.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

// What the look-ups of Resolve learnt of the name they resolved, so that a caller about to
// examine it need not ask the system again.
struct TLeafFacts {
  // The name was found as given: Stat is what lstat() answered.
  bool Known = false;
  // Neither the name nor any spelling of it in another case exists.
  bool Missing = false;
  struct stat Stat = {};
};

bool Resolve(std::string_view Name, bool KeepLeaf, std::string& Path, TLeafFacts* Facts = nullptr) {
  std::string given;
  if (!Utf8PathOf(Name, given)) return false;
  if (!KeepLeaf) {
    struct stat st;
    if (lstat(given.c_str(), &st) == 0) {
      if (Facts != nullptr) {
        Facts->Known = true;
        Facts->Stat = st;
      }
      Path = std::move(given);
      return true;
    }
  }
  // Most names looked for and not there (a file about to be made, the leftovers of an
  // interrupted swap) lie in a folder that exists as given: then only the leaf is searched,
  // without a look at every folder on the way.
  if (const size_t slash = given.rfind('/'); slash != std::string::npos && slash > 0) {
    const std::string leaf = given.substr(slash + 1);
    const bool plainLeaf = !leaf.empty() && leaf != "." && leaf != "..";
    if (plainLeaf && Exists(given.substr(0, slash))) {
      std::string found;
      if (!KeepLeaf && FindIgnoringCase(given.substr(0, slash + 1), leaf, found)) {
        given.replace(slash + 1, std::string::npos, found);
      } else if (!KeepLeaf && Facts != nullptr) {
        Facts->Missing = true;
      }
      // A name of another case can be longer where letters past ASCII fold.
      if (given.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
      }
      Path = std::move(given);
      return true;
    }
  }
  // Walk the components, replacing each missing one by an existing one of another case.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= given.size()) {
    size_t slash = given.find('/', start);
    if (slash == std::string::npos) slash = given.size();
    parts.emplace_back(given.substr(start, slash - start));
    start = slash + 1;
  }
  std::string folder;  // the resolved path so far, ending in "/" unless empty
  bool searching = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    std::string next = part;
    if (searching && !part.empty() && part != "." && part != ".." && !(last && KeepLeaf)) {
      if (!Exists(folder + part)) {
        std::string found;
        if (FindIgnoringCase(folder, part, found)) {
          next = found;
        } else {
          searching = false;  // nothing below a missing folder can exist
        }
      }
    }
    if (last && !searching && Facts != nullptr && !KeepLeaf) Facts->Missing = true;
    folder += next;
    if (!last) folder += '/';
  }
  if (folder.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  Path = std::move(folder);
  return true;
}

bool MatchUpper(const unsigned char* Name, size_t NameLength, const unsigned char* Mask,
                size_t MaskLength) {
  // Iterative wildcard match with one back-tracking point for the latest "*".
  size_t n = 0, m = 0, starMask = SIZE_MAX, starName = 0;
  while (n < NameLength) {
    if (m < MaskLength && (Mask[m] == '?' || Mask[m] == Name[n])) {
      ++n;
      ++m;
    } else if (m < MaskLength && Mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != SIZE_MAX) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < MaskLength && Mask[m] == '*') ++m;
  return m == MaskLength;
}

}  // namespace

bool SystemPathOf(std::string_view Name, std::string& Path) { return Resolve(Name, false, Path); }

bool SystemPathKeepingLeaf(std::string_view Name, std::string& Path) {
  return Resolve(Name, true, Path);
}

bool SystemPathAsGiven(std::string_view Name, std::string& Path) { return Utf8PathOf(Name, Path); }

bool SystemPathAndStatOf(std::string_view Name, std::string& Path, struct stat& Result,
                         bool FollowLinks) {
  TLeafFacts facts;
  if (!Resolve(Name, false, Path, &facts)) return false;
  if (facts.Known && (!FollowLinks || !S_ISLNK(facts.Stat.st_mode))) {
    Result = facts.Stat;
    return true;
  }
  if (facts.Missing) {
    errno = ENOENT;
    return false;
  }
  return (FollowLinks ? stat(Path.c_str(), &Result) : lstat(Path.c_str(), &Result)) == 0;
}

bool MatchesFileMask(std::string_view Name, std::string_view Mask) {
  if (Mask == "*.*") Mask = "*";
  std::string name(Name), mask(Mask);
  UpperLocaleText(0, name.data());
  UpperLocaleText(0, mask.data());
  auto matches = [&](std::string_view m) {
    return MatchUpper(reinterpret_cast<const unsigned char*>(name.data()), name.size(),
                      reinterpret_cast<const unsigned char*>(m.data()), m.size());
  };
  if (matches(mask)) return true;
  const bool endsWithAnyExtension = mask.size() >= 2 && mask.ends_with(".*");
  return endsWithAnyExtension && name.find('.') == std::string::npos &&
         matches(std::string_view(mask).substr(0, mask.size() - 2));
}

std::optional<bool> AnyPlainFileInFolder(std::span<const std::string> Names) {
  std::string folder;
  std::vector<std::string> leaves;
  for (const std::string& name : Names) {
    std::string path;
    if (!Utf8PathOf(name, path)) return std::nullopt;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return std::nullopt;
    const std::string nameFolder = path.substr(0, slash + 1);
    if (leaves.empty()) {
      folder = nameFolder;
    } else if (nameFolder != folder) {
      return std::nullopt;
    }
    leaves.push_back(path.substr(slash + 1));
  }
  std::vector<TNameIgnoringCase> wanted(leaves.begin(), leaves.end());
  bool found = false;
  const bool read = VisitFolderEntriesOnDisk(folder, [&](std::string_view Entry) {
    if (found) return;
    TNameIgnoringCase::TFoldedOnce entry(Entry);
    for (TNameIgnoringCase& leaf : wanted) {
      if (!leaf.Matches(entry)) continue;
      struct stat st;
      found = stat((folder + std::string(Entry)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
      if (found) return;
    }
  });
  if (!read) return std::nullopt;
  return found;
}

bool SameFileNameIgnoringCase(std::string_view A, std::string_view B) {
  return TNameIgnoringCase(A).Matches(B);
}

}  // namespace zplat
