// The entries of a folder read once and shared by the searches for names in another case that
// one operation makes: a search for a missing name reads the whole folder, and opening or making
// a table looks for several missing names in the same folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zplat {

// While one lives on a thread, the folder listings read by that thread's searches are kept and
// shared, and the names this thread makes, removes or renames through os_file.h are entered in
// them; the outermost one drops them. A name another process adds while a scope lives is missed
// by a search ignoring case only, the search for the exact name being made every time, just as
// it would be missed had it come a moment later: a scope spans the look-ups of one operation,
// never a wait.
class TFolderListingScope {
 public:
  TFolderListingScope();
  ~TFolderListingScope();
  TFolderListingScope(const TFolderListingScope&) = delete;
  TFolderListingScope& operator=(const TFolderListingScope&) = delete;
};

// Calls Visit with each entry of the system folder Folder ("." and ".." left out), from the
// scope's listing when a scope lives; false when the folder cannot be read.
bool VisitFolderEntries(const std::string& Folder,
                        const std::function<void(std::string_view)>& Visit);

// Calls Visit with each entry of the system folder Folder as the disk holds it now, whether a
// scope lives or not: for a search whose answer must not come from an earlier reading.
bool VisitFolderEntriesOnDisk(const std::string& Folder,
                              const std::function<void(std::string_view)>& Visit);

// The kept listings learn of a name made or removed by this thread (a system path).
void NoteNameMade(const std::string& Path);
void NoteNameRemoved(const std::string& Path);

}  // namespace zplat
