// A report's pages as display lists: texts already broken into lines, lines and boxes, all in
// micrometres from the page's top-left corner. Screen, printer, report files and every filter
// draw from these lists, so they all show the same lines. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zplat {

enum class TTextAlign : uint8_t { taLeftJustify = 0, taCenter = 1, taRightJustify = 2 };

// One line of text, measured when it was laid out: it starts at X and is Width wide; Top and
// Height are the line's box, Baseline where its letters stand.
struct TDisplayText {
  int32_t X = 0, Top = 0, Width = 0, Height = 0, Baseline = 0;
  std::string Text;  // UTF-8, no line breaks
  std::string FontName;
  uint16_t FontSize10 = 80;  // tenths of a point
  bool Bold = false;
  TTextAlign Align = TTextAlign::taLeftJustify;  // how it sits in the cell it came from
};

struct TDisplayLine {
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  int32_t Pen = 100;  // line width
};

// A frame whose line lies inside the rectangle.
struct TDisplayBox {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  int32_t Pen = 100;
};

struct TDisplayPage {
  int32_t Width = 210000, Height = 297000;
  std::vector<TDisplayBox> Boxes;
  std::vector<TDisplayLine> Lines;
  std::vector<TDisplayText> Texts;

  bool operator==(const TDisplayPage&) const;
};

struct TDisplayDocument {
  std::string Title;
  std::vector<TDisplayPage> Pages;

  bool operator==(const TDisplayDocument&) const;
};

inline constexpr int32_t MicrometresPerMillimetre = 1000;
inline int32_t MillimetresToMicrometres(double Millimetres) {
  return int32_t(Millimetres * MicrometresPerMillimetre + (Millimetres < 0 ? -0.5 : 0.5));
}

}  // namespace zplat
