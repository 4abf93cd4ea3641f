// The HTML filter: one well-formed file holding the pages in turn, each a box of the paper's
// size with its frames, lines (an SVG overlay) and texts placed in millimetres; no links.
#include "platform/ui/export/export_text.h"
#include "platform/ui/report_filters/report_filters.h"
#include "platform/ui/report_filters/text_filters_common.h"

namespace zplat {
namespace {

using report_filters::Millimetres;

std::string Mm(int32_t Micrometres) { return Millimetres(Micrometres) + "mm"; }

}  // namespace

std::string HtmlBytes(const TDisplayDocument& Document) {
  // A relative page makes its absolute children count from the paper's corner. Lines are already
  // broken, so white-space: pre keeps the browser from wrapping them or merging blanks; border-box
  // keeps a frame's pen inside its width and height.
  std::string Out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n<title>" +
      EscapeMarkup(Document.Title) +
      "</title>\n<style>\n"
      "body { background: #808080; margin: 0; }\n"
      ".page { position: relative; background: #ffffff; margin: 5mm auto; overflow: hidden; }\n"
      ".page div { position: absolute; box-sizing: border-box; white-space: pre; }\n"
      ".page .box { border-style: solid; border-color: #000000; }\n"
      ".page svg { position: absolute; left: 0; top: 0; }\n"
      "</style>\n</head>\n<body>\n";
  // Boxes come first, then lines, then texts, so later ones lie on top where they overlap.
  for (const TDisplayPage& Page : Document.Pages) {
    Out += "<div class=\"page\" style=\"width:" + Mm(Page.Width) + ";height:" + Mm(Page.Height) +
           "\">\n";
    for (const TDisplayBox& B : Page.Boxes)
      Out += "<div class=\"box\" style=\"left:" + Mm(B.X) + ";top:" + Mm(B.Y) +
             ";width:" + Mm(B.Width) + ";height:" + Mm(B.Height) + ";border-width:" + Mm(B.Pen) +
             "\"></div>\n";
    if (!Page.Lines.empty()) {
      // The viewBox counts in micrometres over a size in millimetres, so coordinates go out as
      // whole numbers: 210000 units span 210mm and a pen of 260 is 0.26 mm wide.
      Out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Mm(Page.Width) +
             "\" height=\"" + Mm(Page.Height) + "\" viewBox=\"0 0 " + std::to_string(Page.Width) +
             " " + std::to_string(Page.Height) + "\">\n";
      for (const TDisplayLine& L : Page.Lines)
        Out += "<line x1=\"" + std::to_string(L.X1) + "\" y1=\"" + std::to_string(L.Y1) +
               "\" x2=\"" + std::to_string(L.X2) + "\" y2=\"" + std::to_string(L.Y2) +
               "\" stroke=\"#000000\" stroke-width=\"" + std::to_string(L.Pen) + "\"/>\n";
      Out += "</svg>\n";
    }
    // T.X already includes the alignment, so no text-align is needed. Millimetres divides by 1000,
    // so tenths of a point are multiplied by 100 first: 80 becomes 8000 and reads as 8 points.
    for (const TDisplayText& T : Page.Texts)
      Out += "<div style=\"left:" + Mm(T.X) + ";top:" + Mm(T.Top) + ";height:" + Mm(T.Height) +
             ";line-height:" + Mm(T.Height) + ";font-family:'" + EscapeMarkup(T.FontName, true) +
             "';font-size:" + Millimetres(T.FontSize10 * 100) + "pt" +
             (T.Bold ? ";font-weight:bold" : "") + "\">" + EscapeMarkup(T.Text) + "</div>\n";
    Out += "</div>\n";
  }
  Out += "</body>\n</html>\n";
  return Out;
}

}  // namespace zplat
