#include "app/main_window/krv_window.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/data/creation_scripts.h"
#include "app/data/data_layout.h"
#include "app/data/table_creation.h"
#include "app/reminders/period_reminders.h"
#include "app/reports/register_reports.h"
#include "app/settings/program_values.h"
#include "components/database/zeltim_database.h"
#include "components/engine/components_unit.h"
#include "components/query/zeltim_query.h"
#include "components/session/zeltim_session.h"
#include "components/table/zeltim_table.h"
#include "platform/db/dataset/data_source.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/export/export_dialog.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/toolbar/status_bar.h"

namespace korvadin {

TKRV* KRV = nullptr;

namespace {

constexpr int START_WIDTH = 444, START_HEIGHT = 375;

QPushButton* AddButton(QVBoxLayout& Column, QWidget* Page, const char* Caption) {
  auto* button = new QPushButton(QString::fromUtf8(Caption), Page);
  Column.addWidget(button);
  return button;
}

}  // namespace

TKRV::TKRV(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName(QStringLiteral("KRV"));
  EXE_YOL = program_folder;
  dbnm = std::make_unique<zeltim::TZELTIMDatabase>(nullptr);
  dbnm->SetDatabaseName("korvadin");
  TDONEM = std::make_unique<zeltim::TZELTIMTable>();
  TDONEM->SetTableName(PERIODS_TABLE);
  DDONEM = std::make_unique<zplat::TDataSource>();
  DDONEM->SetDataSet(TDONEM.get());
  OLUSTUR = std::make_unique<zeltim::TZELTIMQuery>();
  DBtx = std::make_unique<zeltim::TZELTIMQuery>();
  DBtx->SetDatabaseName("korvadin");
  TGELEN = std::make_unique<zeltim::TZELTIMTable>();
  TGELEN->SetDatabaseName("korvadin");
  TGELEN->SetTableName(INCOMING_TABLE);
  TGIDEN = std::make_unique<zeltim::TZELTIMTable>();
  TGIDEN->SetDatabaseName("korvadin");
  TGIDEN->SetTableName(OUTGOING_TABLE);
  // Several computers work on one period: every read first checks the table for other users'
  // changes, so moving through a register shows a colleague's new and changed records.
  zeltim::MainSession()->SetStrictChangeDetection(true);
  SetUpRegisters();
  CreateAttachmentSource();
  MakeReminderQueries(*this);

  Notebook1 = new QStackedWidget(this);
  setCentralWidget(Notebook1);
  BuildStartPage();
  BuildRegisterPage();
  SetupReports();
  Notebook1->installEventFilter(this);
  // The window sees every key first, so the register page's function keys work whichever
  // control has the focus, a grid's cell editor included.
  qApp->installEventFilter(this);
  setWindowTitle(QStringLiteral("KORVADIN [ Ücretsiz Bir Yazılımdır ]"));
  Notebook1->setCurrentWidget(GirisPage);
  SetWindowSize(START_WIDTH, START_HEIGHT);
  KRV = this;
}

TKRV::~TKRV() {
  if (KRV == this) KRV = nullptr;
  qApp->removeEventFilter(this);
  // The page's widgets outlive the components; the grids let go of their sources first.
  wwDBGrid1->SetDataSource(nullptr);
  WWGELEN->SetDataSource(nullptr);
  WWGIDEN->SetDataSource(nullptr);
  DDONEM->SetDataSet(nullptr);
  DGELEN->SetDataSet(nullptr);
  DGIDEN->SetDataSet(nullptr);
  SQL_NEW_REC.reset();
  // The attachment queries go before the database they work on.
  dSQL_GGFILES.reset();
  SQL_GGFILES.reset();
  SQL_INSREC.reset();
  dSQL_Gelen.reset();
  dSQL_Giden.reset();
  SQL_Gelen.reset();
  SQL_Giden.reset();
  TGELEN.reset();
  TGIDEN.reset();
  TDONEM.reset();
  OLUSTUR.reset();
  DBtx.reset();
  dbnm.reset();
}

void TKRV::BuildStartPage() {
  GirisPage = new QWidget(Notebook1);
  GirisPage->setObjectName(QStringLiteral("GİRİŞ"));
  GirisPage->installEventFilter(this);
  auto* page = new QGridLayout(GirisPage);
  page->setContentsMargins(8, 8, 8, 6);
  page->setVerticalSpacing(6);

  auto* heading = new QLabel(QStringLiteral("KAYITLI EVRAK DÖNEMLERİ"), GirisPage);
  heading->setAlignment(Qt::AlignCenter);
  heading->setFrameShape(QFrame::Panel);
  heading->setFrameShadow(QFrame::Raised);
  heading->setMinimumHeight(24);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  page->addWidget(heading, 0, 0, 1, 2);

  wwDBGrid1 = new zplat::TDataGrid(GirisPage);
  zplat::TDataGridOptions options;
  options.Editing = false;
  options.RowSelect = true;
  options.ScrollBars = false;
  options.InsertDeleteKeys = false;
  options.RowHeightPercent = 110;
  wwDBGrid1->SetOptions(options);
  wwDBGrid1->SetDesignedColumns({{"DONEM_ADI", 38, "KAYITLI DÖNEM LİSTESİ", true, false}});
  wwDBGrid1->SetDataSource(DDONEM.get());
  wwDBGrid1->OnDblClick = [this](zplat::TDataGrid*) {
    zplat::RunGuarded([this] { RzButton2Click(); });
  };
  page->addWidget(wwDBGrid1, 1, 0);

  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  RzButton1 = AddButton(*buttons, GirisPage, "Yeni Dönem");
  RzButton2 = AddButton(*buttons, GirisPage, "Dönem Girişi");
  RzButton3 = AddButton(*buttons, GirisPage, "Aktif DönemSil");
  RzButton6 = AddButton(*buttons, GirisPage, "Veri Tabanı Bakımı");
  RzButton7 = AddButton(*buttons, GirisPage, "Veri Yedekle");
  RzButton9 = AddButton(*buttons, GirisPage, "Şifre Değiştir");
  RzButton4 = AddButton(*buttons, GirisPage, "Genel Ayarlar");
  buttons->addStretch();
  RzButton5 = AddButton(*buttons, GirisPage, "Korvadin");
  page->addLayout(buttons, 1, 1);
  page->setColumnStretch(0, 1);

  auto* versions = new QHBoxLayout;
  versions->addWidget(new QLabel(QStringLiteral("Güncelleme Tarihi : 17.09.2026"), GirisPage));
  versions->addStretch();
  versions->addWidget(new QLabel(QStringLiteral("Sürüm Numarası : 2.8"), GirisPage));
  page->addLayout(versions, 2, 0, 1, 2);

  Label1 = new QLabel(
      QStringLiteral("Ücretsiz Kullanıcıların Dikkatine! Yazının devamı için tıklayınız..."),
      GirisPage);
  Label1->setStyleSheet(QStringLiteral("color: red;"));
  Label1->setCursor(Qt::PointingHandCursor);
  Label1->setWordWrap(true);
  // The fixed window squeezes a wrapping label below its line: the dots of a capital letter
  // were cut off.
  Label1->setMinimumHeight(Label1->fontMetrics().height() + 2);
  page->addWidget(Label1, 3, 0, 1, 2);
  page->setRowStretch(1, 1);

  zplat::ConnectGuarded(RzButton1, &QPushButton::clicked, this, [this](bool) { RzButton1Click(); });
  zplat::ConnectGuarded(RzButton2, &QPushButton::clicked, this, [this](bool) { RzButton2Click(); });
  zplat::ConnectGuarded(RzButton3, &QPushButton::clicked, this, [this](bool) { RzButton3Click(); });
  zplat::ConnectGuarded(RzButton6, &QPushButton::clicked, this, [this](bool) { RzButton6Click(); });
  zplat::ConnectGuarded(RzButton7, &QPushButton::clicked, this, [this](bool) { RzButton7Click(); });
  zplat::ConnectGuarded(RzButton9, &QPushButton::clicked, this, [this](bool) { RzButton9Click(); });
  zplat::ConnectGuarded(RzButton5, &QPushButton::clicked, this, [this](bool) { RzButton5Click(); });
  zplat::ConnectGuarded(RzButton4, &QPushButton::clicked, this, [this](bool) { RzButton4Click(); });
  Label1->installEventFilter(this);
  Notebook1->addWidget(GirisPage);
}

void TKRV::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (FShown) return;
  FShown = true;
  zplat::RunGuarded([this] { FormShow(); });
}

void TKRV::FormShow() {
  aktif_kullanici = -1;
  SetWindowSize(START_WIDTH, START_HEIGHT);
  CentreOnScreen();
  ShowPage(GirisPage);
  TDONEM->SetDatabaseName(EXE_YOL);
  // The report dates are set by the page that holds them.
  LoadGridLayouts();
  if (!TDONEM->Exists()) {
    OLUSTUR->Close();
    OLUSTUR->SQL().Clear();
    for (const std::string& line : PeriodsTableScript()) OLUSTUR->SQL().Add(line);
    OLUSTUR->SetDatabaseName(EXE_YOL);
    OLUSTUR->ExecSQL();
  }
  TDONEM->Open();
}

bool TKRV::FormCanResize() const { return Notebook1->currentWidget() != GirisPage; }

void TKRV::ShowPage(QWidget* Page) {
  Notebook1->setCurrentWidget(Page);
  if (Page == GirisPage) {
    setFixedSize(size());
  } else {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void TKRV::SetWindowSize(int Width, int Height) {
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(Width, Height);
  if (Notebook1->currentWidget() == GirisPage) setFixedSize(Width, Height);
}

void TKRV::CentreOnScreen() {
  if (QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

bool TKRV::PressMovesWindow(QObject* Receiver, const QPointF& At) const {
  // The status bar's panels are its own surface.
  if (Receiver == dcx) return true;
  // A press on a control never moves the window: a control that leaves a press unused (a
  // label, for one) hands it on to the area under it, which must not take it for a press on
  // its bare surface.
  auto* area = qobject_cast<QWidget*>(Receiver);
  const bool page_area = area != nullptr && (area == GirisPage || area == KayitlarPage ||
                                             area == KayitlarPage->findChild<QToolBar*>());
  return page_area && area->childAt(At.toPoint()) == nullptr;
}

bool TKRV::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    // Keys of this window's controls only, and none while a modal dialog is up.
    auto* target = qobject_cast<QWidget*>(Watched);
    if (target != nullptr && target->window() == this &&
        QApplication::activeModalWidget() == nullptr &&
        FormKeyDown(static_cast<QKeyEvent*>(Event)->key()))
      return true;
    return false;
  }
  if (Event->type() == QEvent::MouseMove) {
    if (FPressToMove.Move(Watched, *this, *static_cast<QMouseEvent*>(Event))) return true;
    return QMainWindow::eventFilter(Watched, Event);
  }
  if (Event->type() != QEvent::MouseButtonPress && Event->type() != QEvent::MouseButtonRelease)
    return QMainWindow::eventFilter(Watched, Event);
  auto* mouse = static_cast<QMouseEvent*>(Event);
  if (mouse->button() != Qt::LeftButton) return QMainWindow::eventFilter(Watched, Event);
  // The red notice is a label that acts as a link: it takes its own press, so that the press
  // never reaches the page below it, and opens on the release.
  if (Watched == Label1) {
    if (Event->type() == QEvent::MouseButtonRelease) zplat::RunGuarded([this] { Label1Click(); });
    return true;
  }
  // The window moves only when the pointer drags the press; a click stays a click.
  if (Event->type() == QEvent::MouseButtonPress && PressMovesWindow(Watched, mouse->position())) {
    FPressToMove.Press(Watched, *mouse);
    return true;
  }
  if (Event->type() == QEvent::MouseButtonRelease && FPressToMove.Release(Watched)) return true;
  return QMainWindow::eventFilter(Watched, Event);
}

}  // namespace korvadin
