// The program-wide values every window reads: the data root (the program's folder) and the
// two backup folders, set once at start-up and cleared again at program end. Folder values
// always end in "/".
#pragma once

#include <string>

namespace korvadin {

// The data root with "/" at its end: the settings, the table of periods and the periods'
// folders live here.
extern std::string program_folder;
// The folder under which the periods' zip backups are written.
extern std::string auto_backup_folder;
// A second backup folder, read at start-up and kept for the windows that offer it.
extern std::string default_backup_folder;

// The user's home folder with "/" at its end: $HOME, else the password database's entry.
std::string UserHomeFolder();

// The defaults of the two backup folders: "Evrak OTO Yedek/" and "Evrak Yedek/" in the
// user's home folder.
std::string DefaultAutoBackupFolder();
std::string DefaultBackupFolder();

// Sets both backup folders to their defaults, then, only when "Ayarlar.ini" exists in
// program_folder, reads them from it. Runs after program_folder is set.
void load_backup_settings();

// Clears the program-wide strings: the settings unit's end step at program end.
void ClearProgramValues();

}  // namespace korvadin
