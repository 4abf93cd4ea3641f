#include "platform/ui/report/text_lines.h"

#include <QRegularExpression>

namespace zplat {
namespace {

// Splits a word wider than MaxWidth into pieces that fit (at least one character each, never
// inside a surrogate pair).
QStringList SplitWord(const QString& Word, const QFontMetricsF& Metrics, double MaxWidth) {
  QStringList Pieces;
  QString Piece;
  for (qsizetype I = 0; I < Word.size();) {
    const qsizetype Step = Word.at(I).isHighSurrogate() && I + 1 < Word.size() ? 2 : 1;
    const QString Next = Piece + Word.mid(I, Step);
    if (!Piece.isEmpty() && Metrics.horizontalAdvance(Next) > MaxWidth) {
      Pieces << Piece;
      Piece = Word.mid(I, Step);
    } else {
      Piece = Next;
    }
    I += Step;
  }
  if (!Piece.isEmpty()) Pieces << Piece;
  return Pieces;
}

void WrapParagraph(const QString& Paragraph, const QFontMetricsF& Metrics, double MaxWidth,
                   QStringList& Lines) {
  const QStringList Words = Paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QString Line;
  for (const QString& Word : Words) {
    const QString Joined = Line.isEmpty() ? Word : Line + QLatin1Char(' ') + Word;
    if (Metrics.horizontalAdvance(Joined) <= MaxWidth) {
      Line = Joined;
      continue;
    }
    if (!Line.isEmpty()) Lines << Line;
    Line.clear();
    if (Metrics.horizontalAdvance(Word) <= MaxWidth) {
      Line = Word;
      continue;
    }
    QStringList Pieces = SplitWord(Word, Metrics, MaxWidth);
    Line = Pieces.takeLast();
    Lines << Pieces;
  }
  if (!Line.isEmpty() || Lines.isEmpty()) Lines << Line;
}

}  // namespace

QStringList BreakTextLines(const QString& Text, const QFontMetricsF& Metrics, double MaxWidth,
                           bool Wrap) {
  static const QRegularExpression Breaks(QStringLiteral("\r\n|\r|\n"));
  QStringList Lines;
  for (QString Paragraph : Text.split(Breaks)) {
    // A line holds no control characters: tabs and the like show as blanks.
    for (QChar& C : Paragraph)
      if (C.unicode() < 0x20 || C.unicode() == 0x7F) C = QLatin1Char(' ');
    if (!Wrap) {
      Lines << Paragraph;
      continue;
    }
    WrapParagraph(Paragraph, Metrics, MaxWidth, Lines);
  }
  // Trailing empty lines take room but show nothing.
  while (Lines.size() > 1 && Lines.last().trimmed().isEmpty()) Lines.removeLast();
  return Lines;
}

}  // namespace zplat
