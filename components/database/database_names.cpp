/*
 * Sorts database names into folders, the in-memory database and plain names, and compares two
 * names by the rule of their kind.
 */
#include "components/database/database_names.h"

#include "engine/storage/text/folder_names.h"
#include "engine/storage/text/path_routines.h"
#include "platform/rtl/text_compare.h"
#include "platform/win/code_page.h"

namespace zeltim {

std::string NormalizeDatabasePath(std::string_view Value) { return ForwardToBackslashes(Value); }

bool IsMemoryDatabaseName(std::string_view Name) { return IsMemoryDirectory(Name); }

bool IsFolderDatabaseName(std::string_view Name) {
  // The in-memory test is needed because "/Memory/" has delimiters too, yet names no folder.
  return HasPathPart(Name) && !IsMemoryDirectory(Name);
}

bool SameDatabaseName(std::string_view A, std::string_view B) {
  const bool folderA = IsFolderDatabaseName(A);
  // From here both names are of the same kind, so testing A alone picks the comparison.
  if (folderA != IsFolderDatabaseName(B)) return false;
  // The engine compares its folders by their 8-bit names.
  if (folderA) return SameFolder(zplat::Utf8ToAnsi(A), zplat::Utf8ToAnsi(B));
  return zplat::SameText(A, B);
}

}  // namespace zeltim
