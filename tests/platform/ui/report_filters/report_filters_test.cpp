// The report filters read back by readers nobody here wrote: Python's zipfile and
// ElementTree, html.parser over unrtf's HTML; SVG per page; the file name decides the filter.
#include "platform/ui/report_filters/report_filters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/report/report.h"
#include "tests/platform/ui/report/register_report_fixture.h"
#include "tests/support/python_check.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::RunPython;
using zeltim::test::TTempDir;

// Each test starts from a finished report of 60 records on three pages, exports it into its own
// temporary folder and checks the file with a separate reader. The record numbers expected below
// follow from the page split of 23, 23 and 14 records.
class ReportFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Register = reporttest::MakeRegister(60);
    reporttest::DesignRegisterReport(Report, *Register);
    // Exporting works on the finished document, so the pages have to be made before a test asks
    // for a file.
    Report.Generate();
  }
  // Python's output for Script run on File.
  std::string Python(const std::string& Script, const std::string& File) {
    std::string Output;
    // The path travels over standard input and reaches the script as PATH, which avoids quoting it
    // inside Python source. EXPECT is used because a fatal ASSERT cannot return from a function
    // that yields a string.
    EXPECT_TRUE(RunPython("import sys\nPATH = sys.stdin.read()\n" + Script, Output, File))
        << Output;
    return Output;
  }
  // Declared before Report so that it is destroyed after it, since the report refers to this
  // dataset.
  std::unique_ptr<testing::TMemoryDataSet> Register;
  TReport Report;
  TTempDir Dir;
};

TEST_F(ReportFiltersTest, ExcelHasARowPerLineWithTheCellsLeftToRight) {
  const std::string File = Dir.File("rapor.xlsx");
  ExportReport(Report.Document(), TReportFormat::rfXlsx, File);
  // A cell's value is taken as an index into the shared strings, so the script relies on text
  // cells throughout, the serial number included. Printing the column letter shows a value that
  // has slipped into a neighbouring column.
  const std::string Rows = Python(R"(
import zipfile, xml.etree.ElementTree as ET, re
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(PATH)
strings = [''.join(t.text or '' for t in si.iter('{%s}t' % ns['m']))
           for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns)]
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
for row in sheet.iter('{%s}row' % ns['m']):
    cells = []
    for c in row.findall('m:c', ns):
        col = re.match('[A-Z]+', c.get('r')).group(0)
        cells.append(col + '=' + strings[int(c.find('m:v', ns).text)])
    print('|'.join(cells))
)",
                                  File);
  // The first record's row: serial number, place, number, date, kind, enclosure, summary, and
  // the reply number in the columns after them.
  EXPECT_NE(Rows.find("A=1|B=Ankara Valiliği Şube 1.|C=İÇŞ-1|D=02.09.2026|E=Yazı|F=2 sayfa|"
                      "G=Öğrenci işleri çağrısı 1|H=Cevap No|I=C-1\n"),
            std::string::npos)
      << Rows;
  EXPECT_NE(Rows.find("Kayıt Sayısı : 60"), std::string::npos);
  size_t Pages = 0;
  for (size_t At = Rows.find("Sayfa No:"); At != std::string::npos;
       At = Rows.find("Sayfa No:", At + 1))
    ++Pages;
  // The page header appears once per page, so the one sheet has to contain it three times.
  EXPECT_EQ(Pages, 3u);
}

TEST_F(ReportFiltersTest, RtfHtmlAndSvgHoldEveryPagesTexts) {
  const std::string Rtf = Dir.File("rapor.rtf");
  ExportReport(Report.Document(), TReportFormat::rfRtf, Rtf);
  std::string Html;
  // unrtf's messages on the error stream are discarded; only its HTML is collected.
  ASSERT_TRUE(reporttest::RunCommand("unrtf --html '" + Rtf + "' 2>/dev/null", Html));
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(Dir.File("unrtf.html")) << Html;
  // Runs of white space are reduced to single spaces, so line breaks placed by unrtf cannot split
  // an expected text.
  const std::string RtfText = Python(R"(
import html.parser
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(); self.out = []
    def handle_data(self, d): self.out.append(d)
p = P(); p.feed(open(PATH, encoding='utf-8', errors='replace').read())
print(' '.join(' '.join(p.out).split()))
)",
                                     Dir.File("unrtf.html"));
  for (const char* Text : {"GELEN EVRAK KAYIT DEFTERİ", "Sayfa No:3", "Kayıt Sayısı : 60",
                           "Ankara Valiliği Şube 60.", "Açıklamalar"})
    EXPECT_NE(RtfText.find(Text), std::string::npos) << Text << "\n" << RtfText.substr(0, 600);

  const std::string HtmlFile = Dir.File("rapor.htm");
  ExportReport(Report.Document(), TReportFormat::rfHtml, HtmlFile);
  // ElementTree accepts only well-formed XML, so this also checks that the exported HTML closes
  // its tags. The first printed line holds the number of page blocks and the number of links.
  const std::string HtmlPages = Python(R"(
import xml.etree.ElementTree as ET
root = ET.parse(PATH).getroot()
body = root.find('body')
pages = [d for d in body if d.get('class') == 'page']
print(len(pages), len(root.findall('.//a')))
for p in pages:
    print('|'.join(d.text for d in p if d.text))
)",
                                       HtmlFile);
  EXPECT_EQ(HtmlPages.substr(0, 4), "3 0\n") << HtmlPages.substr(0, 200);
  EXPECT_NE(HtmlPages.find("|Sayfa No:2|"), std::string::npos);
  // Record 47 is the first one on the third page.
  EXPECT_NE(HtmlPages.find("|Ankara Valiliği Şube 47.|"), std::string::npos);

  const std::string Svg = Dir.File("Rapor.svg");
  ExportReport(Report.Document(), TReportFormat::rfSvg, Svg);
  // The page number goes into the file name, giving Rapor1.svg to Rapor3.svg; neither the plain
  // name nor a fourth file may appear.
  EXPECT_FALSE(std::filesystem::exists(Svg));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("Rapor4.svg")));
  for (int Page = 1; Page <= 3; ++Page) {
    const std::string Texts = Python(R"(
import xml.etree.ElementTree as ET
root = ET.parse(PATH).getroot()
print('|'.join(''.join(t.itertext()).strip() for t in root.iter('{http://www.w3.org/2000/svg}text')))
)",
                                     Dir.File("Rapor" + std::to_string(Page) + ".svg"));
    EXPECT_NE(Texts.find("Sayfa No:" + std::to_string(Page)), std::string::npos) << Texts;
    // The last record of the page is looked up: 23, 46, and 60 on the shorter third page.
    EXPECT_NE(Texts.find(reporttest::PlaceOf(Page == 3 ? 60 : 23 * Page)), std::string::npos);
  }
}

TEST_F(ReportFiltersTest, TheFileNamePicksTheFilter) {
  // Letter case does not matter, and only a suffix of the last path component counts, so the dot
  // in "a.b/r" gives no format.
  const std::pair<const char*, std::optional<TReportFormat>> Cases[] = {
      {"a/Rapor.QRP", TReportFormat::rfNative},
      {"Rapor.pdf", TReportFormat::rfPdf},
      {"r.XLSX", TReportFormat::rfXlsx},
      {"r.rtf", TReportFormat::rfRtf},
      {"r.htm", TReportFormat::rfHtml},
      {"r.HTML", TReportFormat::rfHtml},
      {"r.svg", TReportFormat::rfSvg},
      {"r.doc", std::nullopt},
      {"r", std::nullopt},
      {"a.b/r", std::nullopt}};
  for (const auto& [Name, Format] : Cases) EXPECT_EQ(FormatOfFileName(Name), Format) << Name;
  // The number goes in front of the extension, or at the end when the file name has none; a dot in
  // the folder name is not taken for one.
  EXPECT_EQ(NumberedFileName("/x/Rapor.svg", 2), "/x/Rapor2.svg");
  EXPECT_EQ(NumberedFileName("/x.y/Rapor", 1), "/x.y/Rapor1");
}

}  // namespace
}  // namespace zplat
