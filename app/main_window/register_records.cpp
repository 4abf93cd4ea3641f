// The record actions of the register page: new, save, cancel, the moves, the record view,
// deleting a record together with its attachments, and the serial number a record is given
// when it is posted without one.
#include <QToolButton>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/data/data_layout.h"
#include "app/data/register_fields.h"
#include "app/main_window/krv_window.h"
#include "app/main_window/serial_number.h"
#include "components/query/zeltim_query.h"
#include "components/table/zeltim_table.h"
#include "platform/db/dataset/data_source.h"
#include "platform/db/types/dataset_state.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/record_view/record_view.h"
#include "platform/ui/user_edit/user_edit.h"

namespace korvadin {

namespace {

bool Editing(const zplat::TDataSet& Register) {
  return Register.State() == zplat::TDataSetState::dsEdit ||
         Register.State() == zplat::TDataSetState::dsInsert;
}

// The tail of the attachment statements: the rows of one register.
std::string RegisterTail(TRegister Register) {
  return ") and (GE1_GI2 = " + std::to_string(static_cast<int>(Register)) + ")";
}

// Whether a copy's name stays inside its folder; the rows are read back from a file anyone
// could have changed.
bool PlainFileName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." &&
         Name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

void TKRV::RzToolbarButton1Click() {
  ActiveRegister().Append();
  zplat::TDataGrid& grid = ActiveGrid();
  grid.SetSelectedField("YER");
  grid.setFocus();
}

void TKRV::RzToolbarButton2Click() {
  zeltim::TZELTIMTable& shown = ActiveRegister();
  // On an empty register the edit inserts a record, so "Kaydet" alone makes one. A record a
  // colleague changed or deleted since it was shown refuses the edit: the register then shows
  // it as stored, so that the refusal is not met again at the next press.
  try {
    shown.Edit();
  } catch (...) {
    return zplat::ShowRefusedEdit(&shown, std::current_exception());
  }
  shown.Post();
}

void TKRV::SaveEntriesBeingTyped() {
  // What the clerk typed is never thrown away by the exit or by leaving the period: an entry
  // being typed or changed is posted, the open cell's text first, as "Kaydet" posts it; an
  // unchanged new one goes, as it does when the clerk moves off it. A refused save throws,
  // after its one box, and the caller stops there with the entry and its text kept.
  for (zeltim::TZELTIMTable* shown : {TGELEN.get(), TGIDEN.get()})
    if (shown->Active() && Editing(*shown)) shown->CheckBrowseMode();
}

void TKRV::RzToolbarButton4Click() { ActiveRegister().Cancel(); }
void TKRV::RzToolbarButton5Click() { ActiveRegister().First(); }
void TKRV::RzToolbarButton6Click() { ActiveRegister().Prior(); }
void TKRV::RzToolbarButton7Click() { ActiveRegister().Next(); }
void TKRV::RzToolbarButton8Click() { ActiveRegister().Last(); }

void TKRV::RzToolbarButton3Click() {
  // The same titles for both registers.
  std::vector<zplat::TRecordViewField> fields;
  for (const TRegisterColumn& column : RegisterTableColumns())
    if (column.InRecordView) fields.push_back({column.Name, column.Title.Incoming});
  zplat::TRecordView rww(GELENX->isChecked() ? DGELEN.get() : DGIDEN.get(), std::move(fields),
                         this);
  rww.setObjectName(QStringLiteral("rww"));
  rww.exec();
}

void TKRV::RzToolbarButton9Click() {
  const bool incoming = GELENX->isChecked();
  zeltim::TZELTIMTable& shown = incoming ? *TGELEN : *TGIDEN;
  const TRegister which = incoming ? TRegister::Incoming : TRegister::Outgoing;
  if (shown.State() == zplat::TDataSetState::dsInsert) {
    shown.Cancel();
    return;
  }
  if (shown.IsEmpty()) return;
  if (zplat::Dialogs().MessageBox("Aktif kayıt silinecek.\r\n\r\nişleme devam edilsin mi?",
                                  "Dikkat", zplat::TMsgDlgButtons::mbYesNo,
                                  zplat::TMsgBoxIcon::Warning, 2) != zplat::mrYes)
    return;
  const std::string record = std::to_string(shown.FieldByName("REF_ID")->AsInteger());
  // A record a colleague changed or deleted since it was shown is refused, and the register
  // then shows it as stored: the next "Sil" asks about that version. Its attachments stay.
  if (!zplat::DeleteRecord(shown)) return;

  const std::string folder = fullPath_ + ATTACHMENT_FOLDER_NAMES[incoming ? 0 : 1] + "/";
  SQL_GGFILES->Close();
  SQL_GGFILES->SQL().SetText("select * from ggFiles where (MASTER_ID = " + record +
                             RegisterTail(which));
  SQL_GGFILES->Open();
  for (SQL_GGFILES->First(); !SQL_GGFILES->Eof(); SQL_GGFILES->Next()) {
    const std::string copy = AttachmentCopyName(SQL_GGFILES->FieldByName("REF_ID")->AsInteger(),
                                                SQL_GGFILES->FieldByName("EXTENSION")->AsString());
    if (!PlainFileName(copy)) continue;
    // A copy that cannot go stays in the folder; its row goes all the same.
    std::error_code ignored;
    std::filesystem::remove(folder + copy, ignored);
  }
  SQL_GGFILES->Close();
  SQL_INSREC->Close();
  SQL_INSREC->SQL().SetText("delete from ggFiles where (MASTER_ID = " + record +
                            RegisterTail(which));
  SQL_INSREC->ExecSQL();
}

int64_t TKRV::next_serial_number(const std::string& Table) {
  SQL_NEW_REC->Close();
  SQL_NEW_REC->SQL().SetText("select MAX(SN) as MAXN from " + Table);
  SQL_NEW_REC->Open();
  zplat::TField* maximum = SQL_NEW_REC->FieldByName("MAXN");
  const std::optional<double> value =
      maximum->IsNull() ? std::nullopt : std::optional<double>(maximum->AsFloat());
  SQL_NEW_REC->Close();
  return SerialNumberAfter(value);
}

void TKRV::GiveSerialNumber(zeltim::TZELTIMTable& Register, std::optional<double>& Given) {
  if (!Editing(Register)) return;
  zplat::TField* serial = Register.FieldByName("SN");
  // A number this step gave before counts as empty: the post that carried it failed, most
  // likely because another process took it meanwhile.
  const bool ours = Given && !serial->IsNull() && serial->AsFloat() == *Given;
  if (!serial->IsNull() && !ours) return;
  Given.reset();
  const double next = static_cast<double>(next_serial_number(Register.TableName()));
  serial->SetAsFloat(next);
  Given = next;
}

void TKRV::TGELENBeforePost(zplat::TDataSet*) { GiveSerialNumber(*TGELEN, FGivenGelen); }
void TKRV::TGIDENBeforePost(zplat::TDataSet*) { GiveSerialNumber(*TGIDEN, FGivenGiden); }

void TKRV::TGELENAfterPost(zplat::TDataSet* DataSet) {
  FGivenGelen.reset();
  kayit_kontrol(DataSet);
}

void TKRV::TGIDENAfterPost(zplat::TDataSet* DataSet) {
  FGivenGiden.reset();
  kayit_kontrol(DataSet);
}

}  // namespace korvadin
