/*
 * Edits file and folder names purely as text, without looking at the disk. The trimming helpers
 * only narrow a view over the caller's characters, and the public routines that return a name copy
 * the result into a new string at the end. HasPathPart, RemoveFileExt and BareFileName take the
 * name as given, blanks at its ends included.
 */
#include "engine/storage/text/path_routines.h"

#include "platform/win/locale_text.h"

namespace zeltim {
namespace {

// With a signed char and no cast, codes from 128 up would be negative and count as blanks.
bool IsBlankOrControl(char C) { return static_cast<unsigned char>(C) <= ' '; }

std::string_view TrimName(std::string_view Name) {
  while (!Name.empty() && IsBlankOrControl(Name.front())) Name.remove_prefix(1);
  while (!Name.empty() && IsBlankOrControl(Name.back())) Name.remove_suffix(1);
  return Name;
}

std::string_view StripLeading(std::string_view Path) {
  while (!Path.empty() && IsPathDelimiter(Path.front())) Path.remove_prefix(1);
  return Path;
}

std::string_view StripTrailing(std::string_view Path) {
  while (!Path.empty() && IsPathDelimiter(Path.back())) Path.remove_suffix(1);
  return Path;
}

// Position of the extension's dot: the last "." after the last delimiter, npos for none.
size_t ExtensionDot(std::string_view Name) {
  size_t dot = Name.rfind('.');
  if (dot == std::string_view::npos) return dot;
  size_t delimiter = Name.find_last_of("/\\");
  // A dot before the last delimiter belongs to a folder: "a.b/c" has its dot at 1 and its
  // delimiter at 3, so it has no extension.
  if (delimiter != std::string_view::npos && delimiter > dot) return std::string_view::npos;
  return dot;
}

}  // namespace

bool IsPathDelimiter(char C) { return C == '/' || C == '\\'; }

std::string ForwardToBackslashes(std::string_view Path) {
  std::string result(Path);
  for (char& c : result) {
    if (c == '\\') c = PATH_DELIMITER;
  }
  return result;
}

std::string AddTrailingBackslash(std::string_view Path) {
  std::string result(TrimName(Path));
  // An empty path stays empty, as a lone delimiter would turn it into the root.
  if (!result.empty() && !IsPathDelimiter(result.back())) result += PATH_DELIMITER;
  return result;
}

std::string DropTrailingBackslash(std::string_view Path) {
  Path = TrimName(Path);
  if (!Path.empty() && IsPathDelimiter(Path.back())) Path.remove_suffix(1);
  return std::string(Path);
}

std::string DropLeadingBackslash(std::string_view Path) {
  Path = TrimName(Path);
  if (!Path.empty() && IsPathDelimiter(Path.front())) Path.remove_prefix(1);
  return std::string(Path);
}

std::string StripTrailingBackslashes(std::string_view Path) {
  return std::string(StripTrailing(TrimName(Path)));
}

std::string StripLeadingBackslashes(std::string_view Path) {
  return std::string(StripLeading(TrimName(Path)));
}

std::string StripBackslashes(std::string_view Path) {
  // Blanks go only once, before the delimiters, so "/ a /" gives " a " with its inner blanks kept.
  return std::string(StripTrailing(StripLeading(TrimName(Path))));
}

bool IsMemoryDirectory(std::string_view Name) {
  return zplat::CompareNoCase(StripTrailing(StripLeading(TrimName(Name))), MEMORY_DIRECTORY_NAME) ==
         0;
}

std::string ForceFileExt(std::string_view Name, std::string_view Expected,
                         std::string_view NewExt) {
  Name = TrimName(Name);
  size_t dot = ExtensionDot(Name);
  // The compared part includes the dot, so Expected must carry one too: "a.dat" with ".dat" and
  // ".idx" gives "a.idx".
  if (dot != std::string_view::npos && zplat::CompareNoCase(Name.substr(dot), Expected) == 0) {
    Name = Name.substr(0, dot);
  }
  return std::string(Name) + std::string(NewExt);
}

bool HasPathPart(std::string_view Name) {
  return Name.find_first_of(":/\\") != std::string_view::npos;
}

std::string RemoveFileExt(std::string_view Name, std::string_view Ext) {
  size_t dot = ExtensionDot(Name);
  if (dot == std::string_view::npos) return std::string(Name);
  if (!Ext.empty() && zplat::CompareNoCase(Name.substr(dot), Ext) != 0) return std::string(Name);
  return std::string(Name.substr(0, dot));
}

std::string BareFileName(std::string_view Path, std::string_view Ext) {
  // The folder is cut before the extension because ExtensionDot does not count ":" as a delimiter:
  // "a.b:c" gives "c", while the other order would give "a".
  size_t last = Path.find_last_of(":/\\");
  if (last != std::string_view::npos) Path.remove_prefix(last + 1);
  return RemoveFileExt(Path, Ext);
}

}  // namespace zeltim
