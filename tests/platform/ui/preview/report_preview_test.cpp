// The standard preview on the offscreen platform: pages shown while they are made, keys,
// wheel, "Sayfaya Git", stop, refused close, print to a PDF file, save and load.
#include "platform/ui/preview/report_preview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <filesystem>

#include "platform/ui/dialogs/qt_dialogs.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/display/report_file.h"
#include "platform/ui/display_paint/page_painter.h"
#include "platform/ui/report_filters/report_filters.h"
#include "tests/platform/ui/report/register_report_fixture.h"
#include "tests/platform/ui/support/ui_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::TTempDir;

class ReportPreviewTest : public ::testing::Test {
 protected:
  void Open(int Records) {
    Register = reporttest::MakeRegister(Records);
    reporttest::DesignRegisterReport(Report, *Register);
    Preview = std::make_unique<TReportPreview>(Report);
    Preview->resize(800, 900);
    Preview->show();
    uitest::ProcessEvents();
  }
  // Lets the preview make its pages from the event loop until it is done.
  void WaitForPages() {
    for (int I = 0; I < 1000 && Preview->Generating(); ++I) QApplication::processEvents();
    ASSERT_FALSE(Preview->Generating());
  }
  QWidget* Area() { return Preview->findChild<QScrollArea*>()->viewport(); }
  void Key(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(Area(), Qt::Key(Key), Modifiers);
  }
  QAction* Button(const QString& Hint) {
    for (QAction* Action : Preview->findChild<QToolBar*>()->actions())
      if (Action->toolTip() == Hint) return Action;
    return nullptr;
  }

  TScriptedDialogs Dialogs;
  TDialogServiceOverride Override{Dialogs};
  std::unique_ptr<testing::TMemoryDataSet> Register;
  TReport Report;
  std::unique_ptr<TReportPreview> Preview;
  TTempDir Dir;
};

TEST_F(ReportPreviewTest, ShowsTheWindowItsButtonsAndPanels) {
  Open(60);
  Preview->StartGeneration();
  WaitForPages();
  EXPECT_EQ(Preview->windowTitle(), "Report Preview : GELEN EVRAK RAPORU");
  QStringList Hints;
  for (QAction* Action : Preview->findChild<QToolBar*>()->actions())
    if (!Action->isSeparator()) Hints << Action->toolTip();
  EXPECT_EQ(Hints.join('|'),
            "Ekrana Sığdır|Genişliği Sığdır|Rapor Görünümü %100|İlk Sayfa|Önceki Sayfa|"
            "Sonraki Sayfa|Son Sayfa|Sayfaya Git|Rapor Kopyala|Yazıcı Ayarları|Yazdır|"
            "Rapor Yükle|Rapor Kaydet|Yüklemeyi durdur|Close Preview");
  EXPECT_EQ(Preview->ZoomMode(), TPreviewZoom::pzFitPage);
  EXPECT_FALSE(Button("Yüklemeyi durdur")->isEnabled());
  EXPECT_TRUE(Button("Yazdır")->isEnabled());
  const auto Labels = Preview->findChildren<QLabel*>();
  QStringList Panels;
  for (QLabel* Label : Labels) Panels << Label->text();
  EXPECT_TRUE(Panels.contains("Page 1 of 3")) << Panels.join('|').toStdString();
  EXPECT_TRUE(Panels.contains("GELEN EVRAK RAPORU"));
  Preview->ZoomTo100Click();
  EXPECT_TRUE(Panels.size() > 0);
  EXPECT_FALSE(uitest::SaveScreenshot(*Preview, "report_preview_100").empty());
  Preview->ZoomToFitClick();
  EXPECT_FALSE(uitest::SaveScreenshot(*Preview, "report_preview_fit").empty());
  Preview->ZoomToWidthClick();
  EXPECT_GT(Preview->ZoomPercent(), 0);
}

TEST_F(ReportPreviewTest, KeysWheelAndGoToMoveBetweenPages) {
  Open(60);
  Preview->StartGeneration();
  WaitForPages();
  ASSERT_EQ(Preview->CurrentPage(), 1);
  const std::pair<std::pair<int, Qt::KeyboardModifiers>, int> Moves[] = {
      {{Qt::Key_PageDown, Qt::NoModifier}, 2},    {{Qt::Key_PageDown, Qt::NoModifier}, 3},
      {{Qt::Key_PageDown, Qt::NoModifier}, 3},    {{Qt::Key_PageUp, Qt::NoModifier}, 2},
      {{Qt::Key_PageUp, Qt::ControlModifier}, 1}, {{Qt::Key_PageDown, Qt::ControlModifier}, 3},
      {{Qt::Key_Home, Qt::NoModifier}, 1},        {{Qt::Key_End, Qt::NoModifier}, 3}};
  for (const auto& [Press, Page] : Moves) {
    Key(Press.first, Press.second);
    EXPECT_EQ(Preview->CurrentPage(), Page) << Press.first;
  }

  // At 100 percent the page scrolls; Down at its bottom goes on to the next page's top, Up at
  // the top back to the previous page's end; the wheel acts as those keys.
  Preview->ZoomTo100Click();
  Preview->FirstPageClick();
  uitest::ProcessEvents();
  QScrollBar* Bar = Preview->findChild<QScrollArea*>()->verticalScrollBar();
  ASSERT_GT(Bar->maximum(), 0);
  Key(Qt::Key_Down);
  EXPECT_EQ(Bar->value(), Bar->singleStep());
  Bar->setValue(Bar->maximum());
  Key(Qt::Key_Down);
  EXPECT_EQ(Preview->CurrentPage(), 2);
  EXPECT_EQ(Bar->value(), 0);
  QWheelEvent Away(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Area(), &Away);
  EXPECT_EQ(Preview->CurrentPage(), 1);
  EXPECT_EQ(Bar->value(), Bar->maximum());
  QWheelEvent Towards(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Area(), &Towards);
  EXPECT_EQ(Preview->CurrentPage(), 2);

  // "Sayfaya Git": a page in range, else page 1; a cancel stays.
  const std::pair<std::string, int> Answers[] = {{"3", 3}, {"9", 1}, {"2", 2}, {"abc", 1}};
  for (const auto& [Typed, Page] : Answers) {
    Dialogs.Answer(Typed);
    Preview->GotoPageButtonClick();
    EXPECT_EQ(Preview->CurrentPage(), Page) << Typed;
  }
  ASSERT_FALSE(Dialogs.Requests().empty());
  EXPECT_EQ(Dialogs.Requests().back().Kind, "InputQuery");
  EXPECT_EQ(Dialogs.Requests().back().Caption, "Select a page from 1 to 3");
  EXPECT_EQ(Dialogs.Requests().back().Text, "Enter page number");
  Dialogs.Answer(mrCancel);
  Preview->GotoPageButtonClick();
  EXPECT_EQ(Preview->CurrentPage(), 1);
}

// The page on screen as it was painted, and the same page of the report painted on its own at
// the preview's zoom: equal when the preview shows that page whole.
struct TShownPage {
  QImage Shown, Expected;
};
TShownPage PaintedPage(TReportPreview& Preview, const TDisplayPage& Page) {
  QWidget* View = Preview.findChild<QScrollArea*>()->widget();
  const double Scale = Preview.ZoomPercent() / 100.0 * View->logicalDpiX() / 25400.0;
  TShownPage Result;
  Result.Expected = PageImage(Page, Scale);
  constexpr int Border = 8;  // the grey around the paper
  Result.Shown = View->grab()
                     .toImage()
                     .copy(Border, Border, Result.Expected.width(), Result.Expected.height())
                     .convertToFormat(QImage::Format_RGB32);
  return Result;
}

// A long report painted while it is made: after each step that added pages behind it (the
// list of pages grows meanwhile), the page on screen is painted as it is, then again at the
// last finished page or the first; afterwards every page is reachable and shown whole.
TEST_F(ReportPreviewTest, PagesShownWhileTheReportIsMadeStayWhole) {
  Open(300);
  Preview->StartGeneration();
  ASSERT_TRUE(Preview->Generating());
  const auto ExpectShownWhole = [&](const char* When) {
    const int Shown = Preview->CurrentPage();
    ASSERT_GE(Shown, 1);
    const TShownPage Painted = PaintedPage(*Preview, Report.Document().Pages[size_t(Shown - 1)]);
    EXPECT_TRUE(Painted.Shown == Painted.Expected) << "page " << Shown << " " << When;
  };
  int PaintedWhileMade = 0;
  for (int Step = 0; Step < 1000 && Preview->Generating(); ++Step) {
    if (Step > 0) ++PaintedWhileMade;
    ExpectShownWhole("after a step");
    Key(Step % 2 == 0 ? Qt::Key_End : Qt::Key_Home);
    EXPECT_EQ(Preview->CurrentPage(), Step % 2 == 0 ? Preview->PageCount() : 1);
    ExpectShownWhole("after a move");
    if (Step == 1) uitest::SaveScreenshot(*Preview, "report_preview_while_made");
    QApplication::processEvents();
  }
  ASSERT_FALSE(Preview->Generating());
  EXPECT_GE(PaintedWhileMade, 1);
  ASSERT_EQ(Preview->PageCount(), int(Report.Document().Pages.size()));
  EXPECT_GE(Preview->PageCount(), 10);

  Key(Qt::Key_Home);
  for (int Page = 1; Page <= Preview->PageCount(); ++Page) {
    ASSERT_EQ(Preview->CurrentPage(), Page);
    const TShownPage Painted = PaintedPage(*Preview, Report.Document().Pages[size_t(Page - 1)]);
    EXPECT_TRUE(Painted.Shown == Painted.Expected) << "page " << Page;
    Key(Qt::Key_PageDown);
  }
  EXPECT_EQ(Preview->CurrentPage(), Preview->PageCount());
  uitest::SaveScreenshot(*Preview, "report_preview_last_page");
}

TEST_F(ReportPreviewTest, CloseIsRefusedWhilePagesAreMadeAndStopEndsTheRun) {
  Open(600);
  Register->MoveBy(6);
  Preview->StartGeneration();
  ASSERT_TRUE(Preview->Generating());
  EXPECT_EQ(Preview->CurrentPage(), 1);
  EXPECT_TRUE(Button("Yüklemeyi durdur")->isEnabled());
  EXPECT_FALSE(Button("Yazdır")->isEnabled());
  Preview->close();
  Key(Qt::Key_Escape);
  EXPECT_TRUE(Preview->isVisible());

  Button("Yüklemeyi durdur")->trigger();
  EXPECT_FALSE(Preview->Generating());
  EXPECT_LT(Preview->PageCount(), 27);
  EXPECT_GE(Preview->PageCount(), 2);
  EXPECT_EQ(Register->FieldByName("SN")->AsInteger(), 7);
  EXPECT_FALSE(Register->ControlsDisabled());
  EXPECT_TRUE(Button("Yazdır")->isEnabled());
  Key(Qt::Key_Escape);
  EXPECT_FALSE(Preview->isVisible());
}

TEST_F(ReportPreviewTest, PrintsSavesLoadsAndCopiesTheSamePages) {
  Open(60);
  Preview->StartGeneration();
  WaitForPages();
  // Print on the preview's printer, set to a PDF file.
  const std::string Printed = Dir.File("printed.pdf");
  Preview->Printer().setOutputFormat(QPrinter::PdfFormat);
  Preview->Printer().setOutputFileName(QString::fromStdString(Printed));
  Dialogs.Answer(mrOk);
  Preview->PrintSetupClick();
  Preview->PrintClick();
  EXPECT_EQ(reporttest::PdfInfoEntry(Printed, "Pages"), "3");
  EXPECT_EQ(reporttest::PdfInfoEntry(Printed, "Page size"), "595 x 842 pts (A4)");
  EXPECT_NE(reporttest::PdfPageText(Printed, 2).find("Sayfa No:2"), std::string::npos);

  // Save: the native file and a PDF by a name without an extension (PDF is preselected).
  const std::string Native = Dir.File("kayit.QRP");
  Dialogs.Answer(Native);
  Preview->SaveClick();
  const TDialogRequest Asked = Dialogs.Requests().back();
  EXPECT_EQ(Asked.Kind, "SaveFile");
  EXPECT_EQ(Asked.File.Title, "Save report");
  EXPECT_EQ(Asked.File.FileName, "Rapor.pdf");
  EXPECT_EQ(Asked.File.DefaultExt, "pdf");
  EXPECT_EQ(Asked.File.FilterIndex, 2);
  EXPECT_EQ(Asked.File.Filter.substr(0, 28), "Report file (*.QRP)|*.QRP|PD");
  Dialogs.Answer(Dir.File("direct"));
  Preview->SaveClick();
  ASSERT_TRUE(std::filesystem::exists(Dir.File("direct.pdf")));
  Dialogs.Answer(TDialogAnswer{mrOk, Dir.File("sheet"), 3, {}});
  Preview->SaveClick();
  EXPECT_TRUE(std::filesystem::exists(Dir.File("sheet.xlsx")));

  // A missing file is named so; the saved one loads and prints the same texts.
  Dialogs.Answer(Dir.File("none.QRP"));
  Preview->LoadClick();
  EXPECT_EQ(Dialogs.Requests().back().Text, "File does not exist");
  Dialogs.Answer(Native);
  Preview->LoadClick();
  EXPECT_EQ(Dialogs.Requests()[Dialogs.Requests().size() - 1].File.Title, "Load report");
  EXPECT_TRUE(Preview->Document() == Report.Document());
  Preview->ExportTo(Dir.File("loaded.pdf"));
  for (int Page = 1; Page <= 3; ++Page)
    EXPECT_EQ(reporttest::PdfPageText(Dir.File("loaded.pdf"), Page),
              reporttest::PdfPageText(Dir.File("direct.pdf"), Page));
  EXPECT_EQ(reporttest::PdfPageText(Printed, 1),
            reporttest::PdfPageText(Dir.File("direct.pdf"), 1));

  // A damaged file goes to the error box and the shown report stays.
  zeltim::test::WriteFileContents(Dir.File("bad.QRP"), "ZQRP\x01");
  Dialogs.Answer(Dir.File("bad.QRP"));
  Button("Rapor Yükle")->trigger();
  EXPECT_EQ(Dialogs.Requests().back().Icon, TMsgBoxIcon::Error);
  EXPECT_EQ(Preview->PageCount(), 3);

  Preview->LastPageClick();
  Preview->CopyButtonClick();
  const QMimeData* Copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(Copied, nullptr);
  EXPECT_TRUE(Copied->hasImage());
  EXPECT_TRUE(Copied->data("image/svg+xml").contains("Sayfa No:3"));
}

// "Rapor Kaydet" through the real save dialog as a clerk uses it: a type chosen in its list
// with the keys, a name typed, Enter. The name's own extension decides, and without one the
// chosen type's, whatever the dialog proposed.
TEST_F(ReportPreviewTest, SavingTakesTheChosenTypeForANameWithoutAnExtension) {
  uitest::TLocaleOverride Turkish("tr_TR");
  Open(60);
  Preview->StartGeneration();
  WaitForPages();
  TQtDialogs Real;
  TDialogServiceOverride UseReal(Real);
  struct TCase {
    int Type;  // the entry chosen in the list of types, from 1
    const char* Typed;
    const char* Written;
    const char* Check;  // Python: prints True for the right kind of file at path
  };
  const TCase Cases[] = {
      {3, "gelen_rapor_y", "gelen_rapor_y.xlsx",
       "import zipfile; z = zipfile.ZipFile(path); print('xl/workbook.xml' in z.namelist())"},
      {4, "rtf_rapor", "rtf_rapor.rtf", "print(open(path, 'rb').read(5) == b'{\\\\rtf')"},
      {1, "kayit", "kayit.QRP", "print(open(path, 'rb').read(4) == b'ZQRP')"},
      {5, "sayfa", "sayfa.htm", "print(b'<html' in open(path, 'rb').read(200).lower())"},
      {6, "resim", "resim3.svg", "print(b'<svg' in open(path, 'rb').read())"},
      {2, "belge", "belge.pdf", "print(open(path, 'rb').read(5) == b'%PDF-')"},
      {3, "adiyla.pdf", "adiyla.pdf", "print(open(path, 'rb').read(5) == b'%PDF-')"}};
  // The names differ from their first letter: the name box's completion list, open while a
  // typed name is the start of another file's, would take the Enter.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Typed);
    QString Chosen;
    uitest::WhenDialogShows([&](QWidget* Dialog) {
      auto* Types = Dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (Types == nullptr || Name == nullptr) {
        Dialog->close();
        return;
      }
      Types->setFocus();
      QTest::keyClick(Types, Qt::Key_Home);
      for (int Down = 1; Down < Case.Type; ++Down) QTest::keyClick(Types, Qt::Key_Down);
      Chosen = Types->currentText();
      if (Case.Type == 3) uitest::SaveScreenshot(*Dialog, "report_preview_save_type");
      // The clerk is in the test's folder and types a bare name.
      qobject_cast<QFileDialog*>(Dialog)->setDirectory(QString::fromStdString(Dir.Path()));
      Name->setFocus();
      Name->selectAll();
      QTest::keyClicks(Name, QString::fromUtf8(Case.Typed));
      QTest::keyClick(Name, Qt::Key_Return);
      if (Dialog->isVisible()) {
        ADD_FAILURE() << "the dialog stayed open with " << Name->text().toStdString();
        Dialog->close();
      }
    });
    Button("Rapor Kaydet")->trigger();
    if (Case.Type == 3) {
      EXPECT_EQ(Chosen.toStdString(), "Excel çalışma kitabı (*.xlsx)");
    }
    ASSERT_TRUE(std::filesystem::exists(Dir.File(Case.Written)))
        << "chosen " << Chosen.toStdString();
    std::string Output;
    ASSERT_TRUE(zeltim::test::RunPython(
        "import sys\npath = sys.stdin.readline().strip()\n" + std::string(Case.Check), Output,
        Dir.File(Case.Written) + "\n"))
        << Output;
    EXPECT_EQ(Output, "True\n");
  }
  // Nothing else was written: no name took a second extension or the proposed one.
  size_t Files = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path())) {
    (void)Entry;
    ++Files;
  }
  EXPECT_EQ(Files, std::size(Cases) + 2);  // two more pictures of the three pages
}

TEST_F(ReportPreviewTest, TheReportsFactoryMakesItsPreview) {
  Register = reporttest::MakeRegister(3);
  reporttest::DesignRegisterReport(Report, *Register);
  int Made = 0;
  Report.SetPreviewFactory([&Made](TReport& Shown) {
    ++Made;
    Shown.Generate();
  });
  Report.Preview();
  EXPECT_EQ(Made, 1);
  EXPECT_EQ(Report.Document().Pages.size(), 1u);
}

}  // namespace
}  // namespace zplat
