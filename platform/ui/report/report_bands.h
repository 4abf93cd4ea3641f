// What a report is designed from: bands (a page header printed on every page, a detail band
// printed for every record) holding items at millimetre positions: boxes, labels, data texts
// and the page number or record count after a prefix.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/display/display_list.h"

namespace zplat {

enum class TReportItemKind { rkShape, rkLabel, rkDBText, rkPageNumber, rkRecordCount };

struct TReportItem {
  TReportItemKind Kind = TReportItemKind::rkLabel;
  double Left = 0, Top = 0, Width = 0, Height = 0;  // millimetres within the band
  std::string Caption;                              // a label's text; the prefix of a number
  std::string DataField;                            // a data text's field
  std::string FontName = "Arial";
  double FontSize = 8;  // points
  bool Bold = false;
  TTextAlign Alignment = TTextAlign::taLeftJustify;
  bool Frame = false;      // a box around the item (always for a shape)
  double FramePen = 0.26;  // its line width, inside the item
  bool WordWrap = false;   // break on blanks; a word wider than the item breaks at its edge
};

class TReportBand {
 public:
  double Height = 0;  // millimetres
  std::vector<TReportItem> Items;

  TReportItem& AddShape(double Left, double Top, double Width, double Height);
  TReportItem& AddLabel(double Left, double Top, double Width, double Height, std::string Caption);
  TReportItem& AddDBText(double Left, double Top, double Width, double Height,
                         std::string DataField);
  TReportItem& AddSysData(TReportItemKind Kind, double Left, double Top, double Width,
                          double Height, std::string Prefix);
};

}  // namespace zplat
