// The PDF export of a register as the program shows it (twelve columns, long places and
// summaries), written through the export window as a clerk uses it and read back with
// pdftotext: every value whole, long texts wrapped between words, the headings on every page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "platform/rtl/date_time.h"
#include "platform/ui/export/export_dialog.h"
#include "tests/platform/db/memory_dataset.h"
#include "tests/platform/ui/support/ui_test_support.h"
#include "tests/support/python_check.h"
#include "tests/support/screenshot_dir.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

// Texts as clerks type them; every tenth place and every seventh summary is a long one.
const char* const Places[] = {"Gümrük Müdürlüğü", "İlçe Millî Eğitim Müdürlüğü", "Şehir Hastanesi",
                              "Çevre ve Şehircilik İl Müdürlüğü", "Ankara Valiliği"};
const char* const LongPlace = "Çevre ve Şehircilik İl Müdürlüğü Yapı Denetim Şube Müdürlüğü";
const char* const Summaries[] = {"Kadro talebi", "Bina bakım onarım ihalesi", "Yıllık izin onayı",
                                 "Toplantı daveti"};
const char* const LongSummary =
    "Öğretmenlerin ilçe dışı görevlendirilmesi hakkında Şubat ayı çizelgesi ile ilgili yazı";
const char* const Kinds[] = {"Resmi Yazı", "Dilekçe", "Genelge"};

std::string PlaceOf(int I) { return I % 10 == 0 ? LongPlace : Places[I % 5]; }
std::string SummaryOf(int I) { return I % 7 == 0 ? LongSummary : Summaries[I % 4]; }

// The incoming register's visible columns under the labels the program gives them.
class TRegisterRows : public testing::TMemoryDataSet {
 public:
  explicit TRegisterRows(int Rows)
      : TMemoryDataSet({{"REF_ID", ftInteger, 0, false},
                        {"SN", ftFloat, 0, false},
                        {"YER", ftString, 100, false},
                        {"NOSU", ftString, 50, false},
                        {"TARIH", ftDate, 0, false},
                        {"CINSI", ftString, 50, false},
                        {"EKI", ftString, 50, false},
                        {"OZU", ftString, 90, false},
                        {"CNO", ftString, 50, false},
                        {"DNO", ftString, 50, false},
                        {"BIRIM_ADI", ftString, 35, false},
                        {"UYARI_TARIH", ftDate, 0, false}}) {
    Open();
    const char* const Labels[] = {"REF_ID",   "Sıra No",  "Geldiği Yer",   "No",
                                  "Tarihi",   "Cinsi",    "Eki",           "Özü",
                                  "Cevap No", "Dosya No", "Geldiği Birim", "Uyarı Tarihi"};
    for (int C = 0; C < 12; ++C) Fields()[C]->SetDisplayLabel(Labels[C]);
    for (int I = 1; I <= Rows; ++I) {
      Append();
      FieldByName("REF_ID")->SetAsInteger(I);
      FieldByName("SN")->SetAsFloat(I);
      FieldByName("YER")->SetAsString(PlaceOf(I));
      FieldByName("NOSU")->SetAsString("E-" + std::to_string(1000 + I));
      FieldByName("TARIH")->SetAsDateTime(EncodeDate(2026, 1 + I % 12, 1 + I % 28));
      FieldByName("CINSI")->SetAsString(Kinds[I % 3]);
      if (I % 4 != 0) FieldByName("EKI")->SetAsString(std::to_string(I % 7 + 1) + " sayfa");
      FieldByName("OZU")->SetAsString(SummaryOf(I));
      if (I % 2 == 0) FieldByName("CNO")->SetAsString("C-" + std::to_string(I));
      FieldByName("DNO")->SetAsString("D-" + std::to_string(100 + I));
      if (I % 5 == 0) FieldByName("BIRIM_ADI")->SetAsString("Yazı İşleri Müdürlüğü");
      if (I % 3 == 0) FieldByName("UYARI_TARIH")->SetAsDateTime(EncodeDate(2027, 1 + I % 12, 15));
      Post();
    }
    First();
  }
};

// For each page: its number of serial numbers, whether every heading word is on it; then
// every value and word that is not whole on one line anywhere in the file.
const char* const CheckScript = R"(
import re, subprocess, sys
path, rows = sys.stdin.readline().strip(), int(sys.stdin.readline())
expected = [line.rstrip('\n').split('|') for line in sys.stdin if line.strip()]
info = subprocess.run(['pdfinfo', path], capture_output=True, text=True).stdout
pages = int(re.search(r'^Pages:\s+(\d+)', info, re.M).group(1))
tokens = set()
for page in range(1, pages + 1):
    text = subprocess.run(['pdftotext', '-layout', '-f', str(page), '-l', str(page), path, '-'],
                          capture_output=True, text=True).stdout
    words = text.split()
    tokens.update(words)
    serials = [w for w in words if re.fullmatch(r'\d{1,3}(\.\d{3})*,00', w)]
    headings = all(h in words for h in ['REF_ID', 'Sıra', 'Tarihi', 'Cevap', 'Uyarı'])
    print('page', page, len(serials), headings)
for values in expected:
    for value in values:
        for word in value.split():
            if word not in tokens: print('cut:', word)
)";

std::string TwoDigits(int Value) { return (Value < 10 ? "0" : "") + std::to_string(Value); }

TEST(PdfExportTest, ARegisterExportKeepsEveryValueWholeAndFillsItsPages) {
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  uitest::TLocaleOverride Turkish("tr_TR");
  constexpr int Rows = 200;
  TRegisterRows Register(Rows);
  zeltim::test::TTempDir Dir;
  const std::string Pdf = Dir.File("gelen_export.pdf");
  TExportDialog Export;
  Export.SetDataSet(&Register);
  // "PDF belgesi" chosen in the list with the keys, the file name typed, Enter.
  QString Chosen;
  uitest::WhenDialogShows([&](QWidget* Window) {
    auto* Formats = Window->findChild<QListWidget*>(QStringLiteral("Formats"));
    auto* Name = Window->findChild<QLineEdit*>(QStringLiteral("FileName"));
    if (Formats == nullptr || Name == nullptr) {
      Window->close();
      return;
    }
    Formats->setFocus();
    QTest::keyClick(Formats, Qt::Key_Home);
    for (int Down = 0; Down < Formats->count() && !Formats->currentItem()->text().startsWith("PDF");
         ++Down)
      QTest::keyClick(Formats, Qt::Key_Down);
    Chosen = Formats->currentItem()->text();
    Name->setFocus();
    Name->selectAll();
    QTest::keyClicks(Name, QString::fromStdString(Pdf));
    uitest::SaveScreenshot(*Window, "export_pdf_register_window");
    QTest::keyClick(Name, Qt::Key_Return);
    if (Window->isVisible()) {
      ADD_FAILURE() << "the export window stayed open";
      Window->close();
    }
  });
  ASSERT_TRUE(Export.Execute());
  EXPECT_EQ(Chosen.toStdString(), "PDF belgesi (PDF)");

  // What each row shows: its serial number, dates, and the words of its texts.
  std::string Input = Pdf + "\n" + std::to_string(Rows) + "\n";
  for (int I = 1; I <= Rows; ++I) {
    const std::string Date = TwoDigits(1 + I % 28) + "." + TwoDigits(1 + I % 12) + ".2026";
    Input += std::to_string(I) + ",00|" + Date + "|" + PlaceOf(I) + "|" + SummaryOf(I) + "|E-" +
             std::to_string(1000 + I) + "|" + Kinds[I % 3] + "|D-" + std::to_string(100 + I);
    if (I % 3 == 0) Input += "|15." + TwoDigits(1 + I % 12) + ".2027";
    Input += "\n";
  }
  Input += "Sıra No|Geldiği Yer|Cevap No|Dosya No|Geldiği Birim|Uyarı Tarihi\n";
  std::string Output;
  ASSERT_TRUE(zeltim::test::RunPython(CheckScript, Output, Input)) << Output;
  if (Output.find("No such file") != std::string::npos) GTEST_SKIP() << "no poppler-utils";
  EXPECT_EQ(Output.find("cut:"), std::string::npos) << Output;
  // Every page but the last holds at least 20 rows, each with the headings; together they
  // hold every row once.
  int Pages = 0, Seen = 0, Fewest = Rows, PageNo = 0, Count = 0;
  std::istringstream Lines(Output);
  std::string Word, Headings;
  std::vector<int> Counts;
  while (Lines >> Word) {
    if (Word != "page") continue;
    Lines >> PageNo >> Count >> Headings;
    ++Pages;
    Seen += Count;
    Counts.push_back(Count);
    EXPECT_EQ(Headings, "True") << "page " << PageNo;
  }
  for (size_t P = 0; P + 1 < Counts.size(); ++P) Fewest = std::min(Fewest, Counts[P]);
  EXPECT_EQ(Seen, Rows) << Output;
  EXPECT_GE(Fewest, 20) << Output;
  EXPECT_GE(Pages, 2);
  // The first page as a picture for a person to look at.
  std::string Ignored;
  zeltim::test::RunPython(
      "import subprocess, sys\n"
      "pdf, picture = sys.stdin.readline().strip(), sys.stdin.readline().strip()\n"
      "subprocess.run(['pdftoppm', '-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile',\n"
      "                pdf, picture])\n",
      Ignored, Pdf + "\n" + zeltim::test::ScreenshotDir() + "/export_pdf_register\n");
}

}  // namespace
}  // namespace zplat
