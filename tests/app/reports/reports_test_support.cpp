/*
 * Fills a register table with numbered records and reads finished PDFs back with the pdftotext and
 * pdftoppm command-line tools. The text and word readers build a shell command ending in "-",
 * which sends the tool's result to standard output, and collect that output as one string. The
 * word reader then scans the string as markup and converts each place from points to millimetres.
 * A command that cannot be started gives an empty string, so the readers then return no text and
 * no words.
 */
#include "tests/app/reports/reports_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "app/data/table_creation.h"
#include "components/query/zeltim_query.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/screenshot_dir.h"

namespace korvadin::reportstest {
namespace {

std::string Run(const std::string& Command) {
  std::string Output;
  FILE* Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) return Output;
  std::array<char, 4096> Chunk;
  size_t Got = 0;
  while ((Got = fread(Chunk.data(), 1, Chunk.size(), Pipe)) > 0) Output.append(Chunk.data(), Got);
  pclose(Pipe);
  return Output;
}

// A number of pdftotext's answer, whatever the C library's locale says.
double Number(const std::string& Text) {
  double Value = 0;
  // Text that does not begin with a number leaves Value at 0.
  std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return Value;
}

}  // namespace

void FillRegister(const std::string& Folder, const std::string& Table, int Rows) {
  std::filesystem::create_directories(Folder);
  {
    // The block ends Query before the inserts below start on the same folder.
    zeltim::TZELTIMQuery Query;
    CreatePeriodTables(Query, Folder);
  }
  for (int SN = 1; SN <= Rows; ++SN) {
    const std::string N = std::to_string(SN);
    test::ExecIn(Folder, "INSERT INTO " + Table +
                             " (SN, YER, NOSU, TARIH, CINSI, EKI, OZU, CNO, DNO) VALUES (" + N +
                             ", 'Ankara Valiliği Şube " + N + ".', 'İÇŞ-" + N +
                             "', '2026-09-17', 'Yazı', '2 sayfa', 'Öğrenci işleri çağrısı " + N +
                             "', 'C-" + N + "', 'D-" + N + "')");
  }
}

std::string PdfText(const std::string& Pdf, int PageNo) {
  const std::string Pages =
      PageNo > 0 ? " -f " + std::to_string(PageNo) + " -l " + std::to_string(PageNo) : "";
  return Run("pdftotext -layout -enc UTF-8" + Pages + " '" + Pdf + "' -");
}

std::vector<TPdfWord> PdfWords(const std::string& Pdf) {
  const std::string Html = Run("pdftotext -bbox -enc UTF-8 '" + Pdf + "' -");
  const auto Attribute = [&Html](size_t At, const std::string& Name) {
    // Skips the name and the two characters after it, so xMin="72.5" yields the text 72.5.
    const size_t Start = Html.find(Name + "=\"", At) + Name.size() + 2;
    return Number(Html.substr(Start, Html.find('"', Start) - Start));
  };
  // 72 points make an inch of 25.4 mm, so 144 points give 50.8 mm.
  const double PointsToMm = 25.4 / 72;
  std::vector<TPdfWord> Words;
  int Page = 0;
  // Visits the tags in order. A page tag raises the count before its words follow, so pages are
  // numbered from 1; closing tags match neither name.
  for (size_t At = Html.find('<'); At != std::string::npos; At = Html.find('<', At + 1)) {
    if (Html.compare(At, 6, "<page ") == 0) ++Page;
    if (Html.compare(At, 6, "<word ") != 0) continue;
    const size_t Text = Html.find('>', At) + 1;
    Words.push_back({Page, Attribute(At, "xMin") * PointsToMm, Attribute(At, "xMax") * PointsToMm,
                     Html.substr(Text, Html.find("</word>", Text) - Text),
                     Attribute(At, "yMin") * PointsToMm});
  }
  return Words;
}

void KeepPdfPictures(const std::string& Pdf, const std::string& Name) {
  const std::filesystem::path Folder = zeltim::test::ScreenshotDir();
  std::filesystem::create_directories(Folder);
  Run("pdftoppm -png -r 80 '" + Pdf + "' '" + (Folder / Name).string() + "'");
}

}  // namespace korvadin::reportstest
