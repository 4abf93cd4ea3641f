// The RTF filter: every line of text in a frame at its place on the page (positions in twips
// from the page's corner), a page break between pages, text escaped as every RTF the program
// writes escapes it.
#include <cmath>

#include "platform/ui/export/export_text.h"
#include "platform/ui/report_filters/report_filters.h"
#include "platform/ui/rtf/rtf_text.h"

namespace zplat {
namespace {

int Twips(int32_t Micrometres) { return int(std::lround(Micrometres * 1440.0 / 25400.0)); }

void AppendEscaped(std::string& Out, const std::string& Text) {
  AppendRtfText(Out, Utf8CodePoints(Text));
}

}  // namespace

std::string RtfBytes(const TDisplayDocument& Document) {
  TDisplayPage First;
  if (!Document.Pages.empty()) First.Width = Document.Pages[0].Width;
  if (!Document.Pages.empty()) First.Height = Document.Pages[0].Height;
  std::string Out = "{\\rtf1\\ansi\\ansicpg1254\\deff0\\uc1{\\fonttbl";
  // The fonts in use, in order of first use.
  std::vector<std::string> Fonts;
  auto FontIndex = [&Fonts](const std::string& Name) {
    for (size_t I = 0; I < Fonts.size(); ++I)
      if (Fonts[I] == Name) return I;
    Fonts.push_back(Name);
    return Fonts.size() - 1;
  };
  FontIndex("Arial");
  for (const TDisplayPage& Page : Document.Pages)
    for (const TDisplayText& Text : Page.Texts) FontIndex(Text.FontName);
  for (size_t I = 0; I < Fonts.size(); ++I) {
    Out += "{\\f" + std::to_string(I) + "\\fswiss\\fcharset162 ";
    AppendEscaped(Out, Fonts[I]);
    Out += ";}";
  }
  Out += "}\n{\\info{\\title ";
  AppendEscaped(Out, Document.Title);
  Out += "}}\n\\paperw" + std::to_string(Twips(First.Width)) + "\\paperh" +
         std::to_string(Twips(First.Height)) + "\\margl0\\margr0\\margt0\\margb0\n";
  for (size_t P = 0; P < Document.Pages.size(); ++P) {
    if (P > 0) Out += "{\\pard\\plain\\page\\par}\n";
    for (const TDisplayText& Text : Document.Pages[P].Texts) {
      Out += "{\\pard\\plain\\pvpg\\phpg\\posx" + std::to_string(Twips(Text.X)) + "\\posy" +
             std::to_string(Twips(Text.Top)) + "\\absw" + std::to_string(Twips(Text.Width) + 30) +
             "\\absh-" + std::to_string(Twips(Text.Height)) + "\\f" +
             std::to_string(FontIndex(Text.FontName)) + "\\fs" +
             std::to_string((Text.FontSize10 + 2) / 5) + (Text.Bold ? "\\b" : "") + " ";
      AppendEscaped(Out, Text.Text);
      Out += "\\par}\n";
    }
  }
  Out += "}\n";
  return Out;
}

}  // namespace zplat
