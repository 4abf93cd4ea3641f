/*
 * Builds an in-memory register and a table report over it, and runs command-line PDF tools whose
 * output the tests compare with that data. MakeRegister fills and opens the dataset;
 * DesignRegisterReport then ties a report to it and places the page header and detail row from one
 * shared set of column positions, leaving generation and export to the caller. The PDF helpers
 * take the path of an exported file and go through RunCommand, using only the text it collects and
 * not its success flag.
 */
#include "tests/platform/ui/report/register_report_fixture.h"
#include "tests/support/screenshot_dir.h"

#include <array>
#include <cstdio>
#include <filesystem>

namespace zplat::reporttest {

std::unique_ptr<testing::TMemoryDataSet> MakeRegister(int Rows) {
  auto Data = std::make_unique<testing::TMemoryDataSet>(
      std::vector<testing::TColumn>{{"SN", ftInteger, 0, false},
                                    {"YER", ftString, 80, false},
                                    {"NOSU", ftString, 20, false},
                                    {"TARIH", ftString, 10, false},
                                    {"CINSI", ftString, 30, false},
                                    {"EKI", ftString, 30, false},
                                    {"OZU", ftString, 250, false},
                                    {"CNO", ftString, 15, false},
                                    {"DNO", ftString, 15, false},
                                    {"GRUP", ftInteger, 0, false}});
  // Filtering 60 rows by 1 keeps 30 of them; filtering by 7 keeps none.
  Data->FilterColumn = "GRUP";
  for (int I = 1; I <= Rows; ++I) {
    std::string Place = PlaceOf(I);
    std::string Summary = "Öğrenci işleri çağrısı " + std::to_string(I);
    // A summary that needs five lines and a place that is one word wider than its cell.
    if (I == 5)
      Summary =
          "Öğretmenlerin ilçe dışı görevlendirilmesi hakkında Şubat ayı çizelgesi ile ilgili "
          "yazının ekleri ve İçişleri Bakanlığı görüşü ayrıca değerlendirilecektir";
    if (I == 9) Place = "ÇOKUZUNBİRKELİMEÇOKUZUNBİRKELİMEÇOKUZUNBİRKELİMEÇOKUZUN Şube 9.";
    // The day is I % 28 + 1, with a zero in front while it is below 10: record 1 gets 02.09.2026,
    // record 9 gets 10.09.2026, record 28 gets 01.09.2026. Records divisible by 3 have an empty
    // EKI.
    Data->AddRow({TVariant(I), TVariant(Place), TVariant("İÇŞ-" + std::to_string(I)),
                  TVariant((I % 28 < 9 ? "0" : "") + std::to_string(I % 28 + 1) + ".09.2026"),
                  TVariant("Yazı"), TVariant(I % 3 == 0 ? "" : "2 sayfa"), TVariant(Summary),
                  TVariant("C-" + std::to_string(I)), TVariant("D-" + std::to_string(100 + I)),
                  TVariant(I % 2)});
  }
  Data->Open();
  return Data;
}

// The closing full stop keeps a search for "Şube 1." from also matching "Şube 10.".
std::string PlaceOf(int SN) { return "Ankara Valiliği Şube " + std::to_string(SN) + "."; }

void DesignRegisterReport(TReport& Report, testing::TMemoryDataSet& Register) {
  Report.ReportTitle = "GELEN EVRAK RAPORU";
  // The report is given the address of the caller's dataset, so Register has to outlive the
  // report's runs.
  Report.DataSet = &Register;
  Report.PrintIfEmpty = true;
  // The eight widths add to 191.8 mm in 190: neighbours overlap by their shared border line.
  const double Widths[] = {10.9, 46.8, 14.8, 18.5, 15.9, 13.2, 46.8, 24.9};
  // Seven joints take up the 1.8 mm excess, about 0.257 mm each. The last column then starts at
  // 165.1 and ends at exactly 190.
  const double Overlap = 1.8 / 7;
  double Lefts[8];
  Lefts[0] = 0;
  for (int I = 1; I < 8; ++I) Lefts[I] = Lefts[I - 1] + Widths[I - 1] - Overlap;

  auto Framed = [Overlap](TReportItem& Item) -> TReportItem& {
    Item.Frame = true;
    // A pen as wide as the overlap makes the borders of two neighbours fall on each other and look
    // like one line.
    Item.FramePen = Overlap;
    return Item;
  };
  TReportBand& Header = Report.PageHeader;
  Header.Height = 24.1;
  Header.AddLabel(0, 0, 60, 4, "");  // the period's name, when asked for
  TReportItem& Heading = Header.AddLabel(0, 0, 190, 5, "GELEN EVRAK KAYIT DEFTERİ");
  Heading.Bold = true;
  Heading.FontSize = 10;
  Heading.Alignment = TTextAlign::taCenter;
  Header.AddSysData(TReportItemKind::rkPageNumber, 0, 5.5, 60, 4, "Sayfa No:");
  Header.AddSysData(TReportItemKind::rkRecordCount, 130, 5.5, 60, 4, "Kayıt Sayısı : ").Alignment =
      TTextAlign::taRightJustify;
  const double GroupTop = 10.5, HeadTop = 16;
  // The box spans columns 1 to 6 and reaches one pen width below HeadTop, so its lower border
  // coincides with the upper border of the titles under it.
  TReportItem& Group = Header.AddLabel(Lefts[1], GroupTop, Lefts[6] + Widths[6] - Lefts[1],
                                       HeadTop - GroupTop + Overlap, "GELEN EVRAKIN");
  Framed(Group);
  Group.Bold = true;
  Group.Alignment = TTextAlign::taCenter;
  const char* Titles[] = {"S.No",  "Geldiği Yer", "No",  "Tarih",
                          "Cinsi", "Eki",         "Özü", "Açıklamalar"};
  for (int I = 0; I < 8; ++I) {
    // The first and last columns lie outside the group box, so their titles start at its top and
    // fill both heading rows.
    const bool Tall = I == 0 || I == 7;
    const double Top = Tall ? GroupTop : HeadTop;
    TReportItem& Title = Header.AddLabel(Lefts[I], Top, Widths[I], Header.Height - Top, Titles[I]);
    Framed(Title);
    Title.Bold = true;
    Title.Alignment = TTextAlign::taCenter;
  }

  TReportBand& Detail = Report.Detail;
  Detail.Height = 10.6;
  const char* Fields[] = {"SN", "YER", "NOSU", "TARIH", "CINSI", "EKI", "OZU"};
  for (int I = 0; I < 7; ++I) {
    TReportItem& Cell = Detail.AddDBText(Lefts[I], 0, Widths[I], Detail.Height, Fields[I]);
    Framed(Cell);
    Cell.WordWrap = true;
  }
  // The eighth column is one frame around two label and value pairs, so a row still has eight
  // boxes.
  Framed(Detail.AddShape(Lefts[7], 0, Widths[7], Detail.Height));
  Detail.AddLabel(Lefts[7] + 0.6, 0.4, 12, 4.5, "Cevap No");
  Detail.AddDBText(Lefts[7] + 14.2, 0.4, 10.4, 4.5, "CNO");
  Detail.AddLabel(Lefts[7] + 0.6, 5.4, 12, 4.5, "Dosya No");
  Detail.AddDBText(Lefts[7] + 14.2, 5.4, 10.4, 4.5, "DNO");
}

bool RunCommand(const std::string& Command, std::string& Output) {
  Output.clear();
  FILE* Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) return false;
  std::array<char, 4096> Chunk;
  size_t Got = 0;
  while ((Got = fread(Chunk.data(), 1, Chunk.size(), Pipe)) > 0) Output.append(Chunk.data(), Got);
  // pclose gives the shell's exit status, so a tool that is not installed also counts as a
  // failure.
  return pclose(Pipe) == 0;
}

std::string PdfPageText(const std::string& Pdf, int PageNo) {
  std::string Text;
  const std::string N = std::to_string(PageNo);
  RunCommand("pdftotext -layout -enc UTF-8 -f " + N + " -l " + N + " '" + Pdf + "' -", Text);
  return Text;
}

std::string PdfInfo(const std::string& Pdf) {
  std::string Info;
  RunCommand("pdfinfo '" + Pdf + "'", Info);
  return Info;
}

std::string PdfInfoEntry(const std::string& Pdf, const std::string& Key) {
  // The added line break lets the first entry match too, while the search still accepts a key only
  // at the start of a line.
  const std::string Info = "\n" + PdfInfo(Pdf);
  const size_t At = Info.find("\n" + Key + ":");
  if (At == std::string::npos) return {};
  // The 2 steps over the line break and the colon. An entry with no value gives an empty string,
  // because the first character that is not a space is then its line break.
  const size_t Start = Info.find_first_not_of(' ', At + Key.size() + 2);
  return Info.substr(Start, Info.find('\n', Start) - Start);
}

void KeepPdfPictures(const std::string& Pdf, const std::string& Name) {
  const std::filesystem::path Folder = zeltim::test::ScreenshotDir();
  std::filesystem::create_directories(Folder);
  std::string Ignored;
  // pdftoppm adds the page number and .png to this name. Its result is dropped, so missing
  // pictures fail no test.
  RunCommand("pdftoppm -png -r 80 '" + Pdf + "' '" + (Folder / Name).string() + "'", Ignored);
}

}  // namespace zplat::reporttest
