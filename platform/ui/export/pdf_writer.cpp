#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <algorithm>

#include "platform/ui/export/export_text.h"
#include "platform/ui/export/export_writers.h"
#include "platform/ui/files/replacing_file.h"

namespace zplat {
void WritePdfExport(const TExportTable& Table, const std::string& FileName) {
  QByteArray Bytes;
  {
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    QPdfWriter Writer(&Buffer);
    Writer.setCreator("Korvadin");
    Writer.setTitle("Export");
    Writer.setResolution(300);
    // Many columns go across a landscape page.
    Writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4),
                    Table.Columns.size() > 5 ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    QPainter Painter(&Writer);
    QFont Plain("Arial", 10);
    QFont Bold = Plain;
    Bold.setBold(true);
    const QRectF Page(QPointF(0, 0), QSizeF(Writer.width(), Writer.height()));
    const double Padding = 300.0 * 1.0 / 25.4;  // 1 mm

    // Column widths share the page by each column's longest text, within limits.
    const size_t Count = Table.Columns.size();
    std::vector<double> Weights(Count, 1);
    for (size_t C = 0; C < Count; ++C) {
      Weights[C] =
          std::max<double>(Weights[C], double(Utf8CodePoints(Table.Columns[C].Label).size()));
      for (const auto& Row : Table.Rows)
        Weights[C] =
            std::max(Weights[C], double(std::min<size_t>(Utf8CodePoints(Row[C].Text).size(), 40)));
    }
    double Total = 0;
    for (const double Weight : Weights) Total += Weight;
    std::vector<double> Lefts(Count + 1, 0);
    for (size_t C = 0; C < Count; ++C) Lefts[C + 1] = Lefts[C] + Page.width() * Weights[C] / Total;

    QTextOption Wrap;
    Wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double Top = 0;
    const auto RowHeight = [&](const auto& TextAt, const QFont& Font) {
      Painter.setFont(Font);
      double Height = QFontMetricsF(Font, &Writer).height();
      for (size_t C = 0; C < Count; ++C) {
        const QRectF Cell(0, 0, Lefts[C + 1] - Lefts[C] - 2 * Padding, 1e9);
        Height = std::max(
            Height, Painter.boundingRect(Cell, QString::fromStdString(TextAt(C)), Wrap).height());
      }
      return Height + 2 * Padding;
    };
    const auto DrawRow = [&](const auto& TextAt, const QFont& Font, bool Heading, double Height) {
      Painter.setFont(Font);
      for (size_t C = 0; C < Count; ++C) {
        const QRectF Cell(Lefts[C], Top, Lefts[C + 1] - Lefts[C], Height);
        Painter.drawRect(Cell);
        QTextOption Option = Wrap;
        Option.setAlignment(!Heading && Table.Columns[C].IsNumber() ? Qt::AlignRight
                                                                    : Qt::AlignLeft);
        Painter.drawText(Cell.adjusted(Padding, Padding, -Padding, -Padding),
                         QString::fromStdString(TextAt(C)), Option);
      }
      Top += Height;
    };
    const auto Label = [&](size_t C) -> const std::string& { return Table.Columns[C].Label; };
    const double HeadingHeight = RowHeight(Label, Bold);
    DrawRow(Label, Bold, true, HeadingHeight);
    for (const auto& Row : Table.Rows) {
      const auto Text = [&](size_t C) -> const std::string& { return Row[C].Text; };
      const double Height = RowHeight(Text, Plain);
      if (Top + Height > Page.height() && Top > HeadingHeight) {
        Writer.newPage();
        Top = 0;
        DrawRow(Label, Bold, true, HeadingHeight);
      }
      DrawRow(Text, Plain, false, Height);
    }
    Painter.end();
  }
  ReplaceFileContents(FileName, std::string_view(Bytes.constData(), size_t(Bytes.size())));
}

}  // namespace zplat
