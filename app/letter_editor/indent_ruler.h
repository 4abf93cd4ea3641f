// The letter editor's ruler: tick marks and the three indent markers of the paragraph at the
// caret, with the placement and drop rules in whole pixels and points (4/3 pixels per point,
// a gutter of 6 pixels, every division truncated towards zero).
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

namespace korvadin {

// A paragraph's indents in points: the first line's from the margin, the other lines' from
// the first line's, the right edge's from the right margin.
struct TParagraphIndents {
  int First = 0, Left = 0, Right = 0;
  bool operator==(const TParagraphIndents&) const = default;
};

// Where the markers stand for Indents on a ruler RulerWidth pixels wide.
int FirstIndentMarkerLeft(const TParagraphIndents& Indents);
int LeftIndentMarkerLeft(const TParagraphIndents& Indents);
int RightIndentMarkerLeft(const TParagraphIndents& Indents, int RulerWidth);
// The indents a marker dropped at MarkerLeft gives; DragOfs is half the marker's width.
int FirstIndentOfMarker(int MarkerLeft, int DragOfs);
int LeftIndentOfMarker(int MarkerLeft, int DragOfs, int FirstIndent);
int RightIndentOfMarker(int MarkerLeft, int DragOfs, int RulerWidth);

// A marker: reports its mouse presses, moves and releases with x in its own coordinates.
class TRulerMarker : public QLabel {
 public:
  TRulerMarker(const QString& Glyph, QWidget* Parent);
  std::function<void(int X)> OnMouseDown, OnMouseMove, OnMouseUp;

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
};

// The ruler panel: ticks at every tab stop over its width, the markers placed by the form.
class TIndentRuler : public QWidget {
 public:
  explicit TIndentRuler(QWidget* Parent = nullptr);
  TRulerMarker* FirstInd;
  TRulerMarker* LeftInd;
  TRulerMarker* RightInd;

 protected:
  void paintEvent(QPaintEvent* Event) override;
};

}  // namespace korvadin
