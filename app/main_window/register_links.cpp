// The register page's doors to other windows: the search dialog and the attachments of the
// current record.
#include <QToolButton>

#include "app/attachments/attachments_window.h"
#include "app/main_window/krv_window.h"
#include "app/search/search_dialog.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/dialogs/dialog_service.h"

namespace korvadin {

namespace {

bool Posted(zeltim::TZELTIMTable& Register) {
  zplat::TField* id = Register.FieldByName("REF_ID");
  return !id->IsNull() && id->AsInteger() != 0;
}

// The attachments of Register's current record (Which: 1 incoming, 2 outgoing). A record not
// yet posted has no number to attach to: it is posted first when the user agrees.
void ShowAttachments(zeltim::TZELTIMTable& Register, int32_t Which) {
  if (!Posted(Register)) {
    if (zplat::Dialogs().MessageBox("\r\nEvrak kaydı yapılmamış.\r\n\r\nYapılsın mı?", "Dikkat",
                                    zplat::TMsgDlgButtons::mbYesNo, zplat::TMsgBoxIcon::Question,
                                    1) != zplat::mrYes)
      return;
    Register.Edit();
    Register.Post();
    // Without a number the window would list and take files for no record.
    if (!Posted(Register)) return;
  }
  gg_dosyalar->gelen1_giden2 = Which;
  gg_dosyalar->master_id = Register.FieldByName("REF_ID")->AsInteger();
  gg_dosyalar->ShowModal();
}

}  // namespace

void TKRV::RzToolbarButton11Click() {
  sorgu->SetRadioItem(0, GELENX->isChecked() ? "Geldiği Yer" : "Gittiği Yer");
  sorgu->ShowModal();
}

void TKRV::BtnAttachFilesClick() {
  if (GELENX->isChecked()) {
    WWGELENURLOpen();
  } else {
    WWGIDENURLOpen();
  }
}

void TKRV::WWGELENURLOpen() { ShowAttachments(*TGELEN, 1); }

void TKRV::WWGIDENURLOpen() { ShowAttachments(*TGIDEN, 2); }

}  // namespace korvadin
