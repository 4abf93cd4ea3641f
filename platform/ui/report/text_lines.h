// Breaking a text into the lines of a cell: on blanks, at the text's own line breaks, and a
// word wider than the cell at the cell's edge. Widths come from the report font's metrics.
#pragma once

#include <QFontMetricsF>
#include <QString>
#include <QStringList>

namespace zplat {

// Without Wrap only the text's own line breaks start new lines.
QStringList BreakTextLines(const QString& Text, const QFontMetricsF& Metrics, double MaxWidth,
                           bool Wrap);

}  // namespace zplat
