// The PDF filter: the display lists painted on a PDF writer at 1200 dots per inch.
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "platform/ui/display_paint/page_painter.h"
#include "platform/ui/report_filters/report_filters.h"

namespace zplat {

std::string PdfBytes(const TDisplayDocument& Document) {
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  {
    constexpr int Resolution = 1200;
    QPdfWriter Writer(&Buffer);
    Writer.setResolution(Resolution);
    Writer.setTitle(QString::fromStdString(Document.Title));
    Writer.setCreator(QStringLiteral("Korvadin"));
    auto SetPage = [&Writer](const TDisplayPage& Page) {
      const QPageSize Size(QSizeF(Page.Width / 1000.0, Page.Height / 1000.0), QPageSize::Millimeter,
                           QString(), QPageSize::ExactMatch);
      Writer.setPageLayout(
          QPageLayout(Size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    };
    // A PDF holds at least one page: a document without pages gives one empty page.
    const TDisplayPage Blank;
    const TDisplayPages& Pages = Document.Pages;
    SetPage(Pages.empty() ? Blank : Pages.front());
    QPainter Painter;
    if (!Painter.begin(&Writer)) throw EReportExportError("The PDF file could not be started");
    for (size_t I = 0; I < Pages.size(); ++I) {
      if (I > 0) {
        SetPage(Pages[I]);
        Writer.newPage();
      }
      PaintPage(Painter, Pages[I], Resolution / 25400.0);
    }
    Painter.end();
  }
  return Bytes.toStdString();
}

}  // namespace zplat
