/*
 * Shows a report's pages in a window while the report is still making them, and lets the user
 * zoom, copy, print, load and export them. A zero-interval timer drives GenerateStep, which asks
 * the report for a few pages and then gives the event loop a turn. Document() chooses between the
 * report's own pages and a loaded file, and display, printing and export read through it. A page
 * change runs from SelectPage through ApplyZoom, which settles the zoom, to the page view, which
 * resizes and repaints itself. Page sizes are in thousandths of a millimetre, so 25400 of them
 * make an inch in the scale factors.
 */
#include "platform/ui/preview/report_preview.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/display/report_file.h"
#include "platform/ui/display_paint/page_painter.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/language/ui_texts.h"
#include "platform/ui/report_filters/report_filters.h"
#include "platform/ui/toolbar/tool_bar.h"

namespace zplat {

// The page on screen: painted from its display list at the preview's zoom. It holds the page
// by its handle, so the page stays whole while the report adds pages behind it.
class TPreviewPageView : public QWidget {
 public:
  explicit TPreviewPageView(QWidget* Parent) : QWidget(Parent) {
    // Qt no longer clears the background, so paintEvent must fill the whole widget, even without a
    // page.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // Turns the percentage into pixels per page unit and sizes the widget to the paper plus its
  // border. At 96 dpi and 100 percent a page 210000 wide gives 793.7, rounded to 794, and a widget
  // 810 wide. A null page leaves just the 16 by 16 border.
  void Show(TDisplayPages::THandle Page, double Percent) {
    FPage = std::move(Page);
    FScale = Percent / 100.0 * logicalDpiX() / 25400.0;
    const QSize Paper = FPage != nullptr ? QSize(int(std::lround(FPage->Width * FScale)),
                                                 int(std::lround(FPage->Height * FScale)))
                                         : QSize(0, 0);
    resize(Paper + QSize(2 * Border, 2 * Border));
    update();
  }
  static constexpr int Border = 8;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter Painter(this);
    Painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (FPage == nullptr) return;
    const QRect Paper(Border, Border, width() - 2 * Border, height() - 2 * Border);
    // The shadow goes first so that the white paper covers all but its 3-pixel edge, which fits
    // inside the 8-pixel border.
    Painter.fillRect(Paper.translated(3, 3), Qt::black);
    Painter.fillRect(Paper, Qt::white);
    // Moves the origin to the paper's corner, because the page is painted from its own top left.
    Painter.translate(Paper.topLeft());
    PaintPage(Painter, *FPage, FScale);
  }

 private:
  TDisplayPages::THandle FPage;
  double FScale = 1;
};

namespace {

// The pages asked for in one timer turn. A larger number keeps the window from answering clicks
// for longer.
constexpr int PagesPerStep = 2;
// The save dialog's entries in order: the report file, then the export filters; each with the
// extension it gives a name without a known one.
struct TSaveEntry {
  const char* Description;
  const char* Masks;
  const char* Extension;
};
// The order matters: LoadClick takes entry 0 as its filter, and SaveClick preselects PDF by its
// one-based position, 2.
constexpr TSaveEntry SaveEntries[] = {
    {"Report file (*.QRP)", "*.QRP", "QRP"},          {"PDF Document (*.pdf)", "*.pdf", "pdf"},
    {"Excel Workbook (*.xlsx)", "*.xlsx", "xlsx"},    {"Rich Text Format (*.rtf)", "*.rtf", "rtf"},
    {"HTML Document (*.htm)", "*.htm;*.html", "htm"}, {"SVG Picture (*.svg)", "*.svg", "svg"}};

// A dialog filter entry: the description in the platform's language, then its masks.
std::string FilterEntry(const TSaveEntry& Entry) {
  return std::string(UiText(Entry.Description)) + "|" + Entry.Masks;
}

// The toolbar shows icons only, so Caption is seen just on buttons switched to text beside the
// icon; without one the hint serves as the text. The toolbar owns the action.
QAction* AddButton(QToolBar* Bar, const QString& Hint, QStyle::StandardPixmap Icon,
                   const QString& Caption = {}) {
  QAction* Action =
      Bar->addAction(Bar->style()->standardIcon(Icon), Caption.isEmpty() ? Hint : Caption);
  Action->setToolTip(Hint);
  Action->setStatusTip(Hint);
  return Action;
}

}  // namespace

// Keeps a reference to Report, which must outlive the window because the destructor still uses it.
// The toolbar, view and status labels must exist before the closing zoom and update calls, which
// use them all.
TReportPreview::TReportPreview(TReport& Report, QWidget* Parent)
    : QDialog(Parent), FReport(Report), FPrinter(QPrinter::HighResolution) {
  setWindowTitle(UiQText("Report Preview : ") + QString::fromStdString(Report.ReportTitle));
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  FPrinter.setFullPage(true);
  FPrinter.setPageSize(QPageSize(QPageSize::A4));
  FPrinter.setDocName(QString::fromStdString(Report.ReportTitle));

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  FToolBar = new TToolBar(this);
  FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  Layout->addWidget(FToolBar);
  BuildToolBar();

  FScroll = new QScrollArea(this);
  FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  FScroll->setBackgroundRole(QPalette::Dark);
  FScroll->setFocusPolicy(Qt::StrongFocus);
  FView = new TPreviewPageView(FScroll);
  FScroll->setWidget(FView);
  // The view keeps the size Show gave it, and the scroll bars follow from that size.
  FScroll->setWidgetResizable(false);
  // Keys arrive at the focused scroll area and wheel turns at its viewport, so both are watched.
  // Otherwise the scroll area would use them for plain scrolling and never turn a page.
  FScroll->installEventFilter(this);
  FScroll->viewport()->installEventFilter(this);
  Layout->addWidget(FScroll, 1);

  auto* Status = new QStatusBar(this);
  Status->setSizeGripEnabled(false);
  FPanel0 = new QLabel(Status);
  FPanel0->setFixedWidth(40);
  FPanel0->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FPanel1 = new QLabel(Status);
  FPanel1->setFixedWidth(120);
  FPanel2 = new QLabel(Status);
  Status->addWidget(FPanel0);
  Status->addWidget(FPanel1);
  Status->addWidget(FPanel2, 1);
  Layout->addWidget(Status);

  // Fires once per start, so generation goes on only if GenerateStep starts it again; a step that
  // fails or finishes ends the chain.
  FStepTimer.setSingleShot(true);
  FStepTimer.setInterval(0);
  ConnectGuarded(&FStepTimer, &QTimer::timeout, this, [this](auto&&...) { GenerateStep(); });

  resize(900, 700);
  ZoomToFitClick();
  UpdateInfo();
  UpdateButtons();
}

// The timer that drives the report goes away with the window, so a report still generating is
// stopped here.
TReportPreview::~TReportPreview() {
  FStepTimer.stop();
  if (FReport.Generating()) FReport.Stop();
}

void TReportPreview::BuildToolBar() {
  FZoomGroup = new QActionGroup(this);
  FZoomFit = AddButton(FToolBar, QStringLiteral("Ekrana Sığdır"), QStyle::SP_TitleBarMaxButton);
  FZoomWidth = AddButton(FToolBar, QStringLiteral("Genişliği Sığdır"),
                         QStyle::SP_ToolBarHorizontalExtensionButton);
  FZoom100 =
      AddButton(FToolBar, QStringLiteral("Rapor Görünümü %100"), QStyle::SP_TitleBarNormalButton);
  // The group is exclusive, as QActionGroup is by default: checking one zoom action unchecks the
  // others, so each zoom handler checks only its own.
  for (QAction* Zoom : {FZoomFit, FZoomWidth, FZoom100}) {
    Zoom->setCheckable(true);
    FZoomGroup->addAction(Zoom);
  }
  FToolBar->addSeparator();
  FFirst = AddButton(FToolBar, QStringLiteral("İlk Sayfa"), QStyle::SP_MediaSkipBackward);
  FPrev = AddButton(FToolBar, QStringLiteral("Önceki Sayfa"), QStyle::SP_MediaSeekBackward);
  FNext = AddButton(FToolBar, QStringLiteral("Sonraki Sayfa"), QStyle::SP_MediaSeekForward);
  FLast = AddButton(FToolBar, QStringLiteral("Son Sayfa"), QStyle::SP_MediaSkipForward);
  FGoto = AddButton(FToolBar, QStringLiteral("Sayfaya Git"), QStyle::SP_ArrowRight);
  FToolBar->addSeparator();
  FCopy = AddButton(FToolBar, QStringLiteral("Rapor Kopyala"), QStyle::SP_FileDialogContentsView);
  FSetup =
      AddButton(FToolBar, QStringLiteral("Yazıcı Ayarları"), QStyle::SP_FileDialogDetailedView);
  FPrint = AddButton(FToolBar, QStringLiteral("Yazdır"), QStyle::SP_DialogApplyButton);
  FLoad = AddButton(FToolBar, QStringLiteral("Rapor Yükle"), QStyle::SP_DialogOpenButton);
  FSave = AddButton(FToolBar, QStringLiteral("Rapor Kaydet"), QStyle::SP_DialogSaveButton);
  qobject_cast<QToolButton*>(FToolBar->widgetForAction(FSave))
      ->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FStop = AddButton(FToolBar, QStringLiteral("Yüklemeyi durdur"), QStyle::SP_BrowserStop);
  FToolBar->addSeparator();
  FClose = AddButton(FToolBar, UiQText("Close Preview"), QStyle::SP_DialogCloseButton,
                     UiQText("&Close"));
  qobject_cast<QToolButton*>(FToolBar->widgetForAction(FClose))
      ->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  const std::pair<QAction*, void (TReportPreview::*)()> Handlers[] = {
      {FZoomFit, &TReportPreview::ZoomToFitClick}, {FZoomWidth, &TReportPreview::ZoomToWidthClick},
      {FZoom100, &TReportPreview::ZoomTo100Click}, {FFirst, &TReportPreview::FirstPageClick},
      {FPrev, &TReportPreview::PrevPageClick},     {FNext, &TReportPreview::NextPageClick},
      {FLast, &TReportPreview::LastPageClick},     {FGoto, &TReportPreview::GotoPageButtonClick},
      {FCopy, &TReportPreview::CopyButtonClick},   {FSetup, &TReportPreview::PrintSetupClick},
      {FPrint, &TReportPreview::PrintClick},       {FLoad, &TReportPreview::LoadClick},
      {FSave, &TReportPreview::SaveClick},         {FStop, &TReportPreview::CancelButtonClick}};
  for (const auto& [Action, Handler] : Handlers)
    ConnectGuarded(Action, &QAction::triggered, this,
                   [this, Handler = Handler](auto&&...) { (this->*Handler)(); });
  // Goes through close() so that closeEvent can still refuse.
  ConnectGuarded(FClose, &QAction::triggered, this, [this](auto&&...) { close(); });
}

// A loaded file hides the report's own pages until StartGeneration drops it. The reference ends
// with that document, so do not keep it across a load or a new start.
const TDisplayDocument& TReportPreview::Document() const {
  return FLoaded ? *FLoaded : FReport.Document();
}

int TReportPreview::PageCount() const { return int(Document().Pages.size()); }

void TReportPreview::StartGeneration() {
  // Dropping the loaded file first makes Document() return to the report, whose pages the first
  // step shows.
  FLoaded.reset();
  FCurrentPage = 0;
  FLastProgress = 0;
  FReport.Prepare();
  UpdateButtons();
  // The first step runs directly, not from the timer. It does nothing unless Prepare has left the
  // report generating.
  GenerateStep();
}

void TReportPreview::Run() {
  // Set before show(), since a modality change does not take effect on a window already visible.
  setWindowModality(Qt::ApplicationModal);
  show();
  // A failed start skips the modal loop, and Run returns at once.
  if (!RunGuarded([this] { StartGeneration(); })) return;
  exec();
}

void TReportPreview::GenerateStep() {
  if (!FReport.Generating()) return;
  bool Done = false;
  try {
    Done = FReport.GenerateSome(PagesPerStep);
  } catch (...) {
    // The failure may have ended the generation, so the buttons and panels are brought up to date
    // before the error goes on to the caller.
    UpdateButtons();
    UpdateInfo();
    throw;
  }
  // Only the first finished page is selected; later steps leave the user on the page being read.
  if (FCurrentPage == 0 && PageCount() > 0) SelectPage(1);
  // The progress shows when it grew by five points or more.
  const int Progress = FReport.Progress();
  // From 0, a progress of 3 leaves the panel blank and 5 shows as 5%; then 9 changes nothing and
  // 10 shows.
  if (Done || Progress == 0 || Progress - FLastProgress >= 5) FLastProgress = Progress;
  UpdateInfo();
  if (Done) {
    UpdateButtons();
    return;
  }
  // Returning to the event loop between steps lets the window repaint and the stop button work.
  FStepTimer.start();
}

// The toolbar's page buttons are disabled too while pages are made; keys and the wheel still turn
// pages, because HandleKey does not check for generation.
void TReportPreview::UpdateButtons() {
  const bool Busy = FReport.Generating();
  // Walks the toolbar's actions, not the known members, so buttons added by a derived preview
  // follow the same state.
  for (QAction* Action : FToolBar->actions())
    if (Action != FStop && !Action->isSeparator()) Action->setEnabled(!Busy);
  // While pages are made, moving between the finished ones stays possible.
  FStop->setEnabled(Busy);
}

// The first panel has two uses: progress while pages are made, blank at 0, and otherwise the
// rounded zoom, 87.6 showing as 88%.
void TReportPreview::UpdateInfo() {
  if (FReport.Generating())
    FPanel0->setText(FLastProgress == 0 ? QString() : QString::number(FLastProgress) + '%');
  else
    FPanel0->setText(QString::number(std::lround(FZoomPercent)) + '%');
  FPanel1->setText(UiQText("Page %1 of %2").arg(FCurrentPage).arg(PageCount()));
  FPanel2->setText(QString::fromStdString(Document().Title));
}

// Clamps the number, so the page handlers need no checks of their own: with 12 pages, 13 gives 12
// and 0 gives 1. Without pages the current page is 0 and the view is emptied.
void TReportPreview::SelectPage(int PageNo) {
  const int Count = PageCount();
  if (Count == 0) {
    FCurrentPage = 0;
  } else {
    FCurrentPage = std::clamp(PageNo, 1, Count);
  }
  ApplyZoom();
  UpdateInfo();
}

void TReportPreview::ApplyZoom() {
  TDisplayPages::THandle Page = FCurrentPage >= 1 && FCurrentPage <= PageCount()
                                    ? Document().Pages.Handle(size_t(FCurrentPage - 1))
                                    : nullptr;
  if (FZoomMode != TPreviewZoom::pzPercent) {
    // With no page selected, a default-constructed page supplies the size to fit.
    const TDisplayPage Fallback;
    const TDisplayPage& Sized = Page != nullptr ? *Page : Fallback;
    const double PxPerUm100 = FView->logicalDpiX() / 25400.0;  // at 100 percent
    // Fitting the width leaves room for the vertical scroll bar it will need.
    const QSize Area = FScroll->maximumViewportSize();
    // The area is measured as if no scroll bars were shown, so a bar coming or going does not
    // change the result; the bar's width is therefore taken off by hand.
    const int Bar = FZoomMode == TPreviewZoom::pzFitWidth
                        ? FScroll->verticalScrollBar()->sizeHint().width()
                        : 0;
    // For a page 210000 wide at 96 dpi, an area of 900 and a bar of 17: (900 - 16 - 17) / 793.7 *
    // 100 gives about 109 percent.
    const double ByWidth =
        (Area.width() - 2 * TPreviewPageView::Border - Bar) / (Sized.Width * PxPerUm100) * 100;
    const double ByHeight =
        (Area.height() - 2 * TPreviewPageView::Border) / (Sized.Height * PxPerUm100) * 100;
    // Fitting the page takes the smaller ratio so both sides fit. The floor of 5 matters in a tiny
    // window, where the area less the border can be zero or negative.
    FZoomPercent = std::max(
        5.0, FZoomMode == TPreviewZoom::pzFitWidth ? ByWidth : std::min(ByWidth, ByHeight));
  }
  // Sized may refer to this page, so the handle is given away only after the last use of it.
  FView->Show(std::move(Page), FZoomPercent);
}

void TReportPreview::ZoomToFitClick() {
  FZoomMode = TPreviewZoom::pzFitPage;
  FZoomFit->setChecked(true);
  ApplyZoom();
  UpdateInfo();
}

void TReportPreview::ZoomToWidthClick() {
  FZoomMode = TPreviewZoom::pzFitWidth;
  FZoomWidth->setChecked(true);
  ApplyZoom();
  UpdateInfo();
}

void TReportPreview::ZoomTo100Click() {
  FZoomMode = TPreviewZoom::pzPercent;
  // In this mode ApplyZoom leaves the percentage alone, so resizing the window keeps it at 100.
  FZoomPercent = 100;
  FZoom100->setChecked(true);
  ApplyZoom();
  UpdateInfo();
}

void TReportPreview::GotoPageButtonClick() {
  const int Count = PageCount();
  std::string Value = std::to_string(FCurrentPage);
  const QString Caption =
      UiQText("Select a page from 1 to %d").replace("%d", QString::number(Count));
  if (!Dialogs().InputQuery(Caption.toStdString(), UiText("Enter page number"), Value)) return;
  bool Ok = false;
  const int PageNo = QString::fromStdString(Value).trimmed().toInt(&Ok);
  // Text that is no number, or one out of range, leads to page 1 and not to the nearest page: with
  // 12 pages, 20 goes to 1, where SelectPage alone would give 12.
  SelectPage(Ok && PageNo >= 1 && PageNo <= Count ? PageNo : 1);
}

void TReportPreview::CopyButtonClick() {
  if (FCurrentPage < 1) return;
  const TDisplayPage& Page = Document().Pages[size_t(FCurrentPage - 1)];
  // Offers the page in two forms, so the receiving program can take the vector picture or the
  // bitmap.
  auto* Data = new QMimeData;
  Data->setData(QStringLiteral("image/svg+xml"),
                QByteArray::fromStdString(SvgBytes(Page, Document().Title)));
  // The picture at 150 dots per inch.
  Data->setImageData(PageImage(Page, 150 / 25400.0));
  // The clipboard takes ownership of Data, so it is not deleted here.
  QApplication::clipboard()->setMimeData(Data);
}

void TReportPreview::PrintSetupClick() { Dialogs().PrinterSetup(FPrinter); }

void TReportPreview::PrintClick() { PrintPages(); }

void TReportPreview::PrintPages() {
  const TDisplayDocument& Shown = Document();
  if (Shown.Pages.empty()) return;
  // The first page sets the paper for the whole job. Its width and height already carry the
  // orientation, so Portrait keeps them as they are; 210000 becomes 210 mm.
  const TDisplayPage& First = Shown.Pages.front();
  FPrinter.setFullPage(true);
  FPrinter.setPageLayout(
      QPageLayout(QPageSize(QSizeF(First.Width / 1000.0, First.Height / 1000.0),
                            QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                  QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  FPrinter.setDocName(QString::fromStdString(Shown.Title));
  // The page range chosen in the printer setup; none means every page.
  int From = 1, To = int(Shown.Pages.size());
  // With 5 pages, a range of 3 to 8 prints 3 to 5, and a last page below the first prints the
  // first alone.
  if (FPrinter.printRange() == QPrinter::PageRange && FPrinter.fromPage() > 0) {
    From = std::max(1, FPrinter.fromPage());
    To = std::min(To, std::max(From, FPrinter.toPage()));
  }
  QPainter Painter;
  // The layout and document name are set before this call because it starts the print job.
  if (!Painter.begin(&FPrinter)) throw EReportExportError("The printer could not be started");
  const double Scale = FPrinter.resolution() / 25400.0;
  for (int P = From; P <= To; ++P) {
    // begin() has already opened the first sheet, so a new one is asked for only between pages.
    if (P > From) FPrinter.newPage();
    PaintPage(Painter, Shown.Pages[size_t(P - 1)], Scale);
  }
  Painter.end();
}

void TReportPreview::LoadClick() {
  TFileDialogOptions Options;
  Options.Title = UiText("Load report");
  Options.Filter = FilterEntry(SaveEntries[0]);
  if (!Dialogs().OpenFile(Options)) return;
  const QString Name = QString::fromStdString(Options.FileName);
  if (!QFileInfo::exists(Name)) {
    ShowMessage(UiText("File does not exist"));
    return;
  }
  QFile File(Name);
  if (!File.open(QIODevice::ReadOnly))
    throw EReportFileError("The report file could not be read: " + Options.FileName);
  // Decoded into a local first: if the file is refused by an exception, the document on screen
  // stays as it was.
  TDisplayDocument Loaded = DecodeReportFile(File.readAll().toStdString());
  FLoaded = std::move(Loaded);
  FCurrentPage = 0;
  SelectPage(1);
  setWindowTitle(UiQText("Report Preview : ") + QString::fromStdString(FLoaded->Title));
}

void TReportPreview::SaveClick() {
  TFileDialogOptions Options;
  Options.Title = UiText("Save report");
  for (const TSaveEntry& Entry : SaveEntries)
    Options.Filter += (Options.Filter.empty() ? "" : "|") + FilterEntry(Entry);
  // The index counts from 1, so 2 is the PDF entry, matching the suggested name and extension.
  Options.FilterIndex = 2;
  Options.FileName = "Rapor.pdf";
  Options.DefaultExt = "pdf";
  if (!Dialogs().SaveFile(Options)) return;
  std::string Name = Options.FileName;
  // An extension that is known wins over the chosen filter. Otherwise the filter's own is added:
  // "Rapor" with entry 3 becomes "Rapor.xlsx". The clamp keeps the index inside the table.
  if (!FormatOfFileName(Name)) {
    const int Entry = std::clamp(Options.FilterIndex, 1, int(std::size(SaveEntries)));
    Name += std::string(".") + SaveEntries[Entry - 1].Extension;
  }
  ExportTo(Name);
}

// Can be called without the save dialog, so it checks the name itself and throws before the export
// begins.
void TReportPreview::ExportTo(const std::string& FileName) {
  const std::optional<TReportFormat> Format = FormatOfFileName(FileName);
  if (!Format) throw EReportExportError("No report filter writes this file: " + FileName);
  ExportReport(Document(), *Format, FileName);
}

void TReportPreview::CancelButtonClick() {
  // Stopping the timer first keeps a waiting step from running after the report has stopped. Pages
  // the document still holds remain viewable.
  FStepTimer.stop();
  FReport.Stop();
  if (FCurrentPage == 0 && PageCount() > 0) SelectPage(1);
  UpdateButtons();
  UpdateInfo();
}

// Returns true for a preview key even when nothing moves, such as Up at the top of page 1, so no
// other handler acts on it.
bool TReportPreview::HandleKey(int Key, Qt::KeyboardModifiers Modifiers) {
  const bool Ctrl = Modifiers.testFlag(Qt::ControlModifier);
  QScrollBar* Bar = FScroll->verticalScrollBar();
  switch (Key) {
    case Qt::Key_Escape:
      close();
      return true;
    case Qt::Key_PageUp:
      Ctrl ? FirstPageClick() : PrevPageClick();
      return true;
    case Qt::Key_PageDown:
      Ctrl ? LastPageClick() : NextPageClick();
      return true;
    case Qt::Key_Home:
      FirstPageClick();
      return true;
    case Qt::Key_End:
      LastPageClick();
      return true;
    case Qt::Key_Up:
      // Scrolls until the top, then turns back a page. A page that fits the window has no scroll
      // range, so each press turns a page.
      if (Bar->value() > Bar->minimum()) {
        Bar->setValue(Bar->value() - Bar->singleStep());
      } else if (FCurrentPage > 1) {
        PrevPageClick();
        // Must follow the page change, so that the view lands at the bottom of the page just
        // selected.
        Bar->setValue(Bar->maximum());
      }
      return true;
    case Qt::Key_Down:
      if (Bar->value() < Bar->maximum()) {
        Bar->setValue(Bar->value() + Bar->singleStep());
      } else if (FCurrentPage < PageCount()) {
        NextPageClick();
        Bar->setValue(Bar->minimum());
      }
      return true;
    default:
      return false;
  }
}

void TReportPreview::keyPressEvent(QKeyEvent* Event) {
  bool Handled = false;
  RunGuarded([&] { Handled = HandleKey(Event->key(), Event->modifiers()); });
  if (!Handled) QDialog::keyPressEvent(Event);
}

bool TReportPreview::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* Key = static_cast<QKeyEvent*>(Event);
    bool Handled = false;
    RunGuarded([&] { Handled = HandleKey(Key->key(), Key->modifiers()); });
    // Stopping the event here keeps the scroll area from acting on the same key a second time.
    if (Handled) return true;
  } else if (Event->type() == QEvent::Wheel) {
    // A turn away from the user is the Up key, towards the user the Down key.
    const int Delta = static_cast<QWheelEvent*>(Event)->angleDelta().y();
    // One wheel event makes one step, whatever its size; a purely sideways turn goes on to the
    // base class.
    if (Delta != 0) {
      RunGuarded([&] { HandleKey(Delta > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier); });
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TReportPreview::closeEvent(QCloseEvent* Event) {
  // Closing is refused while the report is still being made.
  if (FReport.Generating()) {
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

// QDialog can reach reject() without a close event, so the refusal is needed here as well as in
// closeEvent.
void TReportPreview::reject() {
  if (!FReport.Generating()) QDialog::reject();
}

void TReportPreview::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  // A resize can arrive before the constructor has made the view. Later ones refit the page in the
  // two fitting modes.
  if (FView != nullptr) ApplyZoom();
}

// A registered factory takes over completely. Otherwise the standard window lives on the stack,
// and its destructor runs once the modal loop ends.
void TReport::Preview() {
  if (PreviewFactory()) return PreviewFactory()(*this);
  TReportPreview Window(*this);
  Window.Run();
}

}  // namespace zplat
