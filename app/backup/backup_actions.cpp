// The main window's backups: "Veri Yedekle" on the start page, the backup of one period (also
// run at exit), and the busy window around the zip.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/backup/busy_window.h"
#include "app/backup/period_backup.h"
#include "app/main_window/krv_window.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/dialogs/dialog_service.h"

namespace korvadin {

namespace {

// Closes the busy window on every way out of a backup, also one that fails before the zip.
struct TBusyWindowCloser {
  explicit TBusyWindowCloser(TKRV& Window) : FWindow(Window) {}
  ~TBusyWindowCloser() { FWindow.ZipMaster1ZipComplete(); }
  TBusyWindowCloser(const TBusyWindowCloser&) = delete;
  TBusyWindowCloser& operator=(const TBusyWindowCloser&) = delete;
  TKRV& FWindow;
};

}  // namespace

void TKRV::RzButton7Click() {
  if (TDONEM->IsEmpty()) {
    zplat::MessageDlg("TANIMLI DÖNEM YOK.", zplat::TMsgDlgType::mtWarning,
                      zplat::TMsgDlgButtons::mbOK);
    return;
  }
  std::error_code error;
  if (std::filesystem::is_directory(SelectedPeriodFolder(), error)) return backup_period();
  const std::string question =
      "İŞLEM DURDURULDU\r\n\r\nDİZİN YERİNDE YOK. \r\n\r\nDÖNEMİN SİLİNMESİNİ İSTERMİSİNİZ.\r\n" +
      EXE_YOL + TDONEM->FieldByName("DONEM_ADI")->AsString();
  OfferRemovingRow(question.c_str());
}

void TKRV::backup_period() {
  int32_t period = aktif_kullanici;
  if (period == -1) {
    if (!TDONEM->Active() || TDONEM->IsEmpty()) return;
    period = SelectedPeriod();
  }
  const TBusyWindowCloser closer(*this);
  TBackupEvents events;
  events.OnStartZip = [this](const std::string& FileName) { ZipMaster1StartZip(FileName); };
  events.OnZipComplete = [this] { ZipMaster1ZipComplete(); };
  BackupPeriod(period, events);
}

void TKRV::ZipMaster1StartZip(const std::string& /*FileName*/) {
  if (islem_yapiliyordurlan2) islem_yapiliyordurlan2->ShowBusy("Yedekleme yapılıyor...");
}

void TKRV::ZipMaster1ZipComplete() {
  if (islem_yapiliyordurlan2) islem_yapiliyordurlan2->hide();
}

}  // namespace korvadin
