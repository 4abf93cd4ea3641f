/*
 * Fills a document with pages by walking a dataset and drawing one detail band per record. Prepare
 * opens a run in FRun, GenerateSome advances it and EndRun closes it; between calls the dataset's
 * own cursor marks the next record, so nothing else may move it. LayOutBand measures a band and
 * PlaceBand then draws it on the page held in FRun, which FinishPage moves into FDocument.
 */
#include "platform/ui/report/report.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "platform/ui/display_paint/page_painter.h"
#include "platform/ui/report/text_lines.h"

namespace zplat {
namespace {

// Room between a cell's frame and its text.
constexpr double TextPadX = 0.6, TextPadY = 0.4;
// Slack of one micrometre, so rounding in sums of millimetres does not push a band that exactly
// fills the page onto the next one.
constexpr double Epsilon = 0.001;

int32_t Um(double Millimetres) { return MillimetresToMicrometres(Millimetres); }
// Tenths of a point: 8 points give 80. The clamp keeps the value at 1 or more and within what
// uint16_t holds.
uint16_t FontSize10(const TReportItem& Item) {
  return uint16_t(std::clamp(std::lround(Item.FontSize * 10), 1L, 10000L));
}
bool HasText(const TReportItem& Item) { return Item.Kind != TReportItemKind::rkShape; }
double PadX(const TReportItem& Item) { return Item.Frame ? TextPadX : 0; }
double PadY(const TReportItem& Item) { return Item.Frame ? TextPadY : 0; }

struct TItemLines {
  QStringList Lines;
  double LineHeight = 0;  // millimetres
  double Ascent = 0;
};

// LayOutBand and PlaceBand both break texts here, so the room measured is the room used. The
// font's metrics are in micrometres, hence the conversions; padding wider than the item leaves a
// width of 0.
TItemLines LinesOf(const TReportItem& Item, const std::string& Text) {
  const QFontMetricsF Metrics(ReportFont(Item.FontName, FontSize10(Item), Item.Bold));
  TItemLines Result;
  const double Width = std::max(0.0, Item.Width - 2 * PadX(Item)) * MicrometresPerMillimetre;
  Result.Lines = BreakTextLines(QString::fromStdString(Text), Metrics, Width, Item.WordWrap);
  Result.LineHeight = Metrics.lineSpacing() / MicrometresPerMillimetre;
  Result.Ascent = Metrics.ascent() / MicrometresPerMillimetre;
  return Result;
}

}  // namespace

TReport::~TReport() {
  // Going back to the bookmark can throw, and an exception leaving a destructor would end the
  // program. A run still open uses DataSet here, so the dataset must outlive it.
  try {
    if (FRun) EndRun();
  } catch (...) {
  }
}

void TReport::Prepare() {
  // The old run has to restore the dataset before the new one takes its own bookmark.
  if (FRun) EndRun();
  FDocument = {};
  FDocument.Title = ReportTitle;
  FRun.emplace();
  if (DataSet != nullptr) {
    DataSet->CheckActive();
    DataSet->CheckBrowseMode();
    DataSet->DisableControls();
    try {
      if (DataSet->BookmarkAvailable()) FRun->Saved = DataSet->Bookmark();
      FRun->RecordCount = std::max(0, DataSet->RecordCount());
      DataSet->First();
    } catch (...) {
      EndRun();
      throw;
    }
  }
}

int TReport::Progress() const {
  if (!FRun) return 100;
  if (FRun->RecordCount <= 0) return 0;
  return std::min(100, FRun->RecordsDone * 100 / FRun->RecordCount);
}

bool TReport::GenerateSome(int MaxPages) {
  if (!FRun) return true;
  try {
    // Only finished pages count: with 3 of them and MaxPages 2 the goal is 5. A MaxPages below 1
    // asks for one page.
    const size_t Goal = FDocument.Pages.size() + size_t(std::max(1, MaxPages));
    const bool Empty = DataSet == nullptr || DataSet->IsEmpty();
    if (Empty) {
      if (PrintIfEmpty) {
        StartPage();
        FinishPage();
      }
      EndRun();
      return true;
    }
    while (FDocument.Pages.size() < Goal) {
      if (DataSet->Eof()) {
        if (FRun->Page) FinishPage();
        EndRun();
        return true;
      }
      const TBandLayout Layout = LayOutBand(Detail);
      const double Height = Layout.BandHeight;
      if (!FRun->Page) StartPage();
      const double Bottom = PageHeight - BottomMargin;
      // With a 297 mm page and a 10 mm margin Bottom is 287: at Y 280 a band of 7 stays and one of
      // 8 moves on. Without the Detailed test a band taller than the page would start new pages
      // forever; as it is, it gets placed and runs over.
      if (FRun->Detailed && FRun->Y + Height > Bottom + Epsilon) {
        FinishPage();
        // The finished page may be the last one asked for; the band goes on the next.
        if (FDocument.Pages.size() >= Goal) return false;
        StartPage();
      }
      PlaceBand(Detail, FRun->Y, Layout);
      FRun->Y += Height;
      FRun->Detailed = true;
      ++FRun->RecordsDone;
      DataSet->Next();
    }
    return false;
  } catch (...) {
    // The page being filled is lost with the run; finished pages stay in FDocument.
    EndRun();
    throw;
  }
}

void TReport::Generate() {
  Prepare();
  while (!GenerateSome(16)) {
  }
}

void TReport::Stop() {
  if (!FRun) return;
  if (FRun->Page) FinishPage();
  EndRun();
}

void TReport::EndRun() {
  // FRun is emptied before the dataset is touched, so if GotoBookmark throws, the run still counts
  // as ended and a second EndRun does nothing. Moving from an optional leaves it engaged, hence
  // the reset.
  std::optional<TRun> Run = std::move(FRun);
  FRun.reset();
  if (DataSet == nullptr || !Run) return;
  // Leaves the dataset as the run found it even when going back fails.
  struct TEnable {
    TDataSet* Data;
    ~TEnable() { Data->EnableControls(); }
  } Enable{DataSet};
  // Enable is destroyed after this jump, so the controls stay disabled while the dataset moves
  // back.
  if (Run->Saved && DataSet->Active()) DataSet->GotoBookmark(*Run->Saved);
}

void TReport::StartPage() {
  FRun->Page.emplace();
  FRun->Page->Width = Um(PageWidth);
  FRun->Page->Height = Um(PageHeight);
  FRun->Y = TopMargin;
  FRun->Detailed = false;
  // Laid out anew for each page, since its texts can change. A data text in the header shows the
  // record that opens the page, because Next is called only after the band is placed.
  const TBandLayout Layout = LayOutBand(PageHeader);
  PlaceBand(PageHeader, FRun->Y, Layout);
  FRun->Y += Layout.BandHeight;
}

void TReport::FinishPage() {
  FDocument.Pages.push_back(std::move(*FRun->Page));
  FRun->Page.reset();
}

std::string TReport::ItemText(const TReportItem& Item) const {
  switch (Item.Kind) {
    case TReportItemKind::rkLabel:
      return Item.Caption;
    case TReportItemKind::rkDBText:
      return DataSet != nullptr && !DataSet->IsEmpty()
                 ? DataSet->FieldByName(Item.DataField)->AsString()
                 : std::string();
    case TReportItemKind::rkPageNumber:
      // The page being filled is not yet in FDocument: after 2 finished pages this gives 3.
      return Item.Caption + std::to_string(FDocument.Pages.size() + 1);
    case TReportItemKind::rkRecordCount:
      return Item.Caption + std::to_string(FRun ? FRun->RecordCount : 0);
    case TReportItemKind::rkShape:
      break;
  }
  return {};
}

// Works in three passes: how much each text grows, how far that pushes items down, and how tall
// each item is drawn. Take a band 10 high with A at 0 and B at 5, both 5 high, and C at 0, 10
// high. If A needs 9, it grows by 4, B shifts by 4, the band becomes 14 and C, reaching the
// bottom, is drawn 14 high.
TReport::TBandLayout TReport::LayOutBand(const TReportBand& Band) const {
  // A band grows when a wrapped text needs more room than its item has, never cutting it.
  const size_t Count = Band.Items.size();
  std::vector<double> Grow(Count, 0);
  for (size_t I = 0; I < Count; ++I) {
    const TReportItem& Item = Band.Items[I];
    if (!HasText(Item) || !Item.WordWrap) continue;
    const TItemLines Lines = LinesOf(Item, ItemText(Item));
    const double Needed = 2 * PadY(Item) + Lines.Lines.size() * Lines.LineHeight;
    Grow[I] = std::max(0.0, Needed - Item.Height);
  }
  // Items from the top down, so an item's push is known before the items below it.
  std::vector<size_t> Order(Count);
  for (size_t I = 0; I < Count; ++I) Order[I] = I;
  std::stable_sort(Order.begin(), Order.end(),
                   [&](size_t A, size_t B) { return Band.Items[A].Top < Band.Items[B].Top; });
  TBandLayout Layout;
  Layout.Shift.assign(Count, 0);
  Layout.BandHeight = Band.Height;
  for (size_t At = 0; At < Count; ++At) {
    const TReportItem& Item = Band.Items[Order[At]];
    double& Shift = Layout.Shift[Order[At]];
    for (size_t Above = 0; Above < At; ++Above) {
      const size_t J = Order[Above];
      const TReportItem& Upper = Band.Items[J];
      // Tests the designed positions, whatever the column. The largest push wins rather than the
      // sum: neighbours growing 3 and 5 push by 5. Adding Shift[J] carries a push down through a
      // chain of items.
      if (Upper.Top + Upper.Height <= Item.Top + Epsilon)
        Shift = std::max(Shift, Layout.Shift[J] + Grow[J]);
    }
    Layout.BandHeight =
        std::max(Layout.BandHeight, Item.Top + Shift + Item.Height + Grow[Order[At]]);
  }
  Layout.Height.resize(Count);
  for (size_t I = 0; I < Count; ++I) {
    const TReportItem& Item = Band.Items[I];
    Layout.Height[I] = Item.Height + Grow[I];
    // Every cell reaching the band's bottom grows with it, so a row's frames stay equal.
    if (Item.Top + Item.Height >= Band.Height - Epsilon)
      Layout.Height[I] = std::max(Layout.Height[I], Layout.BandHeight - Item.Top - Layout.Shift[I]);
  }
  return Layout;
}

void TReport::PlaceBand(const TReportBand& Band, double BandTop, const TBandLayout& Layout) {
  TDisplayPage& Page = *FRun->Page;
  for (size_t I = 0; I < Band.Items.size(); ++I) {
    const TReportItem& Item = Band.Items[I];
    const double Left = LeftMargin + Item.Left;
    const double Top = BandTop + Item.Top + Layout.Shift[I];
    const double ItemHeight = Layout.Height[I];
    if (Item.Frame)
      Page.Boxes.push_back({Um(Left), Um(Top), Um(Item.Width), Um(ItemHeight), Um(Item.FramePen)});
    if (!HasText(Item)) continue;
    const TItemLines Lines = LinesOf(Item, ItemText(Item));
    const QFontMetricsF Metrics(ReportFont(Item.FontName, FontSize10(Item), Item.Bold));
    const double Block = Lines.Lines.size() * Lines.LineHeight;
    // Framed labels (headings) sit in the middle of their box; other texts start at its top.
    double LineTop = Top + PadY(Item);
    if (Item.Frame && Item.Kind != TReportItemKind::rkDBText && !Item.WordWrap)
      LineTop = Top + std::max(0.0, (ItemHeight - Block) / 2);
    for (const QString& Line : Lines.Lines) {
      TDisplayText Text;
      Text.Text = Line.toStdString();
      Text.FontName = Item.FontName;
      Text.FontSize10 = FontSize10(Item);
      Text.Bold = Item.Bold;
      Text.Align = Item.Alignment;
      Text.Width = int32_t(std::lround(Metrics.horizontalAdvance(Line)));
      const double Inner = (Item.Width - 2 * PadX(Item)) * MicrometresPerMillimetre;
      double X = (Left + PadX(Item)) * MicrometresPerMillimetre;
      // A framed item 40 mm wide has 38800 micrometres inside; a line of 20000 moves right by 9400
      // when centred and by 18800 when right-aligned. A line wider than the item makes the
      // difference negative and sticks out on the left.
      if (Item.Alignment == TTextAlign::taCenter) X += (Inner - Text.Width) / 2;
      if (Item.Alignment == TTextAlign::taRightJustify) X += Inner - Text.Width;
      Text.X = int32_t(std::lround(X));
      Text.Top = Um(LineTop);
      Text.Height = Um(Lines.LineHeight);
      Text.Baseline = Um(LineTop + Lines.Ascent);
      // An empty line adds no text, but LineTop still moves on, so blank lines inside a text keep
      // their room.
      if (!Text.Text.empty()) Page.Texts.push_back(std::move(Text));
      LineTop += Lines.LineHeight;
    }
  }
}

}  // namespace zplat
