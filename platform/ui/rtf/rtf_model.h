// The rich text the program's RTF reader and writer exchange: paragraphs of runs with the
// attributes a letter keeps (font, size, bold, italic, underline, strike-out, colour;
// alignment, indents, bullets). Plain C++, so the reader can be checked without a screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zplat {

// Sizes are kept to the range a rich-edit control holds: 1 to 1,638 points.
constexpr int RTF_MIN_HALF_POINTS = 2;
constexpr int RTF_MAX_HALF_POINTS = 3276;
constexpr int RTF_DEFAULT_HALF_POINTS = 24;

struct TRtfRun {
  // Code points; U+2028 is a line break inside the paragraph, U+0009 a tab.
  std::u32string Text;
  std::string FontName;  // UTF-8; empty for the reader's default font
  int HalfPoints = RTF_DEFAULT_HALF_POINTS;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  std::optional<uint32_t> Color;  // 0xRRGGBB; none for the automatic colour

  bool SameFormat(const TRtfRun& Other) const {
    return FontName == Other.FontName && HalfPoints == Other.HalfPoints && Bold == Other.Bold &&
           Italic == Other.Italic && Underline == Other.Underline &&
           StrikeOut == Other.StrikeOut && Color == Other.Color;
  }
  bool operator==(const TRtfRun&) const = default;
};

enum class TRtfAlignment { Left, Right, Center };

struct TRtfParagraph {
  TRtfAlignment Alignment = TRtfAlignment::Left;
  // In twips: the left edge of every line but the first (\li), the first line's offset from
  // it (\fi) and the right edge (\ri).
  int LeftTwips = 0, FirstTwips = 0, RightTwips = 0;
  bool Bullet = false;
  std::vector<TRtfRun> Runs;

  bool operator==(const TRtfParagraph&) const = default;
};

struct TRtfDocument {
  std::vector<TRtfParagraph> Paragraphs;
  bool operator==(const TRtfDocument&) const = default;
};

// Appends Run to Runs, joined with the last one when their formats are equal; empty runs are
// left out, so equal documents have equal run lists.
void AppendRtfRun(std::vector<TRtfRun>& Runs, TRtfRun Run);

}  // namespace zplat
