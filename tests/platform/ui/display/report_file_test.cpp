// The report file: a document comes back equal, and damaged images are refused with the
// report file error, never read past their end.
#include "platform/ui/display/report_file.h"

#include <gtest/gtest.h>

namespace zplat {
namespace {

TDisplayDocument SampleDocument() {
  TDisplayDocument Document;
  Document.Title = "GİDEN EVRAK RAPORU";
  for (int P = 0; P < 2; ++P) {
    TDisplayPage Page;
    Page.Boxes.push_back({10000, 34100, 10900, 10600, 257});
    Page.Lines.push_back({10000, 20000, 200000, 20000, 100});
    Page.Texts.push_back({10600, 34500, 4000, 3200, 37400, "Sayfa No:" + std::to_string(P + 1),
                          "Arial", 80, false, TTextAlign::taLeftJustify});
    Page.Texts.push_back({90000, 10000, 52000, 4000, 13500, "GİDEN EVRAK KAYIT DEFTERİ", "Arial",
                          100, true, TTextAlign::taCenter});
    Document.Pages.push_back(std::move(Page));
  }
  return Document;
}

TEST(ReportFileTest, ADocumentComesBackEqual) {
  const TDisplayDocument Document = SampleDocument();
  const std::string Image = EncodeReportFile(Document);
  EXPECT_EQ(Image.substr(0, 4), "ZQRP");
  EXPECT_TRUE(DecodeReportFile(Image) == Document);
  EXPECT_TRUE(DecodeReportFile(EncodeReportFile(TDisplayDocument{})) == TDisplayDocument{});
}

TEST(ReportFileTest, RefusesEveryCutAndDamagedImage) {
  const std::string Image = EncodeReportFile(SampleDocument());
  for (size_t Length = 0; Length < Image.size(); ++Length)
    EXPECT_THROW(DecodeReportFile(Image.substr(0, Length)), EReportFileError) << Length;
  EXPECT_THROW(DecodeReportFile(Image + "x"), EReportFileError);

  // Offsets into the image: magic 4, version 2, title length 2 and its bytes, page count 4,
  // then the first page's width, height and box count.
  const TDisplayDocument Sample = SampleDocument();
  const size_t Title = 6, Pages = Title + 2 + Sample.Title.size(), Page = Pages + 4;
  struct TCase {
    const char* What;
    size_t At;
    std::string Bytes;
  };
  const TCase Cases[] = {
      {"magic", 0, "ZQRX"},
      {"version", 4, std::string("\x02\x00", 2)},
      {"page count beyond the bytes", Pages, std::string("\xff\xff\xff\x7f", 4)},
      {"zero page width", Page, std::string("\0\0\0\0", 4)},
      {"negative page height", Page + 4, std::string("\xff\xff\xff\xff", 4)},
      {"box count beyond the bytes", Page + 8, std::string("\x00\x00\x01\x00", 4)},
      {"invalid UTF-8 in the title", Title + 2, "\xC3("},
      {"a line break in the title", Title + 2, "\n"},
  };
  for (const TCase& Case : Cases) {
    std::string Damaged = Image;
    Damaged.replace(Case.At, Case.Bytes.size(), Case.Bytes);
    EXPECT_THROW(DecodeReportFile(Damaged), EReportFileError) << Case.What;
  }
  // The flags byte of the last text (bold, alignment) holds no unknown bits.
  const TDisplayText& Last = Sample.Pages.back().Texts.back();
  const size_t LastFlags = Image.size() - (2 + Last.Text.size() + 2 + Last.FontName.size()) - 1;
  std::string BadFlags = Image;
  BadFlags[LastFlags] = char(0x07);
  EXPECT_THROW(DecodeReportFile(BadFlags), EReportFileError);
}

}  // namespace
}  // namespace zplat
