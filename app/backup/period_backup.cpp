#include "app/backup/period_backup.h"

#include <filesystem>
#include <system_error>

#include "app/backup/period_write_barrier.h"
#include "app/data/data_layout.h"
#include "app/dates/program_dates.h"
#include "app/settings/settings_file.h"
#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/zip/zip_archiver.h"

namespace korvadin {

int32_t NextBackupSlot(int32_t Slot) {
  return Slot < LAST_BACKUP_SLOT ? Slot + 1 : FIRST_BACKUP_SLOT;
}

std::string BackupPeriod(int32_t Period, const TBackupEvents& Events) {
  const int32_t slot = ReadBackupSlot(Period);
  const std::string folder = BackupFolder(Period);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw zplat::Exception("Cannot create the folder " + folder + ": " + error.message());

  zplat::TZipArchiver zip;
  zip.ZipName = BackupArchive(Period, slot);
  zip.FileMask = PeriodFolder(Period) + "*.*";
  // The engine's lock file is held open by every user of the folder and is no table.
  zip.ExcludeList = {zeltim::EngineInstance()->LockFileName()};
  zip.OnStartZip = Events.OnStartZip;
  zip.OnZipComplete = Events.OnZipComplete;
  {
    // The files are read raw: without the barrier a table could be caught between a change
    // of its data file and one of its index.
    const TPeriodWriteBarrier barrier(PeriodFolder(Period));
    zip.Zip();
  }
  WriteBackupSlot(Period, NextBackupSlot(slot));
  WriteLastBackupDate(ProgramToday());
  return zip.ZipName;
}

}  // namespace korvadin
