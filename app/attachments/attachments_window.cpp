#include "app/attachments/attachments_window.h"

#include <sys/stat.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <cerrno>
#include <filesystem>

#include "app/data/data_layout.h"
#include "app/letter_editor/letter_editor.h"
#include "app/main_window/krv_window.h"
#include "components/query/zeltim_query.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/shell/shell.h"

namespace korvadin {

Tgg_dosyalar* gg_dosyalar = nullptr;

namespace {

constexpr const char* FAILED = "Başarısız";

// The name after the path's last folder delimiter.
std::string FileNameOf(const std::string& Path) {
  const size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// The name's extension with its dot, from the last dot on; empty without one.
std::string ExtensionOf(const std::string& Name) {
  const size_t dot = Name.rfind('.');
  return dot == std::string::npos ? std::string() : Name.substr(dot);
}

// A plain file at Path. A stored extension holding a folder delimiter names no copy, so a
// doctored row never reaches outside the attachment folder.
bool CopyExists(const std::string& Path, const std::string& Extension) {
  if (Extension.find('/') != std::string::npos) return false;
  struct stat info;
  return stat(Path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Anything at Path, a dangling link included.
bool SomethingAt(const std::string& Path) {
  struct stat info;
  return lstat(Path.c_str(), &info) == 0;
}

void Warn(const std::string& Text) {
  zplat::MessageDlg(Text, zplat::TMsgDlgType::mtWarning, zplat::TMsgDlgButtons::mbOK);
}

void ShowFailure(const std::string& Text) {
  zplat::Dialogs().MessageBox(Text, FAILED, zplat::TMsgDlgButtons::mbOK, zplat::TMsgBoxIcon::Error,
                              1);
}

zeltim::TZELTIMQuery& List() { return *KRV->SQL_GGFILES; }
zeltim::TZELTIMQuery& Statements() { return *KRV->SQL_INSREC; }

void RunStatement(const std::string& SQL) {
  zeltim::TZELTIMQuery& query = Statements();
  query.Close();
  query.SQL().Clear();
  query.SQL().Add(SQL);
  query.ExecSQL();
}

// The REF_ID the last insert of this session got.
int32_t LastIdentity() {
  zeltim::TZELTIMQuery& query = Statements();
  query.Close();
  query.SQL().Clear();
  query.SQL().Add("select @@IDENTITY");
  query.Open();
  const int32_t id = query.Fields()[0]->AsInteger();
  query.Close();
  return id;
}

}  // namespace

Tgg_dosyalar::Tgg_dosyalar(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("gg_dosyalar"));
  wwDBGrid1 = new zplat::TDataGrid(this);
  zplat::TDataGridOptions options;
  options.Editing = false;
  options.RowSelect = true;
  options.InsertDeleteKeys = false;
  wwDBGrid1->SetOptions(options);
  wwDBGrid1->SetDesignedColumns(
      {{"ORJ_FILE_NAME", 42, "Aktif Evrak Kaydına Bağlı Dosyalar", true, false}});
  wwDBGrid1->OnDblClick = [this](zplat::TDataGrid*) {
    zplat::RunGuarded([this] { RzButton1Click(); });
  };
  RzButton1 = new QPushButton(QStringLiteral("Dosyayı Aç..."), this);
  RzButton2 = new QPushButton(QStringLiteral("Dosyayı Sil"), this);
  RzButton3 = new QPushButton(QStringLiteral("Yeni Dosya Ekle..."), this);
  RzButton4 = new QPushButton(QStringLiteral("Yazı Hazırla..."), this);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {RzButton1, RzButton2, RzButton3, RzButton4}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(wwDBGrid1, 1);
  layout->addLayout(buttons);
  resize(560, 320);

  opdlg.Title = "Evrak'a eklemek istediğiniz dosyayı seçiniz";
  opdlg.Filter =
      "Tüm Dosyalar|*.*|Word|*.doc;*.docx;*.rtf|Excel|*.xls;*.xlsx|Text|*.txt|Arşiv|*.zip;*.rar|"
      "Resim|*.bmp;*.jpg;*.png;*.gif;*.jpeg";
  opdlg.MustExist = true;

  // F12 closes whichever control has the focus.
  auto* close = new QShortcut(QKeySequence(Qt::Key_F12), this);
  close->setContext(Qt::WindowShortcut);
  connect(close, &QShortcut::activated, this, &QDialog::reject);
  zplat::ConnectGuarded(RzButton1, &QPushButton::clicked, this, [this](bool) { RzButton1Click(); });
  zplat::ConnectGuarded(RzButton2, &QPushButton::clicked, this, [this](bool) { RzButton2Click(); });
  zplat::ConnectGuarded(RzButton3, &QPushButton::clicked, this, [this](bool) { RzButton3Click(); });
  zplat::ConnectGuarded(RzButton4, &QPushButton::clicked, this, [this](bool) { RzButton4Click(); });
  gg_dosyalar = this;
}

Tgg_dosyalar::~Tgg_dosyalar() {
  if (gg_dosyalar == this) gg_dosyalar = nullptr;
  wwDBGrid1->SetDataSource(nullptr);
}

void Tgg_dosyalar::ShowModal() {
  FormShow();
  // The list is closed however the showing ends.
  struct TClose {
    Tgg_dosyalar* Window;
    ~TClose() { Window->FormClose(); }
  } close{this};
  wwDBGrid1->SetDataSource(KRV->dSQL_GGFILES.get());
  if (QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  exec();
}

void Tgg_dosyalar::FormShow() {
  dirx = KRV->fullPath_ + ATTACHMENT_FOLDER_NAMES[gelen1_giden2 == 1 ? 0 : 1] + "/";
  ReopenList();
  setWindowTitle(QString::fromStdString(
      std::string(gelen1_giden2 == 1 ? "Dosyalar [Gelen Evrak]" : "Dosyalar [Giden Evrak]") +
      " - Referans : " + std::to_string(master_id)));
}

void Tgg_dosyalar::FormClose() {
  wwDBGrid1->SetDataSource(nullptr);
  List().Close();
}

void Tgg_dosyalar::ReopenList() {
  zeltim::TZELTIMQuery& list = List();
  list.Close();
  list.SQL().Clear();
  list.SQL().Add("select * from ggFiles where (MASTER_ID = " + std::to_string(master_id) +
                 ") and (GE1_GI2 = " + std::to_string(gelen1_giden2) + ") Order By REF_ID asc");
  list.Open();
}

std::string Tgg_dosyalar::CurrentCopy() const {
  return dirx + AttachmentCopyName(List().FieldByName("REF_ID")->AsInteger(),
                                   List().FieldByName("EXTENSION")->AsString());
}

void Tgg_dosyalar::RzButton1Click() {
  if (List().IsEmpty()) return;
  const std::string path = CurrentCopy();
  if (CopyExists(path, List().FieldByName("EXTENSION")->AsString())) {
    zplat::OpenForUser(path);
  } else {
    Warn("\r\nDosya bulunamadı :" + path);
  }
}

void Tgg_dosyalar::RzButton2Click() {
  if (List().IsEmpty()) return;
  const std::string path = CurrentCopy();
  if (!CopyExists(path, List().FieldByName("EXTENSION")->AsString())) {
    Warn("\r\nDosya bulunamadı : " + path);
    return;
  }
  if (zplat::Dialogs().MessageBox(
          "\r\nAktif dosya aktif evraktan silinecek.\r\n\r\nişleme devam edilsin mi?", "Dikkat",
          zplat::TMsgDlgButtons::mbYesNo, zplat::TMsgBoxIcon::Warning, 2) != zplat::mrYes)
    return;
  const int32_t id = List().FieldByName("REF_ID")->AsInteger();
  std::error_code error;
  if (!std::filesystem::remove(path, error)) Warn("\r\nDosya silinemedi : " + path);
  RunStatement("delete from ggFiles Where REF_ID = " + std::to_string(id));
  ReopenList();
}

void Tgg_dosyalar::RzButton3Click() {
  if (!zplat::Dialogs().OpenFile(opdlg)) return;
  add_attachment(opdlg.FileName, "");
}

void Tgg_dosyalar::RzButton4Click() {
  const std::string letter = KRV->EXE_YOL + "tmp.rtf";
  // A letter left from before must not be taken for the one written now.
  std::error_code error;
  if (SomethingAt(letter) && !std::filesystem::remove(letter, error)) {
    Warn("\r\nGeçici dosya silinemiyor!\r\n\r\n" + letter);
    return;
  }
  MainForm->ShowModal();
  if (!SomethingAt(letter)) return;
  // The letter file goes once it is attached, or when attaching it fails.
  struct TRemove {
    const std::string& Path;
    ~TRemove() {
      std::error_code ignored;
      std::filesystem::remove(Path, ignored);
    }
  } remove{letter};
  add_attachment(letter, MainForm->FileTitle);
}

std::string Tgg_dosyalar::sql_text_literal(const std::string& Text, bool Quote) {
  const std::string safe = RemoveUnsafeCharacters(Text);
  return Quote ? "'" + safe + "'" : safe;
}

void Tgg_dosyalar::add_attachment(const std::string& Path, const std::string& Title) {
  const std::string name = FileNameOf(Path);
  const std::string ext = ExtensionOf(name);
  RunStatement("insert into ggFiles (MASTER_ID,ORJ_FILE_NAME,EXTENSION,GE1_GI2) Values(" +
               std::to_string(master_id) + "," +
               sql_text_literal(Title.empty() ? name : Title, true) + "," +
               sql_text_literal(ext, true) + "," + std::to_string(gelen1_giden2) + ")");
  // The row this insert made, whatever other processes added to the record meanwhile.
  const int32_t id = LastIdentity();
  bool copied = false;
  try {
    ReopenList();
    if (!List().Locate("REF_ID", zplat::TVariant(id), 0)) return;
    // Named by the extension read back, as opening and deleting will name it.
    const std::string target =
        dirx + AttachmentCopyName(id, List().FieldByName("EXTENSION")->AsString());
    // An existing file is never touched: a copy left under this number stays as it is.
    int error = EEXIST;
    if (!SomethingAt(target)) {
      std::error_code ignored;
      std::filesystem::create_directories(dirx, ignored);
      copied = zplat::CopyFileNoReplace(Path, target);
      error = errno;
    }
    if (!copied)
      ShowFailure((error == EEXIST ? "Dosya Mevcut : " : "Dosya kopyalanamadı : ") + target);
  } catch (...) {
    // A row without its copy would be listed as attached.
    try {
      RemoveRow(id);
    } catch (...) {
    }
    throw;
  }
  // A row without its copy would be listed as attached and open nothing, or another file.
  if (!copied) RemoveRow(id);
}

void Tgg_dosyalar::RemoveRow(int32_t Id) {
  RunStatement("delete from ggFiles Where REF_ID = " + std::to_string(Id));
  ReopenList();
}

}  // namespace korvadin
