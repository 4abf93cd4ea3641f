#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <algorithm>
#include <vector>

#include "platform/ui/export/export_writers.h"
#include "platform/ui/files/replacing_file.h"

namespace zplat {
namespace {

constexpr int Resolution = 300;
constexpr double DotsPerMillimetre = Resolution / 25.4;
constexpr double PadX = 1.0 * DotsPerMillimetre, PadY = 0.5 * DotsPerMillimetre;
// Millimetres on every side; small, with a small type, so that a page holds a register's
// dozen columns and a few dozen rows of them.
constexpr double Margin = 10;
// What a column needs beyond its widest text: the padding on both sides and a dot, so that a
// text measured to fit is not wrapped by rounding when it is drawn.
constexpr double CellExtra = 2 * PadX + 1;
// A single word wider than this may wrap inside: one over-long word must not take the page.
constexpr double WidestWholeWord = 60 * DotsPerMillimetre;

// A value as it is drawn: its line breaks (CR LF or CR) as breaks.
QString CellText(const std::string& Text) {
  QString Result = QString::fromStdString(Text);
  Result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  Result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return Result;
}

// The room a column asks for, in dots, padding included. Natural holds each value on one
// line, Heading that and the heading on one line too; Least holds every value and every word
// of the heading without cutting a word (numbers, dates and times count as one word).
struct TColumnNeeds {
  double Natural = 0;
  double Heading = 0;
  double Least = 0;
};

// Widens Natural and Least for Text: Natural to its longest line, Least to its widest word,
// or to its longest line when the text is one word.
void Measure(const QString& Text, const QFontMetricsF& Metrics, bool OneWord, double& Natural,
             double& Least) {
  for (const QString& Line : Text.split(QLatin1Char('\n'))) {
    const double Width = Metrics.horizontalAdvance(Line);
    Natural = std::max(Natural, Width);
    if (OneWord) {
      Least = std::max(Least, Width);
      continue;
    }
    for (const QString& Word : Line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      Least = std::max(Least, std::min(WidestWholeWord, Metrics.horizontalAdvance(Word)));
  }
}

std::vector<TColumnNeeds> ColumnNeeds(const TExportTable& Table, const QFont& Plain,
                                      const QFont& Bold, QPaintDevice* Device) {
  const QFontMetricsF PlainMetrics(Plain, Device), BoldMetrics(Bold, Device);
  std::vector<TColumnNeeds> Needs(Table.Columns.size());
  for (size_t C = 0; C < Table.Columns.size(); ++C) {
    TColumnNeeds& Column = Needs[C];
    const bool OneWord = Table.Columns[C].Kind != TExportKind::Text;
    for (const auto& Row : Table.Rows)
      Measure(CellText(Row[C].Text), PlainMetrics, OneWord, Column.Natural, Column.Least);
    // A heading may wrap between its words: it is printed once a page, the values on every
    // row.
    double Heading = 0;
    Measure(CellText(Table.Columns[C].Label), BoldMetrics, false, Heading, Column.Least);
    Column.Natural = std::max(Column.Natural, Column.Least) + CellExtra;
    Column.Heading = std::max(Column.Natural, Heading + CellExtra);
    Column.Least += CellExtra;
  }
  return Needs;
}

double TotalWithHeadings(const std::vector<TColumnNeeds>& Needs) {
  double Total = 0;
  for (const TColumnNeeds& Column : Needs) Total += Column.Heading;
  return Total;
}

// The columns' widths across Available dots. When every value and heading fits on one line,
// the spare room is shared in proportion. Otherwise every column gets its natural width up to
// a common cap, the widest cap that fits: short values stay on one line and only the columns
// of long texts wrap, each keeping at least its least width. Only when even the least widths
// do not fit are they narrowed alike.
std::vector<double> ColumnWidths(const std::vector<TColumnNeeds>& Needs, double Available) {
  std::vector<double> Widths;
  const double Headed = TotalWithHeadings(Needs);
  if (Headed <= Available) {
    for (const TColumnNeeds& Column : Needs) Widths.push_back(Column.Heading * Available / Headed);
    return Widths;
  }
  const auto Used = [&](double Cap) {
    double Total = 0;
    for (const TColumnNeeds& Column : Needs)
      Total += std::max(Column.Least, std::min(Column.Natural, Cap));
    return Total;
  };
  const double Least = Used(0);
  if (Least > Available) {
    for (const TColumnNeeds& Column : Needs) Widths.push_back(Column.Least * Available / Least);
    return Widths;
  }
  double Low = 0, High = 0;
  for (const TColumnNeeds& Column : Needs) High = std::max(High, Column.Natural);
  if (Used(High) > Available) {
    for (int Step = 0; Step < 60; ++Step) {
      const double Middle = (Low + High) / 2;
      (Used(Middle) <= Available ? Low : High) = Middle;
    }
  } else {
    Low = High;
  }
  // What the search leaves over goes to the capped columns alike; when no value wraps, to the
  // headings that would, by what each lacks.
  double Spare = Available;
  size_t Capped = 0;
  double Lacking = 0;
  for (const TColumnNeeds& Column : Needs) {
    Widths.push_back(std::max(Column.Least, std::min(Column.Natural, Low)));
    Spare -= Widths.back();
    if (Column.Natural > Widths.back()) ++Capped;
    Lacking += Column.Heading - Widths.back();
  }
  for (size_t C = 0; C < Needs.size() && Spare > 0; ++C) {
    if (Capped > 0) {
      if (Needs[C].Natural > Widths[C]) Widths[C] += Spare / double(Capped);
    } else if (Lacking > 0) {
      Widths[C] += (Needs[C].Heading - Widths[C]) * Spare / Lacking;
    }
  }
  return Widths;
}

}  // namespace

void WritePdfExport(const TExportTable& Table, const std::string& FileName) {
  QByteArray Bytes;
  {
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    QPdfWriter Writer(&Buffer);
    Writer.setCreator("Korvadin");
    Writer.setTitle("Export");
    Writer.setResolution(Resolution);
    QFont Plain("Arial", 8);
    QFont Bold = Plain;
    Bold.setBold(true);

    // Portrait when every text fits across it on one line, else landscape.
    const std::vector<TColumnNeeds> Needs = ColumnNeeds(Table, Plain, Bold, &Writer);
    const double PortraitWidth = (210 - 2 * Margin) * DotsPerMillimetre;
    Writer.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4),
        TotalWithHeadings(Needs) <= PortraitWidth ? QPageLayout::Portrait : QPageLayout::Landscape,
        QMarginsF(Margin, Margin, Margin, Margin), QPageLayout::Millimeter));
    QPainter Painter(&Writer);
    const QRectF Page(QPointF(0, 0), QSizeF(Writer.width(), Writer.height()));
    const size_t Count = Table.Columns.size();
    const std::vector<double> Widths = ColumnWidths(Needs, Page.width());
    std::vector<double> Lefts(Count + 1, 0);
    for (size_t C = 0; C < Count; ++C) Lefts[C + 1] = Lefts[C] + Widths[C];

    // Words wrap at blanks; only a word wider than its whole column breaks inside.
    QTextOption Wrap;
    Wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double Top = 0;
    const auto RowHeight = [&](const auto& TextAt, const QFont& Font) {
      Painter.setFont(Font);
      double Height = QFontMetricsF(Font, &Writer).height();
      for (size_t C = 0; C < Count; ++C) {
        const QRectF Cell(0, 0, Widths[C] - 2 * PadX, 1e9);
        Height = std::max(Height, Painter.boundingRect(Cell, CellText(TextAt(C)), Wrap).height());
      }
      return Height + 2 * PadY;
    };
    const auto DrawRow = [&](const auto& TextAt, const QFont& Font, bool Heading, double Height) {
      Painter.setFont(Font);
      for (size_t C = 0; C < Count; ++C) {
        const QRectF Cell(Lefts[C], Top, Widths[C], Height);
        Painter.drawRect(Cell);
        QTextOption Option = Wrap;
        Option.setAlignment(!Heading && Table.Columns[C].IsNumber() ? Qt::AlignRight
                                                                    : Qt::AlignLeft);
        Painter.drawText(Cell.adjusted(PadX, PadY, -PadX, -PadY), CellText(TextAt(C)), Option);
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
