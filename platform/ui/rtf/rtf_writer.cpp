#include "platform/ui/rtf/rtf_writer.h"

#include <algorithm>

#include "platform/rtl/utf8_text.h"
#include "platform/ui/rtf/rtf_text.h"

namespace zplat {

namespace {

std::string Number(int Value) { return std::to_string(Value); }

// A font name as the font table holds it: the ";" that ends an entry escaped.
std::string FontTableName(const std::string& Utf8Name) {
  const std::u32string Codes = Utf8CodePoints(Utf8Name);
  std::string Out;
  for (const char32_t Code : Codes) {
    if (Code == ';')
      Out += "\\'3b";
    else
      AppendRtfText(Out, std::u32string_view(&Code, 1));
  }
  return Out;
}

}  // namespace

std::string WriteRtf(const TRtfDocument& Document) {
  // Fonts: the first one used at 0 (the default), the bullets' Symbol at 1, then the others
  // in order of first use. Colours: the automatic one at 0, then in order of first use.
  std::vector<std::string> Fonts;
  std::vector<uint32_t> Colors;
  for (const TRtfParagraph& Paragraph : Document.Paragraphs)
    for (const TRtfRun& Run : Paragraph.Runs) {
      if (std::find(Fonts.begin(), Fonts.end(), Run.FontName) == Fonts.end())
        Fonts.push_back(Run.FontName);
      if (Run.Color && std::find(Colors.begin(), Colors.end(), *Run.Color) == Colors.end())
        Colors.push_back(*Run.Color);
    }
  if (Fonts.empty()) Fonts.push_back("Arial");
  Fonts.insert(Fonts.begin() + 1, "Symbol");
  const auto FontIndex = [&](const std::string& Name) {
    // Index 1 is the bullets' own entry, even when a run uses "Symbol" too.
    for (size_t I = 0; I < Fonts.size(); ++I)
      if (I != 1 && Fonts[I] == Name) return int(I);
    return 0;
  };
  const auto ColorIndex = [&](const std::optional<uint32_t>& Color) {
    if (!Color) return 0;
    return int(std::find(Colors.begin(), Colors.end(), *Color) - Colors.begin()) + 1;
  };

  std::string Out = "{\\rtf1\\ansi\\ansicpg1254\\deff0\\uc1{\\fonttbl";
  for (size_t I = 0; I < Fonts.size(); ++I) {
    Out += "{\\f" + Number(int(I));
    Out += I == 1 ? "\\ftech\\fcharset2 " : "\\fnil\\fcharset162 ";
    Out += FontTableName(Fonts[I]) + ";}";
  }
  Out += "}\r\n{\\colortbl ;";
  for (const uint32_t Color : Colors)
    Out += "\\red" + Number(int(Color >> 16 & 0xFF)) + "\\green" + Number(int(Color >> 8 & 0xFF)) +
           "\\blue" + Number(int(Color & 0xFF)) + ";";
  Out += "}\r\n";

  // The character attributes in force; each run writes only what changes.
  TRtfRun Current;
  int CurrentFont = -1, CurrentColor = 0;
  Current.HalfPoints = -1;
  for (const TRtfParagraph& Paragraph : Document.Paragraphs) {
    Out += "\\pard";
    if (Paragraph.Bullet)
      Out +=
          "{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}";
    Out += Paragraph.Alignment == TRtfAlignment::Center  ? "\\qc"
           : Paragraph.Alignment == TRtfAlignment::Right ? "\\qr"
                                                         : "\\ql";
    if (Paragraph.FirstTwips) Out += "\\fi" + Number(Paragraph.FirstTwips);
    if (Paragraph.LeftTwips) Out += "\\li" + Number(Paragraph.LeftTwips);
    if (Paragraph.RightTwips) Out += "\\ri" + Number(Paragraph.RightTwips);
    bool AfterWord = true;  // the paragraph's words need a blank before text
    for (const TRtfRun& Run : Paragraph.Runs) {
      std::string Words;
      const int Font = FontIndex(Run.FontName);
      if (Font != CurrentFont) Words += "\\f" + Number(CurrentFont = Font);
      const int HalfPoints = std::clamp(Run.HalfPoints, RTF_MIN_HALF_POINTS, RTF_MAX_HALF_POINTS);
      if (HalfPoints != Current.HalfPoints) Words += "\\fs" + Number(Current.HalfPoints = HalfPoints);
      if (Run.Bold != Current.Bold) Words += (Current.Bold = Run.Bold) ? "\\b" : "\\b0";
      if (Run.Italic != Current.Italic) Words += (Current.Italic = Run.Italic) ? "\\i" : "\\i0";
      if (Run.Underline != Current.Underline)
        Words += (Current.Underline = Run.Underline) ? "\\ul" : "\\ulnone";
      if (Run.StrikeOut != Current.StrikeOut)
        Words += (Current.StrikeOut = Run.StrikeOut) ? "\\strike" : "\\strike0";
      const int Color = ColorIndex(Run.Color);
      if (Color != CurrentColor) Words += "\\cf" + Number(CurrentColor = Color);
      Out += Words;
      if (AfterWord || !Words.empty()) Out += ' ';
      AfterWord = false;
      AppendRtfText(Out, Run.Text);
    }
    Out += "\\par\r\n";
  }
  Out += "}\r\n";
  return Out;
}

}  // namespace zplat
