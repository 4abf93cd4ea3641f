// File-name and path helpers with which tables, folders and the in-memory database are
// named. The path delimiter is "/"; a "\" in a name that comes from SQL, a setting or the
// application is read as a delimiter too. The routine names keep the engine's word
// "Backslash" for "path delimiter".
#pragma once

#include <string>
#include <string_view>

namespace zeltim {

constexpr char PATH_DELIMITER = '/';
// The directory name of the in-memory database, in any letter case.
inline constexpr const char* MEMORY_DIRECTORY_NAME = "Memory";

bool IsPathDelimiter(char C);

// Every "\" turned into "/". Blanks at the ends stay.
std::string ForwardToBackslashes(std::string_view Path);

// The following routines first remove blanks and control characters from both ends.
// "/" appended unless the path is empty or already ends with a delimiter.
std::string AddTrailingBackslash(std::string_view Path);
// One delimiter removed at the end (the start) when there is one.
std::string DropTrailingBackslash(std::string_view Path);
std::string DropLeadingBackslash(std::string_view Path);
// Every delimiter removed at that end (at both ends).
std::string StripTrailingBackslashes(std::string_view Path);
std::string StripLeadingBackslashes(std::string_view Path);
std::string StripBackslashes(std::string_view Path);
// True for "Memory" in any letter case, with or without delimiters around it.
bool IsMemoryDirectory(std::string_view Name);
// When the name's extension equals Expected in any letter case it is replaced by NewExt;
// otherwise NewExt is appended to the whole name (a.b with ".dat" gives a.b.dat).
std::string ForceFileExt(std::string_view Name, std::string_view Expected, std::string_view NewExt);

// True when the name contains ":" or a delimiter, so that a table or directory name is
// taken as a path rather than a plain name.
bool HasPathPart(std::string_view Name);
// The name without its extension (from the last "." after the last delimiter). With Ext
// (such as ".dat") only an extension equal to it in any letter case is removed.
std::string RemoveFileExt(std::string_view Name, std::string_view Ext = {});
// The part after the last delimiter or ":", then RemoveFileExt with Ext.
std::string BareFileName(std::string_view Path, std::string_view Ext = {});

}  // namespace zeltim
