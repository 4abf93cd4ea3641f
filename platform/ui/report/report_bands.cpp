/*
 * Builds a band's items: each method appends one through Add, which sets its kind and place, then
 * fills in what that kind needs and returns it for further settings such as font or alignment. The
 * reference points into the Items vector, so adding another item can invalidate it.
 */
#include "platform/ui/report/report_bands.h"

namespace zplat {
namespace {

TReportItem& Add(TReportBand& Band, TReportItemKind Kind, double Left, double Top, double Width,
                 double Height) {
  TReportItem& Item = Band.Items.emplace_back();
  Item.Kind = Kind;
  Item.Left = Left, Item.Top = Top, Item.Width = Width, Item.Height = Height;
  return Item;
}

}  // namespace

TReportItem& TReportBand::AddShape(double Left, double Top, double Width, double Height) {
  TReportItem& Item = Add(*this, TReportItemKind::rkShape, Left, Top, Width, Height);
  // The frame is all a shape draws, as it has no text.
  Item.Frame = true;
  return Item;
}

TReportItem& TReportBand::AddLabel(double Left, double Top, double Width, double Height,
                                   std::string Caption) {
  TReportItem& Item = Add(*this, TReportItemKind::rkLabel, Left, Top, Width, Height);
  Item.Caption = std::move(Caption);
  return Item;
}

TReportItem& TReportBand::AddDBText(double Left, double Top, double Width, double Height,
                                    std::string DataField) {
  TReportItem& Item = Add(*this, TReportItemKind::rkDBText, Left, Top, Width, Height);
  Item.DataField = std::move(DataField);
  return Item;
}

// Kind is taken as given; the prefix goes into Caption, which is printed before the number: "Page
// " on page 3 gives "Page 3".
TReportItem& TReportBand::AddSysData(TReportItemKind Kind, double Left, double Top, double Width,
                                     double Height, std::string Prefix) {
  TReportItem& Item = Add(*this, Kind, Left, Top, Width, Height);
  Item.Caption = std::move(Prefix);
  return Item;
}

}  // namespace zplat
