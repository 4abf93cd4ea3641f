/*
 * Keeps the folder strings that the settings file's path and the backups depend on, filling the
 * two backup folders with home-folder defaults first and stored values second.
 */
#include "app/settings/program_values.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/settings/settings_file.h"

namespace korvadin {

std::string program_folder;
std::string auto_backup_folder;
std::string default_backup_folder;

std::string UserHomeFolder() {
  std::string home;
  // An empty HOME counts as unset. When the password entry gives no folder either, the result is
  // "/".
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
    home = env;
  } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir) {
    home = entry->pw_dir;
  }
  if (home.empty() || home.back() != '/') home += '/';
  return home;
}

std::string DefaultAutoBackupFolder() { return UserHomeFolder() + "Evrak OTO Yedek/"; }

std::string DefaultBackupFolder() { return UserHomeFolder() + "Evrak Yedek/"; }

void load_backup_settings() {
  auto_backup_folder = DefaultAutoBackupFolder();
  default_backup_folder = DefaultBackupFolder();
  std::error_code error;
  // The error_code overload returns false instead of throwing when the check fails, so the
  // defaults set above stay.
  if (!std::filesystem::exists(SettingsFileName(), error)) return;
  auto_backup_folder = ReadAutoBackupFolder();
  default_backup_folder = ReadDefaultBackupFolder();
}

void ClearProgramValues() {
  program_folder.clear();
  auto_backup_folder.clear();
  default_backup_folder.clear();
}

}  // namespace korvadin
