// The start page's period actions: making, entering, leaving and deleting a period, and the
// own steps of the maintenance, password and web-site buttons.
#include <QCheckBox>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>

#include "app/data/data_layout.h"
#include "app/data/period_password.h"
#include "app/data/table_creation.h"
#include "app/dialogs/delete_period_dialog.h"
#include "app/dialogs/information_window.h"
#include "app/dialogs/new_period_dialog.h"
#include "app/dialogs/password_change_dialog.h"
#include "app/dialogs/settings_dialog.h"
#include "app/main_window/folder_tree.h"
#include "app/main_window/krv_window.h"
#include "app/main_window/period_tables_hold.h"
#include "app/maintenance/show_maintenance_window.h"
#include "app/reminders/period_reminders.h"
#include "app/text/turkish_case.h"
#include "components/database/zeltim_database.h"
#include "components/engine/components_unit.h"
#include "components/query/zeltim_query.h"
#include "components/session/zeltim_session.h"
#include "components/table/zeltim_table.h"
#include "platform/db/types/dataset_state.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/shell/shell.h"
#include "platform/ui/toolbar/tool_buttons.h"

namespace korvadin {

namespace {

constexpr const char* NO_PERIODS = "TANIMLI DÖNEM YOK.";
constexpr const char* PERIOD_IN_USE =
    "\r\nSİLMEYE ÇALIŞTIĞINIZ DÖNEM BAŞKA BİR KULLANICI TARAFINDAN KULLANILIYOR.\r\n\r\nDÖNEM "
    "SİLİNMEDİ.";
constexpr const char* WEB_SITE = "https://korvadin.example/";

void Warn(const std::string& Text) {
  zplat::MessageDlg(Text, zplat::TMsgDlgType::mtWarning, zplat::TMsgDlgButtons::mbOK);
}

bool FolderExists(const std::string& Folder) {
  std::error_code error;
  return std::filesystem::is_directory(Folder, error);
}

// The folder of a period without "/" at its end, as the period actions name it.
std::string PeriodFolderName(const std::string& Root, int32_t Period) {
  return Root + std::to_string(Period);
}

}  // namespace

int32_t TKRV::SelectedPeriod() const {
  // A row left unposted has no number yet, and the data root would stand for its folder.
  if (TDONEM->State() != zplat::TDataSetState::dsBrowse) TDONEM->Cancel();
  zplat::TField* id = TDONEM->FieldByName("REF_ID");
  if (id->IsNull() || id->AsInteger() <= 0)
    throw zplat::Exception("Seçili dönemin numarası yok; dönem listesi yenilenmeli.");
  return id->AsInteger();
}

std::string TKRV::SelectedPeriodFolder() const {
  return PeriodFolderName(EXE_YOL, SelectedPeriod());
}

bool TKRV::LocatePeriodName(const std::string& Name) {
  // The list is walked with its controls still, and left on the period found, as a locate
  // leaves it; when none is found it goes back to the row it was on.
  struct TWalk {
    zplat::TDataSet& List;
    zplat::TBookmark Start;
    bool Found = false;
    ~TWalk() {
      try {
        if (!Found && !Start.empty()) List.GotoBookmark(Start);
      } catch (...) {
        // A row gone meanwhile leaves the list where the walk ended.
      }
      List.EnableControls();
    }
  } walk{*TDONEM, {}};
  TDONEM->DisableControls();
  if (!TDONEM->IsEmpty() && TDONEM->BookmarkAvailable()) walk.Start = TDONEM->Bookmark();
  zplat::TField* names = TDONEM->FieldByName("DONEM_ADI");
  for (TDONEM->First(); !TDONEM->Eof(); TDONEM->Next()) {
    if (SameTurkishText(names->AsString(), Name)) {
      walk.Found = true;
      break;
    }
  }
  return walk.Found;
}

void TKRV::OfferRemovingRow(const char* Question) {
  if (zplat::MessageDlg(Question, zplat::TMsgDlgType::mtWarning, zplat::TMsgDlgButtons::mbYesNo) ==
      zplat::mrYes)
    TDONEM->Delete();
}

void TKRV::RzButton1Click() {
  Tyeni_donem_& dialog = *yeni_donem_;
  dialog.ShowModal();
  if (!dialog.drm) return;
  const std::string name = dialog.Edit1->text().toStdString();
  if (TDONEM->State() != zplat::TDataSetState::dsBrowse) TDONEM->Cancel();
  if (LocatePeriodName(name)) {
    Warn("İŞLEM DURDURULDU.\r\n\r\nGİRMEYE ÇALIŞTIĞINIZ DÖNEM TANIMLI.");
    return;
  }
  TDONEM->Append();
  try {
    TDONEM->FieldByName("DONEM_ADI")->SetAsString(name);
    TDONEM->FieldByName("SIFRE")->SetAsString(dialog.Edit2->text().toStdString());
    TDONEM->FieldByName("SIFRES")->SetAsBoolean(dialog.CheckBox1->isChecked());
    TDONEM->Post();
  } catch (...) {
    // An append left open would give the next action a row without a number.
    if (TDONEM->State() == zplat::TDataSetState::dsInsert) TDONEM->Cancel();
    throw;
  }
  const int32_t period = SelectedPeriod();
  const std::string folder = PeriodFolderName(EXE_YOL, period);
  std::filesystem::create_directories(folder);
  for (const char* attachments : ATTACHMENT_FOLDER_NAMES)
    std::filesystem::create_directories(folder + "/" + attachments);
  create_period_tables(folder);
}

void TKRV::create_period_tables(const std::string& Folder) {
  CreatePeriodTables(*OLUSTUR, Folder + "/");
  zplat::MessageDlg("\r\nDÖNEM BAŞARIYLA OLUŞTURULDU.", zplat::TMsgDlgType::mtInformation,
                    zplat::TMsgDlgButtons::mbOK);
}

void TKRV::RzButton2Click() {
  if (TDONEM->IsEmpty()) return Warn(NO_PERIODS);
  const int32_t period = SelectedPeriod();
  if (!FolderExists(PeriodFolderName(EXE_YOL, period))) {
    return OfferRemovingRow(
        "\r\nGİRİŞ YAPMAYA ÇALIŞTIĞINIZ DÖNEM BİLGİLERİ BULUNAMADI.\r\n\r\nDÖNEMİ LİSTEDEN "
        "SİLMEK İSTERMİSİNİZ.");
  }
  const std::string password = TDONEM->FieldByName("SIFRE")->AsString();
  if (TDONEM->FieldByName("SIFRES")->AsBoolean() && !password.empty()) {
    std::string typed;
    if (!zplat::InputQuery("@*Giriş Şifresi?",
                           "Giriş yapmaya çalıştığınız dönem şifre korumalı. Dönem şifresini "
                           "giriniz.",
                           typed))
      return;
    if (!PeriodPasswordMatches(typed, password)) return Warn("\r\nŞifre hatalı !");
  }
  OpenPeriod(period);
}

void TKRV::OpenPeriod(int32_t Period) {
  const std::string name = TDONEM->FieldByName("DONEM_ADI")->AsString();
  try {
    dbnm->Close();
    dbnm->SetDirectory(PeriodFolderName(EXE_YOL, Period));
    dbnm->Open();
    aktif_kullanici = Period;
    fullPath_ = PeriodFolderName(EXE_YOL, Period) + "/";
    MigrateFileNumbers(*DBtx);
    for (zeltim::TZELTIMTable* registers : {TGELEN.get(), TGIDEN.get()}) {
      registers->SetFiltered(false);
      registers->SetFilter("");
    }
    TGELEN->Open();
    TGIDEN->Open();
    ShowPeriodReminders(*this);
  } catch (...) {
    // Back to the start page's state, so that a backup or the exit does not take this
    // period for the open one.
    aktif_kullanici = -1;
    fullPath_.clear();
    CloseReminders(*this);
    TGELEN->Close();
    TGIDEN->Close();
    DBtx->Close();
    dbnm->Close();
    throw;
  }
  ShowPage(KayitlarPage);
  // The register the toggles name opens ready for work, whatever page the period was left
  // from: the reports page disables the record buttons, and its hidden date box held the focus.
  ShowRegister(GELENX->isChecked() ? GelenPage : GidenPage, ActiveRegister());
  ActiveGrid().setFocus();
  setWindowTitle(QString::fromStdString("KORVADIN [" + name + "]"));
  // The registers take the whole screen on every entry. The window takes the screen's room
  // before it asks to be maximised, so that the toolbar has it even where the window manager
  // maximises late, or declines a window whose size was fixed a moment ago (the start page's).
  if (QScreen* screen = this->screen()) setGeometry(screen->availableGeometry());
  showMaximized();
}

void TKRV::RzToolbarButton10Click() {
  SaveEntriesBeingTyped();
  aktif_kullanici = -1;
  CloseReminders(*this);
  TGELEN->Close();
  TGIDEN->Close();
  showNormal();
  // The start page first, then its size: a size set while the register page shows is held to
  // that page's minimum.
  ShowPage(GirisPage);
  SetWindowSize(439, 409);
  // The next entry starts on the incoming register; the record buttons keep their state.
  RegisterPages->setCurrentWidget(GelenPage);
  RegisterToggles->SetDown(GELENX);
  CentreOnScreen();
  setWindowTitle(QStringLiteral("KORVADIN [ Ücretsiz Bir Yazılımdır ]"));
}

void TKRV::RzButton3Click() {
  if (TDONEM->IsEmpty()) return Warn(NO_PERIODS);
  const std::string folder = SelectedPeriodFolder();
  if (!FolderExists(folder)) {
    return OfferRemovingRow(
        "\r\nSİLMEYE ÇALIŞTIĞINIZ DÖNEM BİLGİLERİ BULUNAMADI.\r\n\r\nDÖNEMİ LİSTEDEN SİLMEK "
        "İSTERMİSİNİZ.");
  }
  Tdonem_sil& dialog = *donem_sil;
  dialog.ShowModal(TDONEM->FieldByName("SIFRE")->AsString());
  if (!dialog.drm) return;
  dbnm->Close();
  // A period made in this run left the creating query's temporary database on its folder,
  // and with it the folder's lock file.
  OLUSTUR->Close();
  OLUSTUR->UnPrepare();
  zeltim::MainSession()->DropConnections();
  {
    // A colleague working in the period would go on saving into tables no period names, with
    // the attachments gone: nothing is deleted while another program has a table open, and
    // the tables stay held here until the row has gone, so that no one comes in meanwhile.
    std::optional<TPeriodTablesHold> hold;
    try {
      hold.emplace(folder + "/");
    } catch (const EPeriodInUse&) {
      return Warn(PERIOD_IN_USE);
    }
    // A folder that cannot be listed stops here, with the period listed and whole.
    CheckFolderTree(folder);
    TDONEM->Delete();
  }
  delete_folder_tree(folder);
}

void TKRV::delete_folder_tree(const std::string& Folder) {
  std::string folder = Folder;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  const bool below_root = folder.size() > EXE_YOL.size() && folder.starts_with(EXE_YOL);
  const std::string number = below_root ? folder.substr(EXE_YOL.size()) : std::string();
  const bool period_number = !number.empty() && number.size() <= 10 && number[0] != '0' &&
                             number.find_first_not_of("0123456789") == std::string::npos;
  if (!period_number)
    throw zplat::Exception("Bir dönem klasörü olmayan klasör silinmez: " + Folder);
  DeleteFolderTree(folder);
}

void TKRV::RzButton6Click() {
  if (TDONEM->IsEmpty()) {
    zplat::Dialogs().MessageBox("Kayıtlı hiçbir dönem yok...", "Dikkat",
                                zplat::TMsgDlgButtons::mbOK, zplat::TMsgBoxIcon::Warning, 1);
    return;
  }
  dbnm->Close();
  TDONEM->Close();
  try {
    ShowMaintenanceWindow(this);
  } catch (...) {
    TDONEM->Open();
    throw;
  }
  TDONEM->Open();
}

void TKRV::RzButton9Click() {
  if (TDONEM->IsEmpty()) return Warn(NO_PERIODS);
  SelectedPeriod();  // the row must be a posted period
  sifre_degis->ShowModal(*TDONEM);
}

void TKRV::RzButton4Click() { AYAR_FORMU->ShowModal(); }

void TKRV::Label1Click() { ucretsiz_yazilimlar_icin_bilgi->ShowModeless(); }

void TKRV::RzButton5Click() { zplat::OpenForUser(WEB_SITE); }

}  // namespace korvadin
