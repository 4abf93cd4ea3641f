// "Ayarlar.ini" in the data root: one reader and one writer per key, each with the key's
// default. Every call opens the file by name, so a value another window wrote is seen at
// once; a write creates the file and its section when they are missing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/date_time.h"

namespace korvadin {

// program_folder + "Ayarlar.ini".
std::string SettingsFileName();

// "AYARLAR"/"DRKOtoBackup" and "AYARLAR"/"DRKDefaultBackup". A value edited by hand is made
// usable: an empty one reads as the default, one without its final delimiter gets "/" (a
// final "\" becomes "/"), so a period's number never runs into the folder's name.
std::string ReadAutoBackupFolder();
void WriteAutoBackupFolder(const std::string& Folder);
std::string ReadDefaultBackupFolder();

// "AYARLAR"/"ERKENUYARI": days ahead for reminders, 0 when missing or unparsable.
int32_t ReadEarlyWarningDays();
void WriteEarlyWarningDays(int32_t Days);

// "AYARLAR"/"OTOYEDEK": back the open period up at exit; true when missing or unparsable,
// any integer but 0 is true. Written as "1" or "0".
bool ReadAutoBackupAtExit();
void WriteAutoBackupAtExit(bool Enabled);

// "AYARLAR"/"SONYEDEKLEME": the date of the last backup in the short date format.
void WriteLastBackupDate(zplat::TDateTime Date);

// "AutoBackup"/<period number>: the period's next backup slot, 1 to 51. Missing,
// unparsable or outside 1..51 reads as 1, so every archive stays inside the rotation.
int32_t ReadBackupSlot(int32_t Period);
void WriteBackupSlot(int32_t Period, int32_t Slot);

constexpr int32_t FIRST_BACKUP_SLOT = 1;
constexpr int32_t LAST_BACKUP_SLOT = 51;

}  // namespace korvadin
