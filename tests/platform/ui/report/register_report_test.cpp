// The register book over 60 records: pages, their texts in the PDF as a reader extracts them,
// the run's effect on the dataset, wrapped cells and an empty register.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/ui/report/report.h"
#include "platform/ui/report_filters/report_filters.h"
#include "tests/platform/ui/report/register_report_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::TTempDir;

size_t Count(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) ++N;
  return N;
}

class RegisterReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Register = reporttest::MakeRegister(60);
    reporttest::DesignRegisterReport(Report, *Register);
  }
  std::unique_ptr<testing::TMemoryDataSet> Register;
  TReport Report;
  TTempDir Dir;
};

TEST_F(RegisterReportTest, MakesThreeA4PagesWithEveryRecordInOrderOnItsPage) {
  Register->MoveBy(9);
  ASSERT_EQ(Register->FieldByName("SN")->AsInteger(), 10);
  Report.Generate();
  ASSERT_EQ(Report.Document().Pages.size(), 3u);
  // The run leaves the dataset where it was.
  EXPECT_EQ(Register->FieldByName("SN")->AsInteger(), 10);
  EXPECT_FALSE(Register->ControlsDisabled());

  const std::string Pdf = Dir.File("register.pdf");
  ExportReport(Report.Document(), TReportFormat::rfPdf, Pdf);
  reporttest::KeepPdfPictures(Pdf, "register_report_page");
  EXPECT_EQ(reporttest::PdfInfoEntry(Pdf, "Pages"), "3");
  EXPECT_EQ(reporttest::PdfInfoEntry(Pdf, "Page size"), "595 x 842 pts (A4)");
  EXPECT_EQ(reporttest::PdfInfoEntry(Pdf, "Page rot"), "0");
  EXPECT_EQ(reporttest::PdfInfoEntry(Pdf, "Title"), "GELEN EVRAK RAPORU");
  std::string Fonts;
  ASSERT_TRUE(reporttest::RunCommand("pdffonts '" + Pdf + "'", Fonts));
  // Arial is served by Liberation Sans, regular and bold, each embedded with its Unicode map.
  EXPECT_NE(Fonts.find("LiberationSans-Bold"), std::string::npos) << Fonts;
  EXPECT_NE(Fonts.find("LiberationSans "), std::string::npos) << Fonts;
  const size_t Table = Fonts.find("\n---");
  ASSERT_NE(Table, std::string::npos) << Fonts;
  std::istringstream Lines(Fonts.substr(Fonts.find('\n', Table + 1) + 1));
  for (std::string Line; std::getline(Lines, Line);) {
    // The columns end with "emb sub uni object generation".
    std::istringstream Words(Line);
    std::vector<std::string> Columns{std::istream_iterator<std::string>(Words), {}};
    ASSERT_GE(Columns.size(), 5u) << Line;
    EXPECT_EQ(Columns[Columns.size() - 5], "yes") << Line;
    EXPECT_EQ(Columns[Columns.size() - 3], "yes") << Line;
  }

  // Records 1-23, 24-46 and 47-60: the long summary of record 5 fits on the first page.
  const int FirstOf[] = {1, 24, 47, 61};
  for (int Page = 1; Page <= 3; ++Page) {
    SCOPED_TRACE(Page);
    const std::string Text = reporttest::PdfPageText(Pdf, Page);
    EXPECT_EQ(Count(Text, "GELEN EVRAK KAYIT DEFTERİ"), 1u) << Text;
    EXPECT_NE(Text.find("Sayfa No:" + std::to_string(Page)), std::string::npos) << Text;
    EXPECT_NE(Text.find("Kayıt Sayısı : 60"), std::string::npos);
    for (const char* Heading :
         {"GELEN EVRAKIN", "S.No", "Geldiği Yer", "Tarih", "Cinsi", "Eki", "Özü", "Açıklamalar"})
      EXPECT_NE(Text.find(Heading), std::string::npos) << Heading;
    for (int SN = 1; SN <= 60; ++SN) {
      if (SN == 9) continue;  // its place is the over-long word
      const bool Here = SN >= FirstOf[Page - 1] && SN < FirstOf[Page];
      EXPECT_EQ(Text.find(reporttest::PlaceOf(SN)) != std::string::npos, Here) << SN;
      EXPECT_EQ(Text.find("C-" + std::to_string(SN) + " ") != std::string::npos ||
                    Text.find("C-" + std::to_string(SN) + "\n") != std::string::npos,
                Here)
          << SN;
    }
    EXPECT_EQ(Count(Text, "Öğrenci işleri çağrısı"),
              size_t(FirstOf[Page] - FirstOf[Page - 1] - (Page == 1 ? 1 : 0)));
  }
  const std::string First = reporttest::PdfPageText(Pdf, 1);
  // The five-line summary comes out whole, a word at a time.
  for (const char* Word : {"Öğretmenlerin", "görevlendirilmesi", "Şubat", "çizelgesi", "İçişleri",
                           "değerlendirilecektir"})
    EXPECT_NE(First.find(Word), std::string::npos) << Word;
  EXPECT_NE(First.find("ÇOKUZUNBİR"), std::string::npos);
}

TEST_F(RegisterReportTest, AWrappedCellGrowsItsWholeRowAndAnOverLongWordBreaksAtTheEdge) {
  Report.Generate();
  const TDisplayPage& Page = Report.Document().Pages[0];
  // The detail rows' boxes, by their top: eight cells each, all of one height.
  std::map<int32_t, std::vector<const TDisplayBox*>> Rows;
  const int32_t BodyTop = MillimetresToMicrometres(10 + 24.1);
  for (const TDisplayBox& Box : Page.Boxes)
    if (Box.Y >= BodyTop) Rows[Box.Y].push_back(&Box);
  ASSERT_EQ(Rows.size(), 23u);
  std::vector<int32_t> Heights;
  for (const auto& [Top, Boxes] : Rows) {
    ASSERT_EQ(Boxes.size(), 8u);
    for (const TDisplayBox* Box : Boxes) EXPECT_EQ(Box->Height, Boxes[0]->Height) << Top;
    Heights.push_back(Boxes[0]->Height);
  }
  EXPECT_GT(Heights[4], MillimetresToMicrometres(10.6));  // record 5's summary
  for (size_t I = 0; I < Heights.size(); ++I)
    if (I != 4 && I != 8) {
      EXPECT_EQ(Heights[I], MillimetresToMicrometres(10.6)) << I;
    }
  // Neighbouring cells share their border line; the last one ends at the right margin.
  std::vector<const TDisplayBox*> Row = Rows.begin()->second;
  std::sort(Row.begin(), Row.end(), [](auto* A, auto* B) { return A->X < B->X; });
  EXPECT_EQ(Row.back()->X + Row.back()->Width, MillimetresToMicrometres(200));
  for (size_t I = 1; I < Row.size(); ++I)
    EXPECT_NEAR(Row[I - 1]->X + Row[I - 1]->Width - Row[I]->X, Row[I]->Pen, 1);

  // Every text line stays inside its page; the over-long word's lines, one after another in
  // its cell, are none wider than the cell.
  int32_t LongWordX = -1;
  std::vector<std::string> LongWord;
  for (const TDisplayText& Text : Page.Texts) {
    EXPECT_GE(Text.X, 0);
    EXPECT_LE(Text.X + Text.Width, Page.Width);
    const bool Starts = LongWord.empty() && Text.Text.rfind("ÇOKUZUN", 0) == 0;
    if (Starts || (!LongWord.empty() && LongWord.size() < 8 && Text.X == LongWordX)) {
      if (Starts) LongWordX = Text.X;
      LongWord.push_back(Text.Text);
      EXPECT_LE(Text.Width, MillimetresToMicrometres(46.8 - 1.2));
    }
  }
  ASSERT_GE(LongWord.size(), 2u);
  std::string Joined;
  for (const std::string& Piece : LongWord) Joined += Piece;
  EXPECT_EQ(Joined.rfind("ÇOKUZUNBİRKELİMEÇOKUZUNBİRKELİMEÇOKUZUNBİRKELİMEÇOKUZUN", 0), 0u)
      << Joined;
  EXPECT_NE(Joined.find("Şube 9."), std::string::npos) << Joined;
}

TEST_F(RegisterReportTest, HonoursTheFilterAndPrintsAnEmptyRegisterOnlyWhenAsked) {
  Register->SetRowFilter(1);  // odd serial numbers
  Report.Generate();
  ASSERT_EQ(Report.Document().Pages.size(), 2u);
  for (const TDisplayPage& Page : Report.Document().Pages)
    for (const TDisplayText& Text : Page.Texts)
      if (Text.Text.rfind("Kayıt Sayısı : ", 0) == 0) {
        EXPECT_EQ(Text.Text, "Kayıt Sayısı : 30");
      }

  Register->SetRowFilter(7);  // nothing
  Report.Generate();
  ASSERT_EQ(Report.Document().Pages.size(), 1u);
  const auto& Texts = Report.Document().Pages[0].Texts;
  EXPECT_TRUE(std::any_of(Texts.begin(), Texts.end(),
                          [](const TDisplayText& T) { return T.Text == "Kayıt Sayısı : 0"; }));
  EXPECT_TRUE(std::any_of(Texts.begin(), Texts.end(),
                          [](const TDisplayText& T) { return T.Text == "Sayfa No:1"; }));
  Report.PrintIfEmpty = false;
  Report.Generate();
  EXPECT_TRUE(Report.Document().Pages.empty());
}

TEST_F(RegisterReportTest, MakesPagesAFewAtATimeAndAStopKeepsWhatWasMade) {
  auto Big = reporttest::MakeRegister(300);
  Report.DataSet = Big.get();
  Big->MoveBy(3);
  Report.Prepare();
  EXPECT_TRUE(Report.Generating());
  EXPECT_FALSE(Report.GenerateSome(2));
  EXPECT_EQ(Report.Document().Pages.size(), 2u);
  EXPECT_TRUE(Big->ControlsDisabled());
  EXPECT_GT(Report.Progress(), 0);
  Report.Stop();
  EXPECT_FALSE(Report.Generating());
  EXPECT_EQ(Report.Document().Pages.size(), 2u);
  EXPECT_EQ(Big->FieldByName("SN")->AsInteger(), 4);
  EXPECT_FALSE(Big->ControlsDisabled());
  // A run to the end gives 300 / 23 pages.
  Report.Generate();
  EXPECT_EQ(Report.Document().Pages.size(), 14u);
  const auto& Last = Report.Document().Pages.back().Texts;
  EXPECT_TRUE(std::any_of(Last.begin(), Last.end(),
                          [](const TDisplayText& T) { return T.Text == "Sayfa No:14"; }));
}

}  // namespace
}  // namespace zplat
