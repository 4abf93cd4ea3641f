// A period's zip backup: the plain files of its folder, read while every writer of every
// process is held out, into the archive of the period's next backup slot. The slot and the
// last-backup date move only once the archive is complete; a failure changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvadin {

// What a backup reports while it runs.
struct TBackupEvents {
  // Each file as its turn to be read comes.
  std::function<void(const std::string& FileName)> OnStartZip;
  // After the zip, whether it succeeded or failed.
  std::function<void()> OnZipComplete;
};

// The slot that follows Slot: 1, 2, ..., 51, then 1 again.
int32_t NextBackupSlot(int32_t Slot);

// Backs Period up into BackupArchive(Period, slot) and returns the archive's name. Raises on
// any failure (backup folder, the period's lock, a file that cannot be read, the archive's
// write); then the slot's older archive, the slot and "SONYEDEKLEME" are as they were.
std::string BackupPeriod(int32_t Period, const TBackupEvents& Events = {});

}  // namespace korvadin
