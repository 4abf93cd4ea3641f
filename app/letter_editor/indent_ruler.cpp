/*
 * Converts paragraph indents in points to marker positions in pixels and back, and draws the ruler
 * the markers slide on. Each placing function and its dropping function must stay inverse to each
 * other, or an indent would drift whenever its marker is dropped and placed again. The markers
 * only pass mouse positions to their callbacks; moving them and changing the paragraph is left to
 * whoever sets these.
 */
#include "app/letter_editor/indent_ruler.h"

#include <QMouseEvent>
#include <QPainter>

namespace korvadin {
namespace {

// Pixels per point as a fraction, and the gutter left of the text.
constexpr int PIXELS = 4, POINTS = 3, GUTTER = 6;
constexpr int MARKER_WIDTH = 10;

}  // namespace

int FirstIndentMarkerLeft(const TParagraphIndents& Indents) {
  return Indents.First * PIXELS / POINTS + 2;
}
int LeftIndentMarkerLeft(const TParagraphIndents& Indents) {
  return (Indents.Left + Indents.First) * PIXELS / POINTS + 2;
}
int RightIndentMarkerLeft(const TParagraphIndents& Indents, int RulerWidth) {
  return RulerWidth - (Indents.Right + GUTTER) * PIXELS / POINTS - GUTTER;
}
int FirstIndentOfMarker(int MarkerLeft, int DragOfs) {
  // Undoes FirstIndentMarkerLeft for a DragOfs of 5: 36 points stand at 36 * 4 / 3 + 2 = 50, and
  // (50 + 5 - 6) * 3 / 4 truncates to 36.
  return (MarkerLeft + DragOfs - GUTTER) * POINTS / PIXELS;
}
int LeftIndentOfMarker(int MarkerLeft, int DragOfs, int FirstIndent) {
  return (MarkerLeft + DragOfs - GUTTER) * POINTS / PIXELS - FirstIndent;
}
int RightIndentOfMarker(int MarkerLeft, int DragOfs, int RulerWidth) {
  // On a ruler of 940 pixels 36 points stand at 878, and (940 + 5 - 878 - 2) * 3 / 4 - 12 is 36
  // again.
  return (RulerWidth + DragOfs - MarkerLeft - 2) * POINTS / PIXELS - 12;
}

TRulerMarker::TRulerMarker(const QString& Glyph, QWidget* Parent) : QLabel(Glyph, Parent) {
  setFixedWidth(MARKER_WIDTH);
  setAlignment(Qt::AlignCenter);
  setCursor(Qt::SizeHorCursor);
}

void TRulerMarker::mousePressEvent(QMouseEvent* Event) {
  if (OnMouseDown) OnMouseDown(int(Event->position().x()));
}
void TRulerMarker::mouseMoveEvent(QMouseEvent* Event) {
  if (OnMouseMove) OnMouseMove(int(Event->position().x()));
}
void TRulerMarker::mouseReleaseEvent(QMouseEvent* Event) {
  if (OnMouseUp) OnMouseUp(int(Event->position().x()));
}

TIndentRuler::TIndentRuler(QWidget* Parent) : QWidget(Parent) {
  setFixedHeight(26);
  FirstInd = new TRulerMarker(QStringLiteral("▼"), this);
  LeftInd = new TRulerMarker(QStringLiteral("▲"), this);
  RightInd = new TRulerMarker(QStringLiteral("▲"), this);
  FirstInd->setGeometry(2, 0, MARKER_WIDTH, 12);
  LeftInd->setGeometry(2, 13, MARKER_WIDTH, 12);
  RightInd->setGeometry(0, 13, MARKER_WIDTH, 12);
}

void TIndentRuler::paintEvent(QPaintEvent*) {
  // One hundred tab stops' ticks over a line that leaves the gutter free at both ends.
  QPainter Painter(this);
  const int Line = 12;
  Painter.setPen(palette().color(QPalette::Mid));
  Painter.drawLine(GUTTER, Line, width() - GUTTER, Line);
  for (int Tick = 0; Tick < 100; ++Tick) {
    // Ticks lie 24 pixels (18 points) apart, at 6, 30, 54; the even ones are longer.
    const int X = GUTTER + Tick * 36 * PIXELS / POINTS / 2;
    if (X > width() - GUTTER) break;
    Painter.drawLine(X, Line - (Tick % 2 ? 2 : 4), X, Line + (Tick % 2 ? 2 : 4));
  }
}

}  // namespace korvadin
