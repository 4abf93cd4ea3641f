// When two folder names given to the engine mean the same database folder. Disk folders are
// compared by their canonical system path; the folders of the in-memory database name no
// disk path and compare as text, ignoring case.
#pragma once

#include <string>
#include <string_view>

namespace zeltim {

// The comparison key of a disk folder: its absolute system path with "/" delimiters, ".",
// ".." and symbolic links resolved as far as the folder exists, every component found
// ignoring case where the exact name is missing, and no trailing delimiter except for the
// root. Empty for an empty or blank name. A relative name is taken from the current folder.
std::string CanonicalFolderName(std::string_view Folder);

// Whether two disk folders are one: their canonical names are equal byte for byte.
bool SameFolder(std::string_view A, std::string_view B);

// Whether two folders of the in-memory database are one: equal ignoring case once trimmed,
// with "\" read as "/" and trailing delimiters removed.
bool SameMemoryFolder(std::string_view A, std::string_view B);

}  // namespace zeltim
