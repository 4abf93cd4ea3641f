// A banded report over a dataset: A4 pages with margins, a page header on every page and a
// detail band per record in the dataset's order (its filter honoured), laid out into display
// lists a few pages at a time so a preview can show the first pages while the rest are made.
// The dataset's position is restored when the run ends, however it ends.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/db/db.h"
#include "platform/ui/display/display_list.h"
#include "platform/ui/report/report_bands.h"

namespace zplat {

class TReport {
 public:
  TReport() = default;
  ~TReport();
  TReport(const TReport&) = delete;
  TReport& operator=(const TReport&) = delete;

  // Millimetres; A4 portrait with 10 mm margins and one column unless changed.
  double PageWidth = 210, PageHeight = 297;
  double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;
  bool PrintIfEmpty = true;
  std::string ReportTitle;
  TDataSet* DataSet = nullptr;
  TReportBand PageHeader;
  TReportBand Detail;

  // Starts a run: earlier pages are dropped, the dataset's position is kept and it goes to
  // its first record.
  void Prepare();
  // Lays out records until MaxPages more pages are finished or the records end; true when
  // the run is complete. Any error ends the run (position restored) and propagates.
  bool GenerateSome(int MaxPages);
  // The whole run at once.
  void Generate();
  // Ends a run early: the pages made so far stay, the last one finished.
  void Stop();

  bool Generating() const { return FRun.has_value(); }
  // Percent of the records laid out in the current run.
  int Progress() const;
  const TDisplayDocument& Document() const { return FDocument; }

  // Shows the report in a preview, modally, made by the preview factory (defined with the
  // preview window).
  void Preview();
  // Makes the preview window; the program's own preview replaces the standard one here.
  using TPreviewFactory = std::function<void(TReport&)>;
  void SetPreviewFactory(TPreviewFactory Value) { FPreviewFactory = std::move(Value); }
  const TPreviewFactory& PreviewFactory() const { return FPreviewFactory; }

 private:
  struct TRun;
  // Where a band's items go once their texts are broken into lines, in millimetres: a wrapped
  // text that needs more room than its item has grows downwards and pushes every item that
  // starts below its bottom edge down as far; items reaching the band's bottom stretch with it.
  struct TBandLayout {
    std::vector<double> Shift;   // of each item's top
    std::vector<double> Height;  // of each item as drawn
    double BandHeight = 0;
  };
  void StartPage();
  void FinishPage();
  TBandLayout LayOutBand(const TReportBand& Band) const;
  void PlaceBand(const TReportBand& Band, double BandTop, const TBandLayout& Layout);
  std::string ItemText(const TReportItem& Item) const;
  void EndRun();

  TDisplayDocument FDocument;
  TPreviewFactory FPreviewFactory;

  struct TRun {
    std::optional<TBookmark> Saved;
    int RecordCount = 0;
    int RecordsDone = 0;
    std::optional<TDisplayPage> Page;  // the page being filled
    double Y = 0;                      // millimetres from the page's top
    bool Detailed = false;             // the page holds a detail band
  };
  std::optional<TRun> FRun;
};

}  // namespace zplat
