// The register page "KAYITLAR": its toolbar, the two register grids and the pages around
// them, the registers' fields and events, the record-count text, the toggles between the
// registers and the page's function keys.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/data_layout.h"
#include "app/data/register_fields.h"
#include "app/main_window/krv_window.h"
#include "components/query/zeltim_query.h"
#include "components/table/zeltim_table.h"
#include "platform/db/dataset/data_source.h"
#include "platform/db/fields/field_classes.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/ini/ini_file.h"
#include "platform/ui/toolbar/status_bar.h"
#include "platform/ui/toolbar/tool_bar.h"
#include "platform/ui/toolbar/tool_buttons.h"

namespace korvadin {

namespace {

constexpr const char* LINK_TEXT = "Dosyalar...";
// Stands alone in the panel until the first count. kayit_kontrol then puts the register's name
// before it and the number after it, so twelve incoming records read "Gelen Evrak Kayıt Sayısı
// ->12".
constexpr const char* COUNT_TEXT = "Kayıt Sayısı ->";
constexpr int COUNT_PANEL_WIDTH = 150;
constexpr const char* HELP_TEXT =
    "\"Ekler...\" Bölümü yardımı ile mevcut evrak'a istediğiniz kadar yazı, dosya,..... "
    "ekleyebilirsiniz.";

// The grid columns of a register: "Ekler" the link to the record's attachments.
std::vector<zplat::TGridColumn> RegisterColumns(TRegister Register) {
  // The link column is put in by hand because it is no column of RegisterTableColumns. Coming
  // first in the list, it leads the designed columns.
  std::vector<zplat::TGridColumn> columns = {
      {LINK_FIELD, LINK_COLUMN_WIDTH, LINK_COLUMN_TITLE, false, true}};
  // A GridWidth of 0 keeps a column out of the grid only. AddFields does not look at the width, so
  // the table has a field for it all the same.
  for (const TRegisterColumn& column : RegisterTableColumns())
    if (column.GridWidth > 0)
      columns.push_back({column.Name, column.GridWidth, column.Title.For(Register), false, false});
  return columns;
}

// The table's columns, with the calculated link text after the record number.
void AddFields(zeltim::TZELTIMTable& Table, TRegister Register) {
  for (const TRegisterColumn& column : RegisterTableColumns()) {
    zplat::TField* field = AddRegisterField(Table, column, column.Type);
    // A null label means that the column has no caption of its own for this register, and the
    // field's display label is then left as it is.
    if (const char* label = column.Label.For(Register)) field->SetDisplayLabel(label);
    // Only REF_ID goes past this line, so the link field is made once per table and attached
    // before the next column's field. It is calculated: no stored column stands behind it, and its
    // text comes from the OnCalcFields handlers set in SetUpRegisters.
    if (std::string_view(column.Name) != "REF_ID") continue;
    zplat::TField* link = zplat::DefaultFieldClass(zplat::ftString)(&Table);
    link->SetFieldName(LINK_FIELD);
    link->SetSize(LINK_FIELD_SIZE);
    link->SetFieldKind(zplat::TFieldKind::fkCalculated);
    link->SetDataSet(&Table);
  }
}

// The section of a grid's layout file: the form's name followed by the grid's.
std::string LayoutSection(const zplat::TDataGrid& Grid) {
  // The grid named WWGELEN gives "KRVWWGELEN". The object name set in BuildRegisterGrids is thus
  // part of the stored layout's key: with another name, a layout already saved would no longer be
  // found.
  return "KRV" + Grid.objectName().toStdString();
}

// The page belongs to Pages, which deletes it with itself; callers keep a plain pointer. Name is
// read as UTF-8 because "GİDEN" has a letter outside ASCII.
QWidget* NewPage(QStackedWidget& Pages, const char* Name) {
  auto* page = new QWidget(&Pages);
  page->setObjectName(QString::fromUtf8(Name));
  Pages.addWidget(page);
  return page;
}

}  // namespace

// Gives both registers their fields, events and data sources, and makes the page's queries. TGELEN
// and TGIDEN must exist by now, and BuildRegisterGrids must come later, since it hands the sources
// made here to the grids.
void TKRV::SetUpRegisters() {
  DGELEN = std::make_unique<zplat::TDataSource>();
  DGIDEN = std::make_unique<zplat::TDataSource>();
  struct TSetUp {
    zeltim::TZELTIMTable& Table;
    zplat::TDataSource& Source;
    TRegister Register;
    // Refers to the window's own member, FGivenGelen or FGivenGiden. The event handlers bind to
    // that member through it, so they stay valid after the TSetUp rows have gone at the end of the
    // loop.
    std::optional<double>& Given;
  };
  for (const TSetUp& set : {TSetUp{*TGELEN, *DGELEN, TRegister::Incoming, FGivenGelen},
                            TSetUp{*TGIDEN, *DGIDEN, TRegister::Outgoing, FGivenGiden}}) {
    AddFields(set.Table, set.Register);
    set.Table.SetFilterOptions(zplat::foCaseInsensitive);
    // A number given before the register was closed belongs to no record now.
    set.Table.AfterOpen = [this, &Given = set.Given](zplat::TDataSet* Data) {
      Given.reset();
      // Data is of no account here: kayit_kontrol counts the register on the visible page. Opening
      // the hidden register therefore only writes the visible one's count again.
      kayit_kontrol(Data);
    };
    set.Table.AfterDelete = [this](zplat::TDataSet* Data) { kayit_kontrol(Data); };
    // A refresh shows the records as stored, a colleague's new and deleted ones too.
    set.Table.AfterRefresh = [this](zplat::TDataSet* Data) { kayit_kontrol(Data); };
    // Nor does a number given to a record that is then dropped.
    set.Table.AfterCancel = [&Given = set.Given](zplat::TDataSet*) { Given.reset(); };
    set.Source.SetDataSet(&set.Table);
  }
  // The post and calculation events have a handler for each register, so they are set outside the
  // loop.
  TGELEN->BeforePost = [this](zplat::TDataSet* Data) { TGELENBeforePost(Data); };
  TGIDEN->BeforePost = [this](zplat::TDataSet* Data) { TGIDENBeforePost(Data); };
  TGELEN->AfterPost = [this](zplat::TDataSet* Data) { TGELENAfterPost(Data); };
  TGIDEN->AfterPost = [this](zplat::TDataSet* Data) { TGIDENAfterPost(Data); };
  TGELEN->OnCalcFields = [this](zplat::TDataSet* Data) { TGELENCalcFields(Data); };
  TGIDEN->OnCalcFields = [this](zplat::TDataSet* Data) { TGIDENCalcFields(Data); };

  SQL_NEW_REC = std::make_unique<zeltim::TZELTIMQuery>();
  SQL_NEW_REC->SetDatabaseName("korvadin");
  // The field for the result column MAXN is made by hand as a float, in keeping with the given
  // numbers, which are held as double.
  zplat::TField* maximum = zplat::DefaultFieldClass(zplat::ftFloat)(SQL_NEW_REC.get());
  maximum->SetFieldName("MAXN");
  maximum->SetDataSet(SQL_NEW_REC.get());
  SQL_GGFILES = std::make_unique<zeltim::TZELTIMQuery>();
  SQL_GGFILES->SetDatabaseName("korvadin");
  SQL_INSREC = std::make_unique<zeltim::TZELTIMQuery>();
  SQL_INSREC->SetDatabaseName("korvadin");
}

// Builds the page from top to bottom, toolbar, registers, status bar, as the layout stacks its
// widgets in the order they are added. The layout must be there before BuildRegisterToolbar, which
// adds the bar to it, and the four inner pages before BuildRegisterGrids, which fills two of them.
void TKRV::BuildRegisterPage() {
  KayitlarPage = new QWidget(Notebook1);
  KayitlarPage->setObjectName(QStringLiteral("KAYITLAR"));
  KayitlarPage->installEventFilter(this);
  auto* layout = new QVBoxLayout(KayitlarPage);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildRegisterToolbar(KayitlarPage);

  RegisterPages = new QStackedWidget(KayitlarPage);
  GelenPage = NewPage(*RegisterPages, "GELEN");
  GidenPage = NewPage(*RegisterPages, "GİDEN");
  RaporlarPage = NewPage(*RegisterPages, "RAPORLAR");
  RapPage = NewPage(*RegisterPages, "RAP");
  // The stretch of 1 gives the registers the height that the toolbar and the status bar leave
  // over.
  layout->addWidget(RegisterPages, 1);
  BuildRegisterGrids();

  dcx = new zplat::TStatusBar(KayitlarPage);
  dcx->setObjectName(QStringLiteral("dcx"));
  dcx->SetPanels({COUNT_PANEL_WIDTH, 0});
  dcx->SetPanelText(0, COUNT_TEXT);
  dcx->SetPanelText(1, HELP_TEXT);
  layout->addWidget(dcx);

  // Matches the toggle that BuildRegisterToolbar has set down. ActiveRegister goes by the toggle
  // and kayit_kontrol by the page, so the two have to name the same register.
  RegisterPages->setCurrentWidget(GelenPage);
  Notebook1->addWidget(KayitlarPage);
}

void TKRV::BuildRegisterToolbar(QWidget* Page) {
  // Its "»" button reaches the buttons a narrow window cannot show.
  auto* bar = new zplat::TToolBar(Page);
  bar->setObjectName(QStringLiteral("RzToolbar1"));
  // The cast is unchecked: Page must already have a QVBoxLayout as its layout.
  static_cast<QVBoxLayout*>(Page->layout())->addWidget(bar);
  QStyle* style = QApplication::style();
  const QIcon none;
  // Run is copied into the button's handler along with the window pointer. The handler may
  // therefore outlive this function, although the helper itself refers to local variables.
  auto add = [&](const char* Caption, const char* Hint, const QIcon& Glyph, void (TKRV::*Run)()) {
    return zplat::AddToolButton(*bar, Caption, Hint, Glyph, [this, Run] { (this->*Run)(); });
  };

  RegisterToggles = new zplat::TToggleGroup(this);
  GELENX = RegisterToggles->Add(*bar, "Gelen Evrak [F5]", "Gelen Evraklar", none,
                                [this] { GELENXClick(); });
  GIDENX = RegisterToggles->Add(*bar, "Giden Evrak [F6]", "Giden Evraklar", none,
                                [this] { GIDENXClick(); });
  RegisterToggles->SetDown(GELENX);
  // Not a member of the toggle group, so one of the two registers stays chosen there and
  // ActiveRegister keeps its answer while reports are in use.
  RAPORX = new zplat::TMenuButton(*bar, "Raporlar", "Gelen / Giden Evrak Raporları", none);
  zplat::AddToolSeparator(*bar);
  RzToolbarButton1 = add("Yeni", "Yeni", none, &TKRV::RzToolbarButton1Click);
  RzToolbarButton2 = add("Kaydet", "Kaydet", none, &TKRV::RzToolbarButton2Click);
  BtnAttachFiles = add("Evrak Dosyaları",
                       "Aktif Evrak'a dosya(lar) eklemek veya ekli dosyaları görmek için "
                       "tıklayın [ F1 ]",
                       none, &TKRV::BtnAttachFilesClick);
  zplat::AddToolSeparator(*bar);
  RzToolbarButton4 = add("İptal", "Değişiklik İptali", none, &TKRV::RzToolbarButton4Click);
  RzToolbarButton9 = add("Sil", "Akti Kaydı Sil", none, &TKRV::RzToolbarButton9Click);
  zplat::AddToolSeparator(*bar);
  RzToolbarButton5 = add("", "İlk kayıt", style->standardIcon(QStyle::SP_MediaSkipBackward),
                         &TKRV::RzToolbarButton5Click);
  RzToolbarButton6 = add("", "Önceki Kayıt", style->standardIcon(QStyle::SP_MediaSeekBackward),
                         &TKRV::RzToolbarButton6Click);
  RzToolbarButton7 = add("", "Sonraki kayıt", style->standardIcon(QStyle::SP_MediaSeekForward),
                         &TKRV::RzToolbarButton7Click);
  RzToolbarButton8 = add("", "Son Kayıt", style->standardIcon(QStyle::SP_MediaSkipForward),
                         &TKRV::RzToolbarButton8Click);
  zplat::AddToolSeparator(*bar);
  RzToolbarButton11 = add("Bul", "Kayıt Arama [F3]", none, &TKRV::RzToolbarButton11Click);
  zplat::AddToolSeparator(*bar);
  RzToolbarButton3 = add("Tam Görünüm", "Tam görünüm", none, &TKRV::RzToolbarButton3Click);
  zplat::AddToolSeparator(*bar);
  RzToolbarButton10 = add("Giriş Sayfası", "Giriş sayfasına dön",
                          style->standardIcon(QStyle::SP_ArrowBack), &TKRV::RzToolbarButton10Click);
  // This button has both a caption and a glyph; the others made here have one or the other.
  RzToolbarButton10->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// Makes one grid for each register and stores it in WWGELEN or WWGIDEN. Needs the pages from
// BuildRegisterPage and the data sources from SetUpRegisters.
void TKRV::BuildRegisterGrids() {
  struct TGridSetUp {
    // A reference to the window's pointer, so that the assignment at the end of the loop sets the
    // member itself.
    zplat::TDataGrid*& Grid;
    const char* Name;
    QWidget* Page;
    zplat::TDataSource* Source;
    TRegister Register;
    void (TKRV::*URLOpen)();
  };
  for (const TGridSetUp& set : {TGridSetUp{WWGELEN, "WWGELEN", GelenPage, DGELEN.get(),
                                           TRegister::Incoming, &TKRV::WWGELENURLOpen},
                                TGridSetUp{WWGIDEN, "WWGIDEN", GidenPage, DGIDEN.get(),
                                           TRegister::Outgoing, &TKRV::WWGIDENURLOpen}}) {
    auto* grid = new zplat::TDataGrid(set.Page);
    grid->setObjectName(QString::fromUtf8(set.Name));
    zplat::TDataGridOptions options;
    options.Editing = true;
    options.InsertDeleteKeys = true;
    options.RowHeightPercent = 120;
    options.AlternatingRows = true;
    options.CellHints = set.Register == TRegister::Incoming;
    grid->SetOptions(options);
    grid->SetDesignedColumns(RegisterColumns(set.Register));
    grid->SetDataSource(set.Source);
    // A double click does the same as the "Tam Görünüm" button.
    grid->OnDblClick = [this](zplat::TDataGrid*) { RzToolbarButton3Click(); };
    // The member function pointer is copied, since the row it comes from is gone once the loop
    // ends.
    grid->OnURLOpen = [this, Run = set.URLOpen](zplat::TDataGrid*, zplat::TField*) {
      (this->*Run)();
    };
    auto* layout = new QVBoxLayout(set.Page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    set.Grid = grid;
  }
}

// Goes by the toggle, not by the page on show: it answers with a register even while a reports
// page is visible, the outgoing one whenever GELENX is not down.
zeltim::TZELTIMTable& TKRV::ActiveRegister() const {
  return GELENX->isChecked() ? *TGELEN : *TGIDEN;
}

zplat::TDataGrid& TKRV::ActiveGrid() const { return GELENX->isChecked() ? *WWGELEN : *WWGIDEN; }

// The page changes before kayit_kontrol runs, because that method picks the register to count from
// the current page. The toggles are not touched here; a caller that does not come from a toggle
// button has to set them.
void TKRV::ShowRegister(QWidget* Page, zeltim::TZELTIMTable& Register) {
  // The reports page disables these buttons, so coming back to a register has to enable them
  // again.
  enable_record_buttons(true);
  RegisterPages->setCurrentWidget(Page);
  // The filter goes, its text stays for the search dialog.
  Register.SetFiltered(false);
  kayit_kontrol(&Register);
}

void TKRV::GELENXClick() { ShowRegister(GelenPage, *TGELEN); }

void TKRV::GIDENXClick() { ShowRegister(GidenPage, *TGIDEN); }

// The toggles, the reports menu, BtnAttachFiles and the way back to the start page are left out on
// purpose of this list: with the record buttons disabled, the user can still choose a register or
// leave the period.
void TKRV::enable_record_buttons(bool Enabled) {
  for (QToolButton* button :
       {RzToolbarButton1, RzToolbarButton2, RzToolbarButton4, RzToolbarButton9, RzToolbarButton5,
        RzToolbarButton6, RzToolbarButton7, RzToolbarButton8, RzToolbarButton11, RzToolbarButton3})
    button->setEnabled(Enabled);
}

// The argument is ignored, so that events of either table can call this. The count shown belongs
// to the visible page, and on the reports pages the text stays as it was.
void TKRV::kayit_kontrol(zplat::TDataSet*) {
  QWidget* page = RegisterPages->currentWidget();
  const bool incoming = page == GelenPage;
  if (!incoming && page != GidenPage) return;
  zeltim::TZELTIMTable& shown = incoming ? *TGELEN : *TGIDEN;
  // A closed register has no records to count; the panel keeps its last text.
  if (!shown.Active()) return;
  const std::string text = std::string(incoming ? "Gelen Evrak " : "Giden Evrak ") + COUNT_TEXT +
                           std::to_string(shown.RecordCount());
  // The panel widens when the count needs more than its 150 pixels.
  dcx->SetPanelText(0, text);
}

// The text is the same for each record, whether or not it has attachments.
void TKRV::TGELENCalcFields(zplat::TDataSet* DataSet) {
  DataSet->FieldByName(LINK_FIELD)->SetAsString(LINK_TEXT);
}

void TKRV::TGIDENCalcFields(zplat::TDataSet* DataSet) {
  DataSet->FieldByName(LINK_FIELD)->SetAsString(LINK_TEXT);
}

// Returns true when the key was used up here, and false for other keys or while another page, such
// as the start page, is showing.
bool TKRV::FormKeyDown(int Key) {
  if (Notebook1->currentWidget() != KayitlarPage) return false;
  switch (Key) {
    case Qt::Key_F1:
      zplat::RunGuarded([this] { BtnAttachFilesClick(); });
      return true;
    case Qt::Key_F3:
      zplat::RunGuarded([this] { RzToolbarButton11Click(); });
      return true;
    case Qt::Key_F5:
      zplat::RunGuarded([this] { GELENXClick(); });
      // The key does not go through the toggle button, so the toggle is set here. Without this,
      // ActiveRegister and ActiveGrid would go on naming the register just left.
      RegisterToggles->SetDown(GELENX);
      return true;
    case Qt::Key_F6:
      zplat::RunGuarded([this] { GIDENXClick(); });
      RegisterToggles->SetDown(GIDENX);
      return true;
    default:
      return false;
  }
}

// Runs after BuildRegisterGrids, as it takes the grid pointers by value. Each register has its own
// file, so one can have a stored layout and the other not.
void TKRV::LoadGridLayouts() {
  for (auto [grid, file] : {std::pair{WWGELEN, GridLayoutFile(TRegister::Incoming)},
                            std::pair{WWGIDEN, GridLayoutFile(TRegister::Outgoing)}}) {
    std::error_code error;
    // With no file yet, the grid keeps its designed columns. The error code form does not throw: a
    // path that cannot be examined counts as missing.
    if (!std::filesystem::exists(file, error)) continue;
    grid->LoadLayout(zplat::TIniFile(file), LayoutSection(*grid));
  }
}

// Writes to the same files and sections that LoadGridLayouts reads; a change to either name must
// be made for both.
void TKRV::SaveGridLayouts() {
  for (auto [grid, file] : {std::pair{WWGELEN, GridLayoutFile(TRegister::Incoming)},
                            std::pair{WWGIDEN, GridLayoutFile(TRegister::Outgoing)}}) {
    zplat::TIniFile ini(file);
    grid->SaveLayout(ini, LayoutSection(*grid));
  }
}

}  // namespace korvadin
