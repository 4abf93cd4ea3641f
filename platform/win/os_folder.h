// Making and removing folders, for the engine's own folders of temporary files: a folder is
// made only when no entry of its name exists, and removed only when it is empty, so neither
// call ever touches what someone else put there.
#pragma once

#include <string_view>

namespace zplat {

// Makes the folder Name, readable only by its owner; false with EEXIST when an entry of that
// name exists in any letter case.
bool FolderCreate(std::string_view Name);
// Removes the folder Name; false with ENOTEMPTY while anything is in it.
bool FolderRemove(std::string_view Name);

}  // namespace zplat
