// The standard report preview: a window showing a report's pages while they are made, with
// zoom, page navigation, "Sayfaya Git", copy, printer setup and print on one printer, loading
// and saving report files and the export filters, a stop button and the preview's keys and
// wheel. The program's own preview derives from it to add buttons (ToolBar, StopAction) and
// is made by the report's preview factory.
#pragma once

#include <QDialog>
#include <QPrinter>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/display/display_list.h"
#include "platform/ui/report/report.h"

class QAction;
class QActionGroup;
class QLabel;
class QScrollArea;
class QToolBar;

namespace zplat {

class TPreviewPageView;

enum class TPreviewZoom { pzFitPage, pzFitWidth, pzPercent };

class TReportPreview : public QDialog {
  Q_OBJECT

 public:
  explicit TReportPreview(TReport& Report, QWidget* Parent = nullptr);
  ~TReportPreview() override;

  // Starts making the report's pages from the event loop; the first ones show at once.
  void StartGeneration();
  // Shows the window modally until it closes, making the pages meanwhile.
  void Run();

  bool Generating() const { return FReport.Generating(); }
  int PageCount() const;
  int CurrentPage() const { return FCurrentPage; }  // from 1; 0 without pages
  const TDisplayDocument& Document() const;
  double ZoomPercent() const { return FZoomPercent; }
  TPreviewZoom ZoomMode() const { return FZoomMode; }
  QPrinter& Printer() { return FPrinter; }
  // Writes the shown report with the filter for FileName's extension (the native file for
  // "QRP"); a name without a known extension is an error.
  void ExportTo(const std::string& FileName);

  // The toolbar's handlers.
  void ZoomToFitClick();
  void ZoomToWidthClick();
  void ZoomTo100Click();
  void FirstPageClick() { SelectPage(1); }
  void PrevPageClick() { SelectPage(FCurrentPage - 1); }
  void NextPageClick() { SelectPage(FCurrentPage + 1); }
  void LastPageClick() { SelectPage(PageCount()); }
  void GotoPageButtonClick();
  void CopyButtonClick();
  void PrintSetupClick();
  void PrintClick();
  void LoadClick();
  void SaveClick();
  void CancelButtonClick();
  void SelectPage(int PageNo);

 protected:
  QToolBar* ToolBar() const { return FToolBar; }
  // The stop button; the program's buttons go before it.
  QAction* StopAction() const { return FStop; }
  // Handles a preview key; false for keys the preview leaves alone.
  bool HandleKey(int Key, Qt::KeyboardModifiers Modifiers);

  void closeEvent(QCloseEvent* Event) override;
  void reject() override;
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildToolBar();
  void GenerateStep();
  void UpdateInfo();
  void UpdateButtons();
  void ApplyZoom();
  void PrintPages();

  TReport& FReport;
  std::optional<TDisplayDocument> FLoaded;  // a report file shown instead of the report
  QPrinter FPrinter;
  QTimer FStepTimer;
  int FCurrentPage = 0;
  int FLastProgress = 0;
  TPreviewZoom FZoomMode = TPreviewZoom::pzFitPage;
  double FZoomPercent = 100;

  QToolBar* FToolBar = nullptr;
  QActionGroup* FZoomGroup = nullptr;
  QAction *FZoomFit = nullptr, *FZoomWidth = nullptr, *FZoom100 = nullptr;
  QAction *FFirst = nullptr, *FPrev = nullptr, *FNext = nullptr, *FLast = nullptr;
  QAction *FGoto = nullptr, *FCopy = nullptr, *FSetup = nullptr, *FPrint = nullptr;
  QAction *FLoad = nullptr, *FSave = nullptr, *FStop = nullptr, *FClose = nullptr;
  QScrollArea* FScroll = nullptr;
  TPreviewPageView* FView = nullptr;
  QLabel *FPanel0 = nullptr, *FPanel1 = nullptr, *FPanel2 = nullptr;
};

}  // namespace zplat
