// The two register books over real registers, read back from their PDF files: texts with
// Turkish letters, headings inside their columns, page numbers, the record count, pages
// filling up, and a summary of the full 90 characters printed whole.
#include <gtest/gtest.h>

#include <QString>
#include <set>
#include <string>

#include "app/reports/register_reports.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/report_filters/report_filters.h"
#include "tests/app/reports/reports_test_support.h"
#include "tests/app/support/register_fixture.h"

namespace korvadin {
namespace {

using namespace reportstest;

const double WIDTHS[8] = {10.9, 46.8, 14.8, 18.5, 15.9, 13.2, 46.8, 24.9};

// A column's left edge in millimetres from the page's: 10 mm margin, neighbours sharing
// their border line.
double ColumnLeft(int Column) {
  double Left = 10;
  for (int I = 0; I < Column; ++I) Left += WIDTHS[I] - 1.8 / 7;
  return Left;
}

size_t Count(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) ++N;
  return N;
}

TEST(RegisterBooks, PrintTheirTextsInTheirColumnsOnEveryPage) {
  struct TCase {
    TRegisterKind Kind;
    const char* Table;
    int Rows, Pages;
    const char *Heading, *Group, *Place, *Title;
  };
  const TCase Cases[] = {
      {TRegisterKind::rkIncoming, "Gelen", 46, 2, "GELEN EVRAK KAYIT DEFTERİ", "GELEN EVRAKIN",
       "Geldiği Yer", "GELEN EVRAK RAPORU"},
      {TRegisterKind::rkOutgoing, "Giden", 47, 3, "GİDEN EVRAK KAYIT DEFTERİ", "GİDEN EVRAKIN",
       "Gittiği Yer", "GİDEN EVRAK RAPORU"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Table);
    test::InProgramProcess([&](const std::string& Root) {
      const std::string Folder = Root + "1/";
      FillRegister(Folder, Case.Table, Case.Rows);
      zeltim::TZELTIMTable Register;
      Register.SetDatabaseName(Folder);
      Register.SetTableName(Case.Table);
      Register.Open();
      TRegisterReport Book(Case.Kind, &Register);
      Book.PeriodLabel().Caption = "2026 Çalışma Dönemi";
      EXPECT_EQ(Book.Report.ReportTitle, Case.Title);
      Book.Report.Generate();
      const std::string Pdf = Root + "book.pdf";
      zplat::ExportReport(Book.Report.Document(), zplat::TReportFormat::rfPdf, Pdf);
      KeepPdfPictures(Pdf, std::string("register_book_") + Case.Table);
      ASSERT_EQ(Book.Report.Document().Pages.size(), size_t(Case.Pages));
      for (int Page = 1; Page <= Case.Pages; ++Page) {
        SCOPED_TRACE(Page);
        const std::string Text = PdfText(Pdf, Page);
        for (const std::string& Expected :
             {std::string(Case.Heading), std::string(Case.Group), std::string(Case.Place),
              "Sayfa No:" + std::to_string(Page), "Kayıt Sayısı : " + std::to_string(Case.Rows),
              std::string("2026 Çalışma Dönemi"), std::string("Açıklamalar")})
          EXPECT_EQ(Count(Text, Expected), 1u) << Expected << "\n" << Text;
      }
      const std::string All = PdfText(Pdf);
      EXPECT_EQ(Count(All, "17.09.2026"), size_t(Case.Rows));
      EXPECT_EQ(Count(All, "Cevap No"), size_t(Case.Rows));
      EXPECT_NE(All.find("Dosya No D-" + std::to_string(Case.Rows)), std::string::npos);

      // Each heading's words lie inside its column: 10 mm margin, widths sharing borders.
      const std::string Headings[8] = {"S.No",  Case.Place, "No",  "Tarih",
                                       "Cinsi", "Eki",      "Özü", "Açıklamalar"};
      for (int Column = 0; Column < 8; ++Column) {
        SCOPED_TRACE(Headings[Column]);
        std::set<std::string> Words;
        for (size_t At = 0, End = 0; At < Headings[Column].size(); At = End + 1) {
          End = std::min(Headings[Column].find(' ', At), Headings[Column].size());
          Words.insert(Headings[Column].substr(At, End - At));
        }
        int Found = 0;
        for (const TPdfWord& Word : PdfWords(Pdf))
          if (Word.Page == 1 && Words.count(Word.Text) && Word.Left >= ColumnLeft(Column) &&
              Word.Right <= ColumnLeft(Column) + WIDTHS[Column])
            ++Found;
        EXPECT_GE(Found, int(Words.size()));
      }
    });
  }
}

// The incoming register book of period 1 under Root, as a PDF file; its path.
std::string IncomingBookPdf(const std::string& Root) {
  zeltim::TZELTIMTable Register;
  Register.SetDatabaseName(Root + "1/");
  Register.SetTableName("Gelen");
  Register.Open();
  TRegisterReport Book(TRegisterKind::rkIncoming, &Register);
  Book.Report.Generate();
  const std::string Pdf = Root + "book.pdf";
  zplat::ExportReport(Book.Report.Document(), zplat::TReportFormat::rfPdf, Pdf);
  return Pdf;
}

TEST(RegisterBooks, ASummaryOfNinetyCharactersPrintsEveryWord) {
  test::InProgramProcess([](const std::string& Root) {
    const std::string Folder = Root + "1/";
    FillRegister(Folder, "Gelen", 1);
    const std::string Summary =
        "Öğretmenlerin ilçe dışı görevlendirilmesi hakkında Şubat çizelgesi İçişleri görüşü ekli "
        "ve";
    ASSERT_EQ(QString::fromStdString(Summary).size(), 90);
    test::ExecIn(Folder, "UPDATE Gelen SET OZU = '" + Summary + "' WHERE SN = 1");
    const std::string Pdf = IncomingBookPdf(Root);
    // The summary column holds its heading and this one record's summary.
    std::string Words;
    for (const TPdfWord& Word : PdfWords(Pdf))
      if (Word.Left >= ColumnLeft(6) && Word.Right <= ColumnLeft(6) + WIDTHS[6] && Word.Page == 1 &&
          Word.Text != "Özü")
        Words += Word.Text + " ";
    EXPECT_NE(Words.find(Summary), std::string::npos) << Words;
  });
}

// Numbers without blanks break inside their cells: every character is printed, in order,
// and none lies past the cell's border; the file number moves below the answer's.
TEST(RegisterBooks, LongNumbersBreakInsideTheirCells) {
  test::InProgramProcess([](const std::string& Root) {
    const std::string Folder = Root + "1/";
    FillRegister(Folder, "Gelen", 1);
    const std::string Number = "E-55555555-900.01-1234", Answer = "E-12345678-903.02-4567",
                      File = "E-98765432-104.01-7788";
    test::ExecIn(Folder, "UPDATE Gelen SET NOSU = '" + Number + "', CNO = '" + Answer +
                             "', DNO = '" + File + "'");
    const std::string Pdf = IncomingBookPdf(Root);
    KeepPdfPictures(Pdf, "register_book_long_numbers");
    // The record's row starts below the page header (10 mm margin, 24.1 mm header); the words
    // pdftotext finds in its number cell and in its notes cell, read in order, hold every
    // character, and none lies past the cell's borders.
    const double RowTop = 10 + 24.1;
    const std::pair<int, std::string> Cells[] = {{2, Number},
                                                 {7, "CevapNo" + Answer + "DosyaNo" + File}};
    for (const auto& [Column, Wanted] : Cells) {
      SCOPED_TRACE(Column);
      const double Left = ColumnLeft(Column), Right = Left + WIDTHS[Column];
      std::string Got;
      for (const TPdfWord& Word : PdfWords(Pdf)) {
        if (Word.Top < RowTop || Word.Right <= Left || Word.Left >= Right) continue;
        Got += Word.Text;
        EXPECT_GE(Word.Left, Left) << Word.Text;
        EXPECT_LE(Word.Right, Right) << Word.Text;
      }
      EXPECT_EQ(Got, Wanted);
    }
  });
}

}  // namespace
}  // namespace korvadin
