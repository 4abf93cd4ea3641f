// The main window's report actions on a real period through its buttons and menu: the range
// filters read back from the registers, "KAYIT BULUNAMADI." on every empty path, the uneven
// clearing of the other register, the period-name label's history, the preview shown
// modally with the filter left on, and a filtered register exported as CSV for Python's csv.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

#include "app/dates/program_dates.h"
#include "app/reports/register_reports.h"
#include "app/reports/reports_page.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/export/export_format.h"
#include "platform/ui/toolbar/tool_buttons.h"
#include "tests/app/reports/reports_test_support.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"

namespace korvadin {
namespace {

const std::string NOT_FOUND = "KAYIT BULUNAMADI.";
const std::string DATE_ORDER = "\r\nRapor Başlangıç Tarihi Bitiş Tarihinden Büyük Olamaz.";

// What a book showed instead of its preview window.
struct TShownBook {
  std::string Title, PeriodName;
  int Records;
  bool operator==(const TShownBook&) const = default;
};

// A period with five incoming records (SN 1 and 2 dated 15.01.2026, the rest 17.09.2026)
// and three outgoing ones, entered on the register page; the books record what they would
// preview.
struct TReportsProgram : test::TRegisterProgram {
  explicit TReportsProgram(const std::string& Root) : TRegisterProgram(Root) {
    reportstest::FillRegister(PeriodFolder(), "Gelen", 5);
    reportstest::FillRegister(PeriodFolder(), "Giden", 3);
    test::ExecIn(PeriodFolder(), "UPDATE Gelen SET TARIH = '2026-01-15' WHERE SN <= 2");
    Window().TGELEN->Refresh();
    Window().TGIDEN->Refresh();
    for (TRegisterReport* Book : {Window().QRAP.get(), Window().QRAP2.get()})
      Book->Report.SetPreviewFactory([this, Book](zplat::TReport& Report) {
        Books.push_back(
            {Report.ReportTitle, Book->PeriodLabel().Caption, Report.DataSet->RecordCount()});
      });
  }
  TReportsPage& Page() { return *Window().RaporlarContent; }
  void MenuItem(const char* Caption) {
    for (QAction* Item : Window().RAPORX->Menu()->actions())
      if (Item->text() == QString::fromUtf8(Caption)) Item->trigger();
    QApplication::processEvents();
  }
  std::vector<TShownBook> Books;
};

TEST(ReportActions, RangesFilterTheChosenRegisterAndReportIt) {
  test::InProgramProcess([](const std::string& Root) {
    TReportsProgram Program(Root);
    TKRV& Window = Program.Window();
    Program.MenuItem("Diğer Raporlama Seçenekleri");
    EXPECT_EQ(Window.RegisterPages->currentWidget(), Window.RaporlarPage);
    EXPECT_FALSE(Window.RzToolbarButton1->isEnabled());
    EXPECT_TRUE(Window.RAPORX->isEnabled());
    // "YENİ" empties the numbers, and puts today in both dates with the focus on the first.
    Program.Page().BA_NO->setText("3");
    Program.Page().BI_NO->setText("4");
    Program.Click(Program.Page().SpeedButton1);
    EXPECT_EQ(Program.Page().BA_NO->text() + Program.Page().BI_NO->text(), "");
    {
      TProgramClockOverride Clock([] { return zplat::EncodeDate(2026, 9, 17); });
      Program.Page().BA_TA->setDate(QDate(2020, 1, 1));
      Program.Click(Program.Page().SpeedButton5);
      for (zplat::TDateEdit* Date : {Program.Page().BA_TA, Program.Page().BI_TA})
        EXPECT_EQ(Date->date(), QDate(2026, 9, 17));
      // The window is not active offscreen, so the focus shows as its focus widget.
      QWidget* Focus = Window.focusWidget();
      EXPECT_TRUE(Focus == Program.Page().BA_TA || Program.Page().BA_TA->isAncestorOf(Focus));
    }

    struct TCase {
      const char* Name;
      bool Outgoing, All, ByDate;
      const char *From, *To;  // numbers, or dates as yyyy-MM-dd
      std::vector<std::string> Shown;
      std::vector<TShownBook> Books;
      std::string Filter;  // left on the chosen register
    };
    // clang-format off
    const std::vector<TCase> Cases = {
        {"both boxes empty", false, false, false, "", "", {NOT_FOUND}, {}, "[SN]>=0 AND [SN]<=0"},
        {"a range", false, false, false, "2", "4", {}, {{"GELEN EVRAK RAPORU", "", 3}},
         "[SN]>=2 AND [SN]<=4"},
        {"not a number reads 0", false, false, false, "on", "3", {},
         {{"GELEN EVRAK RAPORU", "", 3}}, "[SN]>=0 AND [SN]<=3"},
        {"every record", false, true, false, "9", "9", {}, {{"GELEN EVRAK RAPORU", "", 5}}, ""},
        {"outgoing", true, false, false, "1", "2", {}, {{"GİDEN EVRAK RAPORU", "", 2}},
         "[SN]>=1 AND [SN]<=2"},
        {"outgoing, none", true, false, false, "7", "9", {NOT_FOUND}, {}, "[SN]>=7 AND [SN]<=9"},
        {"start after end", false, false, true, "2026-09-18", "2026-09-17", {DATE_ORDER}, {}, ""},
        {"one day", false, false, true, "2026-01-15", "2026-01-15", {},
         {{"GELEN EVRAK RAPORU", "", 2}}, "TARIH >= '2026-01-15' AND TARIH <= '2026-01-15'"},
        {"outgoing dates, none", true, false, true, "2025-01-01", "2025-12-31", {NOT_FOUND}, {},
         "TARIH >= '2025-01-01' AND TARIH <= '2025-12-31'"},
    };
    // clang-format on
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(Case.Name);
      Window.TGELEN->SetFilter("");
      Window.TGIDEN->SetFilter("");
      (Case.Outgoing ? Program.Page().RGIDEN : Program.Page().RGELEN)->setChecked(true);
      Program.Page().CheckBox2->setChecked(Case.All);
      if (Case.ByDate) {
        Program.Page().BA_TA->setDate(QDate::fromString(Case.From, Qt::ISODate));
        Program.Page().BI_TA->setDate(QDate::fromString(Case.To, Qt::ISODate));
      } else {
        Program.Page().BA_NO->setText(Case.From);
        Program.Page().BI_NO->setText(Case.To);
      }
      Program.Click(Case.ByDate ? Program.Page().DateReport : Program.Page().NoReport);
      EXPECT_EQ(Program.Shown(), Case.Shown);
      EXPECT_EQ(Program.Books, Case.Books);
      Program.Books.clear();
      zeltim::TZELTIMTable& Chosen = Case.Outgoing ? *Window.TGIDEN : *Window.TGELEN;
      EXPECT_EQ(Chosen.Filter(), Case.Filter);
      // The filter stays on after the preview, so the grid shows the reported records.
      if (!Case.Filter.empty()) {
        EXPECT_TRUE(Chosen.Filtered());
      }
    }
  });
}

TEST(ReportActions, ARangeClearsTheRegistersUnevenlyAndTheLabelKeepsItsLastText) {
  test::InProgramProcess([](const std::string& Root) {
    TReportsProgram Program(Root);
    TKRV& Window = Program.Window();
    // The first on-screen report of the run has an empty period-name label.
    Program.MenuItem("Ekrandaki Kayıtları Raporla");
    EXPECT_EQ(Program.Books, (std::vector<TShownBook>{{"GELEN EVRAK RAPORU", "", 5}}));
    Program.Books.clear();

    Window.TGIDEN->SetFilter("SN = 1");
    Window.TGIDEN->SetFiltered(true);
    Window.TGELEN->SetFilter("SN = 5");
    Window.TGELEN->SetFiltered(true);
    Program.MenuItem("Diğer Raporlama Seçenekleri");
    Program.Page().RGIDEN->setChecked(true);
    Program.Page().CheckBox1->setChecked(true);
    Program.Page().CheckBox2->setChecked(true);
    Program.Click(Program.Page().NoReport);
    // The outgoing filter is switched off, its text kept; the incoming text is emptied.
    EXPECT_FALSE(Window.TGIDEN->Filtered());
    EXPECT_EQ(Window.TGIDEN->Filter(), "SN = 1");
    EXPECT_EQ(Window.TGELEN->Filter(), "");
    EXPECT_EQ(Program.Books, (std::vector<TShownBook>{{"GİDEN EVRAK RAPORU", "Dönem 2026", 3}}));
    Program.Books.clear();

    // Back on the incoming page, a search's filter is reported as it is, under the name the
    // range report left.
    Program.MenuItem("Ekrandaki Kayıtları Raporla");
    EXPECT_TRUE(Program.Books.empty());  // not while the reports page shows
    Program.Click(Window.GELENX);
    Window.TGELEN->SetFilter("SN >= 4");
    Window.TGELEN->SetFiltered(true);
    Program.MenuItem("Ekrandaki Kayıtları Raporla");
    EXPECT_EQ(Program.Books, (std::vector<TShownBook>{{"GELEN EVRAK RAPORU", "Dönem 2026", 2}}));
    Window.TGELEN->SetFilter("SN > 100");
    Program.MenuItem("Ekrandaki Kayıtları Exportet");
    EXPECT_EQ(Program.Shown(), std::vector<std::string>{NOT_FOUND});
  });
}

TEST(ReportActions, TheRealPreviewShowsModallyAndTheGridStaysFiltered) {
  test::InProgramProcess([](const std::string& Root) {
    test::TRegisterProgram Program(Root);
    TKRV& Window = Program.Window();
    reportstest::FillRegister(Program.PeriodFolder(), "Gelen", 4);
    Window.TGELEN->Refresh();
    Window.DierRaporlamaSeenekleri1Click();
    Window.RaporlarContent->BA_NO->setText("2");
    Window.RaporlarContent->BI_NO->setText("3");
    std::string Caption;
    Program.ClickModal(Window.RaporlarContent->NoReport, [&](QDialog* Preview) {
      Caption = Preview->windowTitle().toStdString();
      Program.Screenshot("report_preview_modal", Preview);
      Preview->close();
    });
    EXPECT_EQ(Caption, "Report Preview : GELEN EVRAK RAPORU");
    Program.Screenshot("reports_page");
    Program.Click(Window.GELENX);
    Window.TGELEN->SetFiltered(true);
    EXPECT_EQ(Window.TGELEN->RecordCount(), 2);
  });
}

TEST(ReportActions, AnExportOfAFilteredRegisterReadsBackAsCsv) {
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "no python3";
  test::InProgramProcess([](const std::string& Root) {
    test::TRegisterProgram Program(Root);
    TKRV& Window = Program.Window();
    reportstest::FillRegister(Program.PeriodFolder(), "Gelen", 3);
    test::ExecIn(Program.PeriodFolder(), "UPDATE Gelen SET SN = 1234.5 WHERE SN = 3");
    Window.TGELEN->Refresh();
    Window.DierRaporlamaSeenekleri1Click();
    Window.RaporlarContent->BA_NO->setText("2");
    Window.RaporlarContent->BI_NO->setText("2000");
    const std::string Csv = Root + "dışa aktarım.csv";
    Program.ClickModal(Window.RaporlarContent->NoExport, [&](QDialog* Export) {
      const auto& Formats = zplat::ExportFormats();
      for (size_t I = 0; I < Formats.size(); ++I)
        if (Formats[I].Format == zplat::TExportFormat::Csv)
          Export->findChild<QListWidget*>("Formats")->setCurrentRow(int(I));
      Export->findChild<QLineEdit*>("FileName")->setText(QString::fromStdString(Csv));
      Export->findChild<QPushButton*>("Export")->click();
    });
    EXPECT_EQ(Program.Shown(), std::vector<std::string>{});
    std::string Rows;
    ASSERT_TRUE(zeltim::test::RunPython(
        "import csv\n"
        "with open('" +
            Csv +
            "', newline='', encoding='utf-8-sig') as f:\n"
            "    for row in csv.reader(f, delimiter=';'): print('|'.join(row))\n",
        Rows))
        << Rows;
    const std::string Header = Rows.substr(0, Rows.find('\n'));
    for (const char* Label : {"Geldiği Yer", "Tarihi", "Özü", "Cevap No", "Dosya No"})
      EXPECT_NE(Header.find(Label), std::string::npos) << Header;
    EXPECT_EQ(Header.find("OZU"), std::string::npos) << Header;
    EXPECT_NE(Rows.find("|2,00|Ankara Valiliği Şube 2.|İÇŞ-2|17.09.2026|"), std::string::npos)
        << Rows;
    EXPECT_NE(Rows.find("|1.234,50|Ankara Valiliği Şube 3.|"), std::string::npos) << Rows;
    EXPECT_EQ(Rows.find("Şube 1."), std::string::npos) << Rows;
  });
}

}  // namespace
}  // namespace korvadin
