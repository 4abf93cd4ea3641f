// From the engine's file names to the paths the system calls take: 8-bit names become UTF-8,
// "\" is a delimiter like "/", and a name that does not exist exactly is found ignoring case,
// as on the Windows file system. A name too long for the system is refused, never cut.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zplat {

// The system path of Name with every component that exists in another case replaced by the
// existing one; components that do not exist keep the case given. False with errno set when
// the name cannot be a path (ENOENT for an empty name, EINVAL for an embedded zero byte,
// ENAMETOOLONG past the system's path limit).
bool SystemPathOf(std::string_view Name, std::string& Path);

// SystemPathOf, and what stat() (lstat() without FollowLinks) answers for the path, taken from
// the look-ups that resolved the name where they tell it: a name found as given needs no
// second look, a name missing in every case none at all. False with errno set when either
// fails; Path is empty when the name could not be resolved.
bool SystemPathAndStatOf(std::string_view Name, std::string& Path, struct stat& Result,
                         bool FollowLinks = true);

// As SystemPathOf, but the last component keeps the case given even when a file exists under
// another case (the target of a rename that only changes case).
bool SystemPathKeepingLeaf(std::string_view Name, std::string& Path);

// The system path of Name as given, no component looked for in another case: for a name its
// caller has made sure of, in every case, already. Fails as SystemPathOf does.
bool SystemPathAsGiven(std::string_view Name, std::string& Path);

// Whether the 8-bit file name matches the 8-bit mask with the Windows wildcards: "*" any run
// of characters, "?" one character, case ignored; "*.*" matches every name and a mask ending
// in ".*" also matches the name without an extension.
bool MatchesFileMask(std::string_view Name, std::string_view Mask);

// Whether any of Names (8-bit, all in one folder) is a plain file there in any case, told by
// one reading of the folder from the disk: where most names are missing, this costs less than
// looking each one up. Empty when the names lie in different folders or the folder cannot be
// read; the caller then looks each name up.
std::optional<bool> AnyPlainFileInFolder(std::span<const std::string> Names);

// Whether two UTF-8 file names are equal ignoring case (root case folding).
bool SameFileNameIgnoringCase(std::string_view A, std::string_view B);

}  // namespace zplat
