#include "app/program/program_forms.h"

#include "app/attachments/attachments_window.h"
#include "app/backup/busy_window.h"
#include "app/dialogs/delete_period_dialog.h"
#include "app/dialogs/information_window.h"
#include "app/dialogs/new_period_dialog.h"
#include "app/dialogs/password_change_dialog.h"
#include "app/dialogs/settings_dialog.h"
#include "app/exit/exit_dialog.h"
#include "app/letter_editor/letter_editor.h"
#include "app/main_window/krv_window.h"
#include "app/reminders/reminder_window.h"
#include "app/search/search_dialog.h"

namespace korvadin {

TProgramForms::~TProgramForms() {
  while (!FForms.empty()) FForms.pop_back();
}

void TProgramForms::CreateForms() {
  // The forms in their order, the main window first:
  //    1 TKRV                            "KRV"         main window (periods, registers)
  //    2 Tsorgu                          "sorgu"       search dialog
  //    3 Tgg_dosyalar                    "gg_dosyalar" attachments window
  //    4 Tyeni_donem_                    new-period dialog
  //    5 Tsifre_degis                    password-change dialog
  //    6 TMainForm                       letter editor
  //    7 TAYAR_FORMU                     settings dialog
  //    8 Tuyari_sistemi                  reminder window
  //    9 Tdonem_sil                      delete-period dialog
  //   10 Tcikis_formu                    exit dialog
  //   11 Tucretsiz_yazilimlar_icin_bilgi information window
  //   12 Tislem_yapiliyordurlan2         busy window shown while a backup is zipped
  // LATER WINDOWS: each is added here, in this order, as
  // FForms.push_back(std::make_unique<T...>()), when it is built.
  FForms.push_back(std::make_unique<TKRV>());
  FForms.push_back(std::make_unique<Tsorgu>());
  FForms.push_back(std::make_unique<Tgg_dosyalar>());
  FForms.push_back(std::make_unique<Tyeni_donem_>());
  FForms.push_back(std::make_unique<Tsifre_degis>());
  FForms.push_back(std::make_unique<TMainForm>());
  FForms.push_back(std::make_unique<TAYAR_FORMU>());
  FForms.push_back(std::make_unique<Tuyari_sistemi>());
  FForms.push_back(std::make_unique<Tdonem_sil>());
  FForms.push_back(std::make_unique<Tcikis_formu>());
  FForms.push_back(std::make_unique<Tucretsiz_yazilimlar_icin_bilgi>());
  FForms.push_back(std::make_unique<Tislem_yapiliyordurlan2>());
  // The program ends when the main window closes: a window left open beside it (the
  // information window, the reminders) does not keep the program running.
  for (size_t i = 1; i < FForms.size(); ++i) FForms[i]->setAttribute(Qt::WA_QuitOnClose, false);
}

}  // namespace korvadin
