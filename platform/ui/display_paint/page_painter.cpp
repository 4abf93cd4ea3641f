/*
 * Paints one display page by scaling the painter from micrometres to device units and then drawing
 * boxes, lines and texts in that order, so texts end up on top. PageImage runs the same PaintPage
 * on a white bitmap, and ReportFont supplies the font of each text.
 */
#include "platform/ui/display_paint/page_painter.h"

#include <QPainter>
#include <QPen>
#include <cmath>

namespace zplat {

QFont ReportFont(const std::string& Name, uint16_t FontSize10, bool Bold) {
  // FontSize10 counts tenths of a point: 100 (10 pt) gives 100 * 2540 / 72, rounded to 3528
  // micrometres. The floor of 1 is there because Qt rejects a pixel size of zero.
  QFont Font(QString::fromStdString(Name));
  // A point is 25400/72 micrometres.
  Font.setPixelSize(std::max(1, int(std::lround(FontSize10 * 2540.0 / 72.0))));
  Font.setBold(Bold);
  Font.setHintingPreference(QFont::PreferNoHinting);
  Font.setKerning(false);
  Font.setStyleStrategy(QFont::PreferOutline);
  return Font;
}

void PaintPage(QPainter& Painter, const TDisplayPage& Page, double Scale) {
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing, true);
  Painter.setRenderHint(QPainter::TextAntialiasing, true);
  Painter.scale(Scale, Scale);
  Painter.setBrush(Qt::NoBrush);
  for (const TDisplayBox& B : Page.Boxes) {
    // The frame's line lies inside the box, so neighbours that overlap by a line share it.
    QPen Pen(Qt::black, B.Pen);
    Pen.setJoinStyle(Qt::MiterJoin);
    Painter.setPen(Pen);
    // Qt centres a pen on its path, so the path moves in by half the pen: a box at X 1000, 5000
    // wide with pen 200, is drawn from 1100 with width 4800, and its ink covers 1000 to 6000.
    const double Half = B.Pen / 2.0;
    Painter.drawRect(QRectF(B.X + Half, B.Y + Half, std::max(0.0, B.Width - 2 * Half),
                            std::max(0.0, B.Height - 2 * Half)));
  }
  for (const TDisplayLine& L : Page.Lines) {
    Painter.setPen(QPen(Qt::black, L.Pen));
    Painter.drawLine(QPointF(L.X1, L.Y1), QPointF(L.X2, L.Y2));
  }
  Painter.setPen(Qt::black);
  for (const TDisplayText& T : Page.Texts) {
    Painter.setFont(ReportFont(T.FontName, T.FontSize10, T.Bold));
    Painter.drawText(QPointF(T.X, T.Baseline), QString::fromStdString(T.Text));
  }
  Painter.restore();
}

QImage PageImage(const TDisplayPage& Page, double Scale) {
  // At least one pixel each way, since a painter cannot open on an empty image.
  QImage Image(std::max(1, int(std::lround(Page.Width * Scale))),
               std::max(1, int(std::lround(Page.Height * Scale))), QImage::Format_RGB32);
  Image.fill(Qt::white);
  QPainter Painter(&Image);
  PaintPage(Painter, Page, Scale);
  return Image;
}

}  // namespace zplat
