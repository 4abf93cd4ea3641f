/*
 * Maps typed settings to keys of one INI file and keeps no state between calls. Each reader and
 * writer opens the file anew through Settings(), whose path follows program_folder, so that must
 * be set first. Folders and backup slots are corrected on reading, while their writers store the
 * value as given.
 */
#include "app/settings/settings_file.h"

#include "app/settings/program_values.h"
#include "platform/rtl/date_time_format.h"
#include "platform/ui/ini/ini_file.h"

namespace korvadin {

namespace {

const char* const kSettings = "AYARLAR";
const char* const kAutoBackupFolder = "DRKOtoBackup";
const char* const kDefaultBackupFolder = "DRKDefaultBackup";
const char* const kEarlyWarning = "ERKENUYARI";
const char* const kAutoBackupAtExit = "OTOYEDEK";
const char* const kLastBackup = "SONYEDEKLEME";
const char* const kBackupSlots = "AutoBackup";

zplat::TIniFile Settings() { return zplat::TIniFile(SettingsFileName()); }

// A folder as the program builds paths from it: the default when empty, "/" at its end.
std::string UsableFolder(std::string Folder, const std::string& Default) {
  // Tested first, since back() on an empty string is undefined. Default is returned untouched, so
  // it must already end in "/".
  if (Folder.empty()) return Default;
  // Only the last character is converted: "yedek\" becomes "yedek/", while "a\b" becomes "a\b/".
  if (Folder.back() == '\\') Folder.back() = '/';
  if (Folder.back() != '/') Folder += '/';
  return Folder;
}

std::string ReadFolder(const char* Key, const std::string& Default) {
  // Default serves twice: ReadString gives it for a missing key, UsableFolder for a key whose
  // value is empty.
  return UsableFolder(Settings().ReadString(kSettings, Key, Default), Default);
}

}  // namespace

std::string SettingsFileName() { return program_folder + "Ayarlar.ini"; }

std::string ReadAutoBackupFolder() {
  return ReadFolder(kAutoBackupFolder, DefaultAutoBackupFolder());
}

void WriteAutoBackupFolder(const std::string& Folder) {
  Settings().WriteString(kSettings, kAutoBackupFolder, Folder);
}

std::string ReadDefaultBackupFolder() {
  return ReadFolder(kDefaultBackupFolder, DefaultBackupFolder());
}

int32_t ReadEarlyWarningDays() { return Settings().ReadInteger(kSettings, kEarlyWarning, 0); }

void WriteEarlyWarningDays(int32_t Days) {
  Settings().WriteInteger(kSettings, kEarlyWarning, Days);
}

bool ReadAutoBackupAtExit() { return Settings().ReadBool(kSettings, kAutoBackupAtExit, true); }

void WriteAutoBackupAtExit(bool Enabled) {
  Settings().WriteBool(kSettings, kAutoBackupAtExit, Enabled);
}

void WriteLastBackupDate(zplat::TDateTime Date) {
  // The text depends on the short date format in force at the call, so reading it back needs the
  // same format.
  Settings().WriteString(kSettings, kLastBackup,
                         zplat::FormatDateTime(zplat::FormatSettings().ShortDateFormat, Date));
}

int32_t ReadBackupSlot(int32_t Period) {
  const int32_t slot =
      Settings().ReadInteger(kBackupSlots, std::to_string(Period), FIRST_BACKUP_SLOT);
  // 51 is kept, but 0 or 52 gives 1, so a stored 52 restarts the rotation.
  return slot < FIRST_BACKUP_SLOT || slot > LAST_BACKUP_SLOT ? FIRST_BACKUP_SLOT : slot;
}

void WriteBackupSlot(int32_t Period, int32_t Slot) {
  Settings().WriteInteger(kBackupSlots, std::to_string(Period), Slot);
}

}  // namespace korvadin
