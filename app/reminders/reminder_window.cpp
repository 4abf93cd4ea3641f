/*
 * Builds a two-tab window over the main window's reminder queries and handles its buttons, keys
 * and closing. The queries and data sources belong to the main window, so they must exist before
 * the constructor runs. "Tamam", plain Escape and a close() from elsewhere all end in closeEvent,
 * which closes both queries. A double click or Button2 takes the current row of the tab shown and
 * asks the table about it again before the attachments open.
 */
#include "app/reminders/reminder_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <stdexcept>

#include "app/main_window/krv_window.h"
#include "app/reminders/period_reminders.h"
#include "app/reminders/record_attachments.h"
#include "components/query/zeltim_query.h"
#include "platform/db/fields/field.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/grid/data_grid.h"

namespace korvadin {

Tuyari_sistemi* uyari_sistemi = nullptr;

namespace {

TKRV& MainWindow() {
  // FMain is a reference and needs a real object, so a missing main window stops the construction
  // here.
  if (KRV == nullptr) throw std::logic_error("The reminder window needs the main window.");
  return *KRV;
}

// The columns of a tab: the number and unit columns differ between the two registers.
std::vector<zplat::TGridColumn> ReminderColumns(int NumberWidth, const char* UnitTitle) {
  return {{"UYARI_TARIH", 10, "Uyarı Tarihi", true, false},
          {"SN", 10, "Sn", true, false},
          {"YER", 40, "Geldiği Yer", true, false},
          {"NOSU", NumberWidth, "Nosu", true, false},
          {"TARIH", 10, "Tarihi", true, false},
          {"CINSI", 30, "Cinsi", true, false},
          {"EKI", 30, "Eki", true, false},
          {"OZU", 30, "Özü", true, false},
          {"CNO", 30, "Cevap No", true, false},
          {"DNO", 10, "Dosya No", true, false},
          {"BIRIM_ADI", 30, UnitTitle, true, false}};
}

}  // namespace

Tuyari_sistemi::Tuyari_sistemi(QWidget* Parent) : QWidget(Parent, Qt::Tool), FMain(MainWindow()) {
  setObjectName(QStringLiteral("uyari_sistemi"));
  setWindowTitle(QStringLiteral("Gelen/Giden Evrak Uyarısı"));
  PageControl1 = new QTabWidget(this);
  zplat::TDataGridOptions options;
  options.Editing = false;
  options.RowSelect = true;
  options.AlternatingRows = true;
  options.InsertDeleteKeys = false;
  // Grid is a reference to the member pointer, so each call fills in wwDBGrid1 or wwDBGrid2 while
  // it builds the page around it.
  const auto addTab = [&](const char* Caption, zplat::TDataSource* Source, int NumberWidth,
                          const char* UnitTitle, zplat::TDataGrid*& Grid) {
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    Grid = new zplat::TDataGrid(page);
    Grid->SetOptions(options);
    Grid->SetDesignedColumns(ReminderColumns(NumberWidth, UnitTitle));
    Grid->SetDataSource(Source);
    // A double click does the same as Button2. This callback is assigned directly, not through
    // ConnectGuarded, so it calls RunGuarded itself.
    Grid->OnDblClick = [this](zplat::TDataGrid*) { zplat::RunGuarded([this] { Button2Click(); }); };
    layout->addWidget(Grid);
    PageControl1->addTab(page, QString::fromUtf8(Caption));
    return page;
  };
  TabSheet1 = addTab("Gelen Evraklar", FMain.dSQL_Gelen.get(), 20, "Geldiği Birim", wwDBGrid1);
  TabSheet2 = addTab("Giden Evraklar", FMain.dSQL_Giden.get(), 30, "Gittiği Birim", wwDBGrid2);

  Button1 = new QPushButton(QStringLiteral("Tamam"), this);
  Button2 = new QPushButton(QStringLiteral("Dosya eklerini Göster"), this);
  auto* panel = new QHBoxLayout;
  panel->addStretch();
  panel->addWidget(Button2);
  panel->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(panel);
  zplat::ConnectGuarded(Button1, &QPushButton::clicked, this, [this](bool) { Button1Click(); });
  zplat::ConnectGuarded(Button2, &QPushButton::clicked, this, [this](bool) { Button2Click(); });

  resize(760, 300);
  // Centred on the screen's free area: at 760 by 300 the corner lies 380 to the left of the centre
  // and 150 above it.
  if (QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  // Set last, so an exception earlier in the constructor cannot leave the pointer on a half-built
  // window.
  uyari_sistemi = this;
}

Tuyari_sistemi::~Tuyari_sistemi() {
  // Cleared only while it still points here, so a later instance that has taken the pointer over
  // keeps it.
  if (uyari_sistemi == this) uyari_sistemi = nullptr;
  // The grids are child widgets and outlive this body, since the QWidget destructor deletes them;
  // they let go of the main window's data sources first.
  wwDBGrid1->SetDataSource(nullptr);
  wwDBGrid2->SetDataSource(nullptr);
}

void Tuyari_sistemi::Button1Click() { close(); }

void Tuyari_sistemi::showEvent(QShowEvent* Event) {
  // A tool window of the main window: the window manager keeps it above the main window and
  // nothing else, so the program's dialogs open above it. Above every window, it would hide
  // them while their modality kept the clicks from reaching it.
  if (QWindow* own = windowHandle()) {
    // Looked up at each show, so a main window handle created or replaced since the last one is
    // picked up.
    QWindow* main = FMain.windowHandle();
    if (own->transientParent() != main) own->setTransientParent(main);
  }
  QWidget::showEvent(Event);
}

void Tuyari_sistemi::keyPressEvent(QKeyEvent* Event) {
  // Escape together with a modifier such as Shift does not close the window and goes on to
  // QWidget.
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    Event->accept();
    zplat::RunGuarded([this] { Button1Click(); });
    return;
  }
  QWidget::keyPressEvent(Event);
}

void Tuyari_sistemi::closeEvent(QCloseEvent* Event) {
  zplat::RunGuarded([this] { FormClose(); });
  QWidget::closeEvent(Event);
}

void Tuyari_sistemi::FormClose() {
  FMain.SQL_Gelen->Close();
  FMain.SQL_Giden->Close();
}

void Tuyari_sistemi::Button2Click() {
  // The tab shown decides both the query and the register value below, which keeps an id from
  // being looked up in the other register.
  const bool incoming = PageControl1->currentWidget() == TabSheet1;
  zeltim::TZELTIMQuery& list = incoming ? *FMain.SQL_Gelen : *FMain.SQL_Giden;
  if (!list.Active() || list.IsEmpty()) return;
  zplat::TField* id = list.FieldByName("REF_ID");
  // A row without a usable REF_ID has no record to open, so null and 0 both end here.
  if (id->IsNull() || id->AsInteger() == 0) return;
  const TRegister shown = incoming ? TRegister::Incoming : TRegister::Outgoing;
  // The list was made at entry: its record may have been deleted since, here or elsewhere,
  // and files attached to a missing record could never be reached again.
  if (!RegisterRecordExists(shown, id->AsInteger())) return;
  ShowRecordAttachments(shown, id->AsInteger());
}

}  // namespace korvadin
