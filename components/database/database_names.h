// How the session and database components read database names: "\" is a path delimiter like
// "/", a name with a drive or folder part names a folder, and "Memory" in any letter case, with
// or without delimiters around it, is the in-memory database. Names here are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zeltim {

// Every "\" turned into "/".
std::string NormalizeDatabasePath(std::string_view Value);

bool IsMemoryDatabaseName(std::string_view Name);

// The name names a folder: it holds ":" or a delimiter and is not the in-memory database's.
bool IsFolderDatabaseName(std::string_view Name);

// Whether two database names mean one database: two folder names when the engine takes them
// for one folder, two other names when equal ignoring case; a folder name never equals another.
bool SameDatabaseName(std::string_view A, std::string_view B);

}  // namespace zeltim
