// The scan of the maintenance window: every table data file in a folder and its subfolders,
// a folder's own files before its subfolders', each folder's entries sorted by name ignoring
// case. Attachment folders and links to folders are never entered.
#pragma once

#include <string>
#include <vector>

namespace korvadin {

// Appends to List the full path of every regular file in Folder (hidden ones included) whose
// name matches Mask ignoring case, then does the same for each subfolder whose name does not
// begin with ".", depth first. The attachment folders hold copies of users' files, never
// tables, and a link to a folder could lead back up the tree, so neither is entered. A folder
// that cannot be read adds nothing.
void CollectDataFiles(const std::string& Folder, const std::string& Mask,
                      std::vector<std::string>& List);

}  // namespace korvadin
