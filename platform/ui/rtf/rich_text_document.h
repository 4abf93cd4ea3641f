// Between the editor's QTextDocument and the RTF model: the attributes a letter keeps taken
// from a document, and RTF read into one (whole, or inserted at a cursor as pasted text).
// Indents are held in the document in pixels at 4/3 pixels per point.
#pragma once

#include <QTextCursor>
#include <QTextDocument>
#include <string>
#include <string_view>

#include "platform/ui/rtf/rtf_model.h"

namespace zplat {

// The paragraphs and runs of Document in the model's terms; runs without a font or size of
// their own take the document's default font.
TRtfDocument RtfModelOfDocument(const QTextDocument& Document);
// The RTF file of Document.
std::string DocumentToRtf(const QTextDocument& Document);

// Inserts Model at Cursor: its first paragraph's runs join the cursor's paragraph, each further
// one starts a paragraph with its own alignment, indents and bullet.
void InsertRtfModel(QTextCursor& Cursor, const TRtfDocument& Model);
// Replaces Document's content with File: RTF when it starts "{\rtf", else plain text (UTF-8
// when valid, else Windows-1254).
void LoadRichOrPlainText(QTextDocument& Document, std::string_view File);
// Only what a saved letter keeps of Fragment (a copy or drop): written and read back.
TRtfDocument RtfModelOfFragment(const QTextDocument& Fragment);

// Puts every paragraph of Selection into a bullet list (joining the list just above) or takes
// it out of its list.
void SetBullets(const QTextCursor& Selection, bool Bullet);

// Pixels per point of the indents, as a fraction.
constexpr int INDENT_PIXELS = 4, INDENT_POINTS = 3;

}  // namespace zplat
