/*
 * Builds an RTF document with one table as a string: a heading row of column labels, then one row
 * per record. A first pass measures the texts in code points to share out the page width; the row
 * definition made from it, with borders and cell edges, is repeated before each row. Every row
 * must have at least as many cells as there are columns.
 */
#include <algorithm>

#include "platform/ui/export/export_text.h"
#include "platform/ui/export/export_writers.h"
#include "platform/ui/rtf/rtf_text.h"

namespace zplat {
namespace {

std::string RtfText(const std::string& Value) {
  std::string Out;
  AppendRtfText(Out, Utf8CodePoints(Value));
  return Out;
}

}  // namespace

std::string WriteRtfExport(const TExportTable& Table) {
  // The columns share the width of an A4 page with 2 cm margins (17 cm, in twips), each by
  // its longest text within limits.
  const size_t Count = Table.Columns.size();
  std::vector<size_t> Weights(Count, 1);
  for (size_t C = 0; C < Count; ++C) {
    Weights[C] = std::max<size_t>(Weights[C], Utf8CodePoints(Table.Columns[C].Label).size());
    // Cell texts count for at most 40, so one long note cannot squeeze the other columns; labels
    // have no such cap.
    for (const auto& Row : Table.Rows)
      Weights[C] = std::max(Weights[C], std::min<size_t>(Utf8CodePoints(Row[C].Text).size(), 40));
  }
  size_t Total = 0;
  for (const size_t Weight : Weights) Total += Weight;
  std::string RowStart = "\\trowd\\trgaph60\\trleft0";
  size_t Right = 0;
  for (size_t C = 0; C < Count; ++C) {
    // The shares are rounded down, so the last edge is set to 9638 below: weights 10 and 30 would
    // end at 2409 and 9637.
    Right += Total ? 9638 * Weights[C] / Total : 0;
    RowStart +=
        "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
        "\\clbrdrr\\brdrs\\brdrw10\\cellx" +
        std::to_string(C + 1 == Count ? 9638 : Right);
  }
  std::string Out =
      "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset162 Arial;}}\n"
      "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\n"
      "\\pard\\plain\\f0\\fs20\n";
  const auto PutRow = [&](const auto& TextAt, bool Heading) {
    Out += RowStart + "\n";
    for (size_t C = 0; C < Count; ++C) {
      Out += "\\pard\\intbl";
      if (!Heading && Table.Columns[C].IsNumber()) Out += "\\qr";
      Out += Heading ? "{\\b " : "{";
      Out += RtfText(TextAt(C)) + "}\\cell\n";
    }
    Out += "\\row\n";
  };
  if (Count > 0) {
    PutRow([&](size_t C) -> const std::string& { return Table.Columns[C].Label; }, true);
    for (const auto& Row : Table.Rows)
      PutRow([&](size_t C) -> const std::string& { return Row[C].Text; }, false);
  }
  Out += "\\pard\\par\n}\n";
  return Out;
}

}  // namespace zplat
