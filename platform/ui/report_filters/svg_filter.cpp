// The picture filter: one SVG file per page, ten pixels to the millimetre, text kept as text.
#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include "platform/ui/display_paint/page_painter.h"
#include "platform/ui/report_filters/report_filters.h"

namespace zplat {

std::string SvgBytes(const TDisplayPage& Page, const std::string& Title) {
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  {
    QSvgGenerator Generator;
    Generator.setOutputDevice(&Buffer);
    Generator.setResolution(254);
    const QSize Size(Page.Width / 100, Page.Height / 100);
    Generator.setSize(Size);
    Generator.setViewBox(QRect(QPoint(0, 0), Size));
    Generator.setTitle(QString::fromStdString(Title));
    QPainter Painter;
    if (!Painter.begin(&Generator)) throw EReportExportError("The SVG file could not be started");
    PaintPage(Painter, Page, 0.01);
    Painter.end();
  }
  return Bytes.toStdString();
}

}  // namespace zplat
