// The main window's exit: the exit dialog decides, then the program closes down in its order,
// with the automatic backup last, once the tables are closed.
#include <QCheckBox>
#include <QCloseEvent>

#include "app/exit/exit_dialog.h"
#include "app/main_window/krv_window.h"
#include "app/reminders/reminder_window.h"
#include "components/database/zeltim_database.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/events/guarded_handler.h"

namespace korvadin {

void TKRV::closeEvent(QCloseEvent* Event) {
  bool close = false;
  // A dialog that cannot be shown keeps the program running: nothing was asked.
  zplat::RunGuarded([&] { close = FormClose(); });
  if (close) {
    Event->accept();
  } else {
    Event->ignore();
  }
}

bool TKRV::FormClose() {
  // The entry being typed is saved first; when it cannot be, the program stays for the clerk
  // to correct or cancel it, and nothing is asked.
  SaveEntriesBeingTyped();
  if (cikis_formu == nullptr || !cikis_formu->ShowModal()) return false;
  const bool backup = cikis_formu->CheckBox1->isChecked();
  // Each step is shown when it fails and the exit goes on: the user asked to leave, and the
  // tables close whole whatever an earlier step did.
  zplat::RunGuarded([this] { CloseReminderWindow(); });
  zplat::RunGuarded([this] {
    // The grids show the registers only while the period's tables are open.
    if (TGELEN->Active() || TGIDEN->Active()) SaveGridLayouts();
  });
  zplat::RunGuarded([this] { dbnm->Close(); });
  if (backup) zplat::RunGuarded([this] { backup_period(); });
  return true;
}

void TKRV::CloseReminderWindow() {
  if (uyari_sistemi != nullptr && uyari_sistemi->isVisible()) uyari_sistemi->close();
}

}  // namespace korvadin
