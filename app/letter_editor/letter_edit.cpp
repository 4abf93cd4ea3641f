/*
 * Filters what enters and leaves the letter's text. Pasted or dropped content passes through
 * insertFromMimeData, where RTF and HTML are both reduced to the RTF model before they reach the
 * document, while copying adds RTF to the formats Qt offers. Drags that carry local files bypass
 * the text path altogether: they are accepted here and end in OnFilesDropped, so their paths are
 * not inserted as text.
 */
#include "app/letter_editor/letter_edit.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTextDocumentFragment>
#include <QUrl>

#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/rtf/rich_text_document.h"
#include "platform/ui/rtf/rtf_reader.h"

namespace korvadin {
namespace {

const QString RTF_MIME = QStringLiteral("text/rtf");

// Empty for null data, for data without URLs and when no URL is local, so callers need only test
// for emptiness.
std::vector<std::string> LocalFiles(const QMimeData* Source) {
  std::vector<std::string> Paths;
  if (Source == nullptr || !Source->hasUrls()) return Paths;
  for (const QUrl& Url : Source->urls())
    if (Url.isLocalFile()) Paths.push_back(Url.toLocalFile().toStdString());
  return Paths;
}

}  // namespace

TLetterEdit::TLetterEdit(QWidget* Parent) : QTextEdit(Parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ApplyMargins();
}

void TLetterEdit::ApplyMargins() { setViewportMargins(6, 0, 6, 0); }

bool TLetterEdit::canInsertFromMimeData(const QMimeData* Source) const {
  return Source != nullptr && (Source->hasFormat(RTF_MIME) || Source->hasHtml() ||
                               Source->hasText() || !LocalFiles(Source).empty());
}

void TLetterEdit::insertFromMimeData(const QMimeData* Source) {
  if (Source == nullptr) return;
  QTextCursor Cursor = textCursor();
  // The richest format wins: RTF, then HTML, then plain text.
  if (Source->hasFormat(RTF_MIME)) {
    const QByteArray Rtf = Source->data(RTF_MIME);
    zplat::InsertRtfModel(Cursor, zplat::ReadRtf(std::string_view(Rtf.constData(), size_t(Rtf.size()))));
  } else if (Source->hasHtml()) {
    // Formatted text from elsewhere: only what the letter's file keeps.
    QTextDocument Fragment;
    Fragment.setDefaultFont(document()->defaultFont());
    QTextCursor(&Fragment).insertFragment(QTextDocumentFragment::fromHtml(Source->html()));
    zplat::InsertRtfModel(Cursor, zplat::RtfModelOfFragment(Fragment));
  } else if (Source->hasText()) {
    Cursor.insertText(Source->text());
  }
  // textCursor() gives a copy, so the caret follows the inserted text only once that copy is set
  // back.
  setTextCursor(Cursor);
  ensureCursorVisible();
}

QMimeData* TLetterEdit::createMimeDataFromSelection() const {
  QMimeData* Data = QTextEdit::createMimeDataFromSelection();
  QTextDocument Fragment;
  Fragment.setDefaultFont(document()->defaultFont());
  // A temporary document holds just the selection, because DocumentToRtf writes a whole document.
  QTextCursor(&Fragment).insertFragment(textCursor().selection());
  const std::string Rtf = zplat::DocumentToRtf(Fragment);
  Data->setData(RTF_MIME, QByteArray(Rtf.data(), qsizetype(Rtf.size())));
  return Data;
}

void TLetterEdit::dragEnterEvent(QDragEnterEvent* Event) {
  if (!LocalFiles(Event->mimeData()).empty())
    Event->acceptProposedAction();
  else
    QTextEdit::dragEnterEvent(Event);
}

void TLetterEdit::dragMoveEvent(QDragMoveEvent* Event) {
  if (!LocalFiles(Event->mimeData()).empty())
    Event->acceptProposedAction();
  else
    QTextEdit::dragMoveEvent(Event);
}

void TLetterEdit::dropEvent(QDropEvent* Event) {
  const std::vector<std::string> Paths = LocalFiles(Event->mimeData());
  // Without local files this is ordinary text, which the base class hands to insertFromMimeData.
  if (Paths.empty()) {
    QTextEdit::dropEvent(Event);
    return;
  }
  // The drop is ended whatever the form does with the files.
  Event->acceptProposedAction();
  if (OnFilesDropped) zplat::RunGuarded([&] { OnFilesDropped(Paths); });
}

}  // namespace korvadin
