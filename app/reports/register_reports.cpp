#include "app/reports/register_reports.h"

#include <QApplication>

#include "app/reports/standard_preview.h"

namespace korvadin {
namespace {

using zplat::TReportItem;
using zplat::TReportItemKind;
using zplat::TTextAlign;

struct TBookTexts {
  const char* Title;
  const char* Heading;
  const char* Group;
  const char* Place;
};

const TBookTexts& TextsOf(TRegisterKind Kind) {
  static const TBookTexts Incoming{"GELEN EVRAK RAPORU", "GELEN EVRAK KAYIT DEFTERİ",
                                   "GELEN EVRAKIN", "Geldiği Yer"};
  static const TBookTexts Outgoing{"GİDEN EVRAK RAPORU", "GİDEN EVRAK KAYIT DEFTERİ",
                                   "GİDEN EVRAKIN", "Gittiği Yer"};
  return Kind == TRegisterKind::rkIncoming ? Incoming : Outgoing;
}

// The columns' widths add to 191.8 mm in the 190 between the margins: neighbours share their
// border line, so each overlaps the one before by that line's width.
constexpr double WIDTHS[8] = {10.9, 46.8, 14.8, 18.5, 15.9, 13.2, 46.8, 24.9};
constexpr double OVERLAP = 1.8 / 7;
constexpr double HEADER_HEIGHT = 24.1, DETAIL_HEIGHT = 10.6;
constexpr double GROUP_TOP = 10.5, HEADINGS_TOP = 16;

double LeftOf(int Column) {
  double Left = 0;
  for (int I = 0; I < Column; ++I) Left += WIDTHS[I] - OVERLAP;
  return Left;
}

TReportItem& Framed(TReportItem& Item) {
  Item.Frame = true;
  Item.FramePen = OVERLAP;
  return Item;
}

TReportItem& BoldCentred(TReportItem& Item) {
  Item.Bold = true;
  Item.Alignment = TTextAlign::taCenter;
  return Item;
}

}  // namespace

TRegisterReport::TRegisterReport(TRegisterKind Kind, zplat::TDataSet* Records) {
  zplat::TReportBand& Header = Report.PageHeader;
  Header.Height = HEADER_HEIGHT;
  FPeriodLabel = Header.Items.size();
  Header.AddLabel(0, 0, 60, 4, "");
  FHeading = Header.Items.size();
  BoldCentred(Header.AddLabel(0, 0, 190, 5, "")).FontSize = 10;
  Header.AddSysData(TReportItemKind::rkPageNumber, 0, 5.5, 60, 4, "Sayfa No:");
  Header.AddSysData(TReportItemKind::rkRecordCount, 130, 5.5, 60, 4, "Kayıt Sayısı : ").Alignment =
      TTextAlign::taRightJustify;
  // The group box spans the columns from the place to the summary.
  FGroup = Header.Items.size();
  BoldCentred(Framed(Header.AddLabel(LeftOf(1), GROUP_TOP, LeftOf(6) + WIDTHS[6] - LeftOf(1),
                                     HEADINGS_TOP - GROUP_TOP + OVERLAP, "")));
  const char* Titles[8] = {"S.No", "", "No", "Tarih", "Cinsi", "Eki", "Özü", "Açıklamalar"};
  for (int I = 0; I < 8; ++I) {
    // The first and last headings reach up to the group box's top.
    const double Top = I == 0 || I == 7 ? GROUP_TOP : HEADINGS_TOP;
    if (I == 1) FPlace = Header.Items.size();
    BoldCentred(Framed(Header.AddLabel(LeftOf(I), Top, WIDTHS[I], HEADER_HEIGHT - Top, Titles[I])));
  }

  zplat::TReportBand& Detail = Report.Detail;
  Detail.Height = DETAIL_HEIGHT;
  const char* Fields[7] = {"SN", "YER", "NOSU", "TARIH", "CINSI", "EKI", "OZU"};
  for (int I = 0; I < 7; ++I)
    Framed(Detail.AddDBText(LeftOf(I), 0, WIDTHS[I], DETAIL_HEIGHT, Fields[I])).WordWrap = true;
  const double Last = LeftOf(7);
  Framed(Detail.AddShape(Last, 0, WIDTHS[7], DETAIL_HEIGHT));
  // A long number breaks inside the cell; the file number moves down below the answer's.
  Detail.AddLabel(Last + 0.6, 0.4, 12, 4.5, "Cevap No");
  Detail.AddDBText(Last + 14.2, 0.4, 10.4, 4.5, "CNO").WordWrap = true;
  Detail.AddLabel(Last + 0.6, 5.4, 12, 4.5, "Dosya No");
  Detail.AddDBText(Last + 14.2, 5.4, 10.4, 4.5, "DNO").WordWrap = true;

  SetTexts(Kind, Records);
  // Each preview is a new window of the program's own kind, shown modally and freed on closing.
  Report.SetPreviewFactory([this](zplat::TReport& Shown) {
    TQRStandardPreview::CreatePreview(QApplication::activeWindow(), Shown, PreviewSettings)->Run();
  });
}

void TRegisterReport::SetTexts(TRegisterKind Kind, zplat::TDataSet* Records) {
  const TBookTexts& Texts = TextsOf(Kind);
  Report.ReportTitle = Texts.Title;
  Report.DataSet = Records;
  Heading().Caption = Texts.Heading;
  Group().Caption = Texts.Group;
  Place().Caption = Texts.Place;
}

}  // namespace korvadin
