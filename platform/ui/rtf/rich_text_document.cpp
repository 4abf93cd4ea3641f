/*
 * Carries text between QTextDocument and the RTF model in both directions. Saving walks blocks and
 * fragments into paragraphs and runs and hands them to WriteRtf; loading parses with ReadRtf and
 * rebuilds the text through a cursor. RunOf and FormatOf are counterparts, so an attribute added
 * to one needs the other as well. Loading formats the first paragraph itself, since InsertRtfModel
 * leaves the format of the cursor's own paragraph alone.
 */
#include "platform/ui/rtf/rich_text_document.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextList>
#include <cmath>

#include "platform/ui/rtf/rtf_reader.h"
#include "platform/ui/rtf/rtf_writer.h"
#include "platform/win/code_page.h"

namespace zplat {
namespace {

// A point is 20 twips and 4/3 pixels, so 720 twips are 720 * 4 / 60 = 48 pixels; PixelsToTwips
// rounds, which brings 48 back to exactly 720.
double TwipsToPixels(int Twips) { return Twips * INDENT_PIXELS / (20.0 * INDENT_POINTS); }
int PixelsToTwips(double Pixels) {
  return int(std::lround(Pixels * 20.0 * INDENT_POINTS / INDENT_PIXELS));
}

// UTF-16 surrogate pairs become single code points here, as the model counts them.
std::u32string CodePoints(const QString& Text) {
  const QList<uint> Codes = Text.toUcs4();
  return std::u32string(Codes.begin(), Codes.end());
}

QString FromCodePoints(const std::u32string& Codes) {
  return QString::fromUcs4(Codes.data(), qsizetype(Codes.size()));
}

TRtfRun RunOf(const QTextCharFormat& Format, const QFont& Default) {
  TRtfRun Run;
  const QStringList Families = Format.fontFamilies().toStringList();
  Run.FontName = (Families.isEmpty() ? Default.family() : Families.front()).toStdString();
  const double Points = Format.fontPointSize() > 0 ? Format.fontPointSize() : Default.pointSizeF();
  Run.HalfPoints = std::clamp(int(std::lround(Points * 2)), RTF_MIN_HALF_POINTS,
                              RTF_MAX_HALF_POINTS);
  // The model knows bold or not, so weights below QFont::Bold, DemiBold among them, are saved as
  // normal.
  Run.Bold = Format.fontWeight() >= QFont::Bold;
  Run.Italic = Format.fontItalic();
  Run.Underline = Format.fontUnderline();
  Run.StrikeOut = Format.fontStrikeOut();
  // Without a brush of its own the run keeps no colour, which the model reads as automatic; the
  // mask drops the alpha byte.
  if (Format.hasProperty(QTextFormat::ForegroundBrush) &&
      Format.foreground().style() != Qt::NoBrush)
    Run.Color = Format.foreground().color().rgb() & 0xFFFFFF;
  return Run;
}

QTextCharFormat FormatOf(const TRtfRun& Run) {
  QTextCharFormat Format;
  // An empty name leaves the family unset, so the document's default font shows through.
  if (!Run.FontName.empty()) Format.setFontFamilies({QString::fromStdString(Run.FontName)});
  Format.setFontPointSize(Run.HalfPoints / 2.0);
  Format.setFontWeight(Run.Bold ? QFont::Bold : QFont::Normal);
  Format.setFontItalic(Run.Italic);
  Format.setFontUnderline(Run.Underline);
  Format.setFontStrikeOut(Run.StrikeOut);
  if (Run.Color) Format.setForeground(QColor::fromRgb(QRgb(0xFF000000u | *Run.Color)));
  return Format;
}

QTextBlockFormat BlockFormatOf(const TRtfParagraph& Paragraph) {
  QTextBlockFormat Format;
  Format.setAlignment(Paragraph.Alignment == TRtfAlignment::Center  ? Qt::AlignHCenter
                      : Paragraph.Alignment == TRtfAlignment::Right ? Qt::AlignRight
                                                                    : Qt::AlignLeft);
  Format.setLeftMargin(TwipsToPixels(Paragraph.LeftTwips));
  Format.setTextIndent(TwipsToPixels(Paragraph.FirstTwips));
  Format.setRightMargin(TwipsToPixels(Paragraph.RightTwips));
  return Format;
}

// Puts the cursor's paragraph into or out of the bullet list it continues.
void SetBullet(QTextCursor& Cursor, bool Bullet) {
  // A block already in a list stays in that list when Bullet is set. Otherwise it joins the list
  // of the block just above, and a new disc list starts only where there is none.
  QTextBlock Block = Cursor.block();
  if (QTextList* List = Block.textList()) {
    if (!Bullet) List->remove(Block);
    return;
  }
  if (!Bullet) return;
  const QTextBlock Previous = Block.previous();
  if (Previous.isValid() && Previous.textList())
    Previous.textList()->add(Block);
  else
    Cursor.createList(QTextListFormat::ListDisc);
}

}  // namespace

TRtfDocument RtfModelOfDocument(const QTextDocument& Document) {
  TRtfDocument Model;
  const QFont Default = Document.defaultFont();
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next()) {
    TRtfParagraph Paragraph;
    const QTextBlockFormat Format = Block.blockFormat();
    // Only the horizontal flags count; justified text has no counterpart in the model and becomes
    // Left.
    const Qt::Alignment Horizontal = Format.alignment() & Qt::AlignHorizontal_Mask;
    Paragraph.Alignment = Horizontal & Qt::AlignHCenter ? TRtfAlignment::Center
                          : Horizontal & Qt::AlignRight ? TRtfAlignment::Right
                                                        : TRtfAlignment::Left;
    Paragraph.LeftTwips = PixelsToTwips(Format.leftMargin());
    Paragraph.FirstTwips = PixelsToTwips(Format.textIndent());
    Paragraph.RightTwips = PixelsToTwips(Format.rightMargin());
    Paragraph.Bullet = Block.textList() != nullptr;
    for (auto It = Block.begin(); !It.atEnd(); ++It) {
      const QTextFragment Fragment = It.fragment();
      if (!Fragment.isValid()) continue;
      TRtfRun Run = RunOf(Fragment.charFormat(), Default);
      Run.Text = CodePoints(Fragment.text());
      // Pictures and other objects have no place in a letter's text.
      std::erase(Run.Text, U'\uFFFC');
      // Drops a run left empty by the removal above, and joins fragments whose formats differ only
      // in what the model does not hold.
      AppendRtfRun(Paragraph.Runs, std::move(Run));
    }
    Model.Paragraphs.push_back(std::move(Paragraph));
  }
  return Model;
}

void SetBullets(const QTextCursor& Selection, bool Bullet) {
  QTextDocument* Document = Selection.document();
  // A selection that ends at the very start of a paragraph includes that paragraph; an empty
  // selection means the cursor's own.
  const QTextBlock Last = Document->findBlock(Selection.selectionEnd());
  QTextCursor Cursor(Document->findBlock(Selection.selectionStart()));
  // The edit block makes the whole change one undo step. Going from top to bottom lets each
  // paragraph join the list its predecessor has just entered.
  Cursor.beginEditBlock();
  while (true) {
    SetBullet(Cursor, Bullet);
    if (Cursor.block() == Last || !Cursor.movePosition(QTextCursor::NextBlock)) break;
  }
  Cursor.endEditBlock();
}

std::string DocumentToRtf(const QTextDocument& Document) {
  return WriteRtf(RtfModelOfDocument(Document));
}

void InsertRtfModel(QTextCursor& Cursor, const TRtfDocument& Model) {
  Cursor.beginEditBlock();
  for (size_t P = 0; P < Model.Paragraphs.size(); ++P) {
    const TRtfParagraph& Paragraph = Model.Paragraphs[P];
    if (P > 0) {
      // The new block's format names no list, so SetBullet has to join it to the list above or
      // start one.
      Cursor.insertBlock(BlockFormatOf(Paragraph));
      SetBullet(Cursor, Paragraph.Bullet);
    }
    for (const TRtfRun& Run : Paragraph.Runs)
      Cursor.insertText(FromCodePoints(Run.Text), FormatOf(Run));
  }
  Cursor.endEditBlock();
}

void LoadRichOrPlainText(QTextDocument& Document, std::string_view File) {
  Document.clear();
  QTextCursor Cursor(&Document);
  if (LooksLikeRtf(File)) {
    const TRtfDocument Model = ReadRtf(File);
    if (!Model.Paragraphs.empty()) {
      // InsertRtfModel applies no paragraph format to its first paragraph, so that one is
      // formatted here, while the cleared document holds just its single empty block.
      Cursor.setBlockFormat(BlockFormatOf(Model.Paragraphs.front()));
      SetBullet(Cursor, Model.Paragraphs.front().Bullet);
    }
    InsertRtfModel(Cursor, Model);
    return;
  }
  // Stateless makes a sequence cut off at the end of the file count as an error instead of waiting
  // for more input.
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString Text = Utf8.decode(QByteArrayView(File.data(), qsizetype(File.size())));
  // The decoder works when its result is converted to a QString, so hasError has its answer only
  // after the line above.
  if (Utf8.hasError()) Text = QString::fromStdString(CodePageToUtf8(File, 1254));
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Cursor.insertText(Text);
}

TRtfDocument RtfModelOfFragment(const QTextDocument& Fragment) {
  // The round trip also applies the reader's limits, such as indents held to 31680 twips either
  // way.
  return ReadRtf(DocumentToRtf(Fragment));
}

}  // namespace zplat
