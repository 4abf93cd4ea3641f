/*
 * Runs the letter editor's window: it builds the menu, toolbar, ruler, text and status bar, and
 * carries each command to the text. Control runs in a loop: a toolbar or ruler action changes the
 * document, and the editor's signals or the handler itself then call SelectionChange, which reads
 * the caret's formats back into the controls. FUpdating is set during that read-back so that it
 * does not count as user input. Loading takes a file named on the command line or dropped on the
 * text, while saving goes to the one file LetterFileName names. A cancelled question or a missing
 * title throws EAbort, which skips the steps that would follow, such as closing or loading.
 */
#include "app/letter_editor/letter_editor.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QStatusTipEvent>
#include <QTextBlock>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include "app/settings/program_values.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/files/replacing_file.h"
#include "platform/ui/rtf/rich_text_document.h"
#include "platform/ui/shell/shell.h"
#include "platform/ui/toolbar/status_bar.h"
#include "platform/ui/toolbar/tool_bar.h"

namespace korvadin {

TMainForm* MainForm = nullptr;

namespace {

// Also stands in FFileName for a new letter, so it appears in the save question and as the print
// job's name.
const char* const UNTITLED = "Adsız";
// Sizes from the size box, its arrows and the font dialog are all clamped to this range before
// they reach the text.
constexpr int MIN_POINTS = 1, MAX_POINTS = 1638;

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// Blanks and control characters off both ends, as the title check counts them.
std::string TrimBlanks(const std::string& Text) {
  // Bytes are compared as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be
  // negative and be cut off as a blank. Text made of blanks alone ends with Start equal to End and
  // gives an empty string.
  size_t Start = 0, End = Text.size();
  while (Start < End && static_cast<unsigned char>(Text[Start]) <= ' ') ++Start;
  while (End > Start && static_cast<unsigned char>(Text[End - 1]) <= ' ') --End;
  return Text.substr(Start, End - Start);
}

// A whole number as the size box holds it; the conversion error for anything else.
int SizeOfText(const std::string& Text) {
  int Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The whole text must be used up: "12a" stops at the "a" and throws, as do an empty text, a
  // leading blank and a number too large for int. "-5" passes, so callers clamp the result.
  if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size())
    throw zplat::EConvertError("'" + Text + "' is not a valid integer value");
  return Value;
}

// The toolbar handlers do nothing while the toolbar is brought in line with the selection.
class TUpdating {
 public:
  // The former value is kept rather than assuming false, so a nested guard that ends leaves the
  // outer one's flag set. The destructor also restores it when an exception leaves the scope.
  explicit TUpdating(bool& Flag) : FFlag(Flag), FWas(Flag) { FFlag = true; }
  ~TUpdating() { FFlag = FWas; }
  TUpdating(const TUpdating&) = delete;
  TUpdating& operator=(const TUpdating&) = delete;

 private:
  bool& FFlag;
  bool FWas;
};

QToolButton* ToggleButton(QToolBar* Bar, const QString& Caption, const QString& Hint) {
  auto* Button = new QToolButton(Bar);
  Button->setText(Caption);
  Button->setToolTip(Hint);
  Button->setStatusTip(Hint);
  // A checkable button has already changed its state when clicked is emitted, so the handlers read
  // the wanted state from isChecked().
  Button->setCheckable(true);
  Bar->addWidget(Button);
  return Button;
}

}  // namespace

TMainForm::TMainForm(QWidget* Parent)
    : QDialog(Parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint) {
  // Qt holds back the resize event of a hidden window until it is shown. That matters here, since
  // resizeEvent uses Editor and Ruler, which are created further down.
  resize(940, 560);
  // Makes a command whose handler is a member function, run through ConnectGuarded. The form is
  // the parent and so deletes the actions; an empty key leaves the command without a shortcut.
  const auto Action = [this](const QString& Caption, const QString& Hint, QKeySequence Key,
                             void (TMainForm::*Handler)()) {
    auto* Made = new QAction(Caption, this);
    Made->setStatusTip(Hint);
    Made->setToolTip(Hint);
    if (!Key.isEmpty()) Made->setShortcut(Key);
    zplat::ConnectGuarded(Made, &QAction::triggered, this,
                          [this, Handler](bool) { (this->*Handler)(); });
    return Made;
  };
  FileNewCmd = Action(QStringLiteral("Yeni"), QStringLiteral("Yeni belge"),
                      QKeySequence(Qt::CTRL | Qt::Key_N), &TMainForm::FileNew);
  FilePrintCmd = Action(QStringLiteral("Yazdır"), QStringLiteral("Belgeyi yazdır"),
                        QKeySequence(Qt::CTRL | Qt::Key_P), &TMainForm::FilePrint);
  FileExitCmd = Action(QStringLiteral("Çıkış"), QStringLiteral("Kapat"),
                       QKeySequence(Qt::ALT | Qt::Key_X), &TMainForm::FileExit);
  EditUndoCmd = Action(QStringLiteral("Gerial"), QStringLiteral("Son işlemi geri al"),
                       QKeySequence(Qt::CTRL | Qt::Key_Z), &TMainForm::EditUndo);
  EditCutCmd = Action(QStringLiteral("Kes"), QStringLiteral("Seçili metni kes"),
                      QKeySequence(Qt::CTRL | Qt::Key_X), &TMainForm::EditCut);
  EditCopyCmd = Action(QStringLiteral("Kopyala"), QStringLiteral("Seçili metni kopyala"),
                       QKeySequence(Qt::CTRL | Qt::Key_C), &TMainForm::EditCopy);
  EditPasteCmd = Action(QStringLiteral("Yapıştır"), QStringLiteral("Panodakini yapıştır"),
                        QKeySequence(Qt::CTRL | Qt::Key_V), &TMainForm::EditPaste);
  EditFontCmd = Action(QStringLiteral("Yazı Tipi..."), QStringLiteral("Yazı tipini seç"),
                       QKeySequence(), &TMainForm::SelectFont);
  Kaydetvek1 = Action(QStringLiteral("Kaydet ve Çık"), QStringLiteral("Kaydet ve kapat"),
                      QKeySequence(), &TMainForm::Kaydetvek1Click);
  kptal1 = Action(QStringLiteral("Çıkış"), QStringLiteral("Kapat"), QKeySequence(),
                  &TMainForm::kptal1Click);

  MainMenu = new QMenuBar(this);
  QMenu* FileMenu = MainMenu->addMenu(QStringLiteral("Dosya"));
  FileMenu->addAction(FileNewCmd);
  FileMenu->addSeparator();
  FileMenu->addAction(FilePrintCmd);
  FileMenu->addSeparator();
  FileMenu->addAction(FileExitCmd);
  QMenu* EditMenu = MainMenu->addMenu(QStringLiteral("&Düzen"));
  EditMenu->addAction(EditUndoCmd);
  EditMenu->addSeparator();
  EditMenu->addAction(EditCutCmd);
  EditMenu->addAction(EditCopyCmd);
  EditMenu->addAction(EditPasteCmd);
  EditMenu->addSeparator();
  EditMenu->addAction(EditFontCmd);
  MainMenu->addAction(Kaydetvek1);
  MainMenu->addAction(kptal1);

  ToolBar = new zplat::TToolBar(this);
  for (QAction* Command : {FileNewCmd, FilePrintCmd}) ToolBar->addAction(Command);
  ToolBar->addSeparator();
  for (QAction* Command : {EditCutCmd, EditCopyCmd, EditPasteCmd, EditUndoCmd})
    ToolBar->addAction(Command);
  ToolBar->addSeparator();
  FontName = new QComboBox(ToolBar);
  FontName->setEditable(true);
  // A font name typed by hand is applied to the text but not added to the list.
  FontName->setInsertPolicy(QComboBox::NoInsert);
  FontName->setMaxVisibleItems(10);
  FontName->setMinimumWidth(160);
  FontName->setStatusTip(QStringLiteral("Yazı tipi"));
  ToolBar->addWidget(FontName);
  FontSize = new QLineEdit(ToolBar);
  FontSize->setFixedWidth(36);
  FontSize->setStatusTip(QStringLiteral("Yazı boyutu"));
  ToolBar->addWidget(FontSize);
  FontSizeUp = new QToolButton(ToolBar);
  FontSizeUp->setArrowType(Qt::UpArrow);
  FontSizeDown = new QToolButton(ToolBar);
  FontSizeDown->setArrowType(Qt::DownArrow);
  ToolBar->addWidget(FontSizeUp);
  ToolBar->addWidget(FontSizeDown);
  ToolBar->addSeparator();
  BoldButton = ToggleButton(ToolBar, QStringLiteral("K"), QStringLiteral("Kalın"));
  ItalicButton = ToggleButton(ToolBar, QStringLiteral("İ"), QStringLiteral("İtalik"));
  UnderlineButton = ToggleButton(ToolBar, QStringLiteral("A"), QStringLiteral("Altı çizili"));
  // One font object serves all three buttons, so each style is switched off again before the next
  // is set; otherwise the underlined glyph would be bold and italic too.
  QFont Glyph = BoldButton->font();
  Glyph.setBold(true);
  BoldButton->setFont(Glyph);
  Glyph.setBold(false);
  Glyph.setItalic(true);
  ItalicButton->setFont(Glyph);
  Glyph.setItalic(false);
  Glyph.setUnderline(true);
  UnderlineButton->setFont(Glyph);
  ToolBar->addSeparator();
  LeftAlign = ToggleButton(ToolBar, QStringLiteral("Sol"), QStringLiteral("Sola yasla"));
  CenterAlign = ToggleButton(ToolBar, QStringLiteral("Orta"), QStringLiteral("Ortala"));
  RightAlign = ToggleButton(ToolBar, QStringLiteral("Sağ"), QStringLiteral("Sağa yasla"));
  auto* AlignGroup = new QButtonGroup(this);
  // Checking one button unchecks the other two, which lets SelectionChange set only the one that
  // applies.
  AlignGroup->setExclusive(true);
  for (QToolButton* Button : {LeftAlign, CenterAlign, RightAlign}) AlignGroup->addButton(Button);
  ToolBar->addSeparator();
  BulletsButton = ToggleButton(ToolBar, QStringLiteral("•"), QStringLiteral("Madde işaretleri"));

  Ruler = new TIndentRuler(this);
  Editor = new TLetterEdit(this);
  StatusBar = new zplat::TStatusBar(this);
  StatusBar->SetPanels({120, 60, 50});
  StatusBar->SetPanelAlignment(1, Qt::AlignHCenter | Qt::AlignVCenter);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->setMenuBar(MainMenu);
  Layout->addWidget(ToolBar);
  Layout->addWidget(Ruler);
  Layout->addWidget(Editor, 1);
  Layout->addWidget(StatusBar);

  // FormCreate: the default attributes first, so the toolbar shows them.
  const QFont Platform = QApplication::font();
  int Points = Platform.pointSize();
  // A font defined in pixels reports a point size of -1, so the size is worked out from its
  // pixels: 16 pixels at 96 dots per inch give 16 * 72 / 96 = 12 points.
  if (Points <= 0) Points = int(std::lround(Platform.pixelSize() * 72.0 / logicalDpiY()));
  Editor->document()->setDefaultFont(QFont(Platform.family(), std::max(Points, MIN_POINTS)));
  ShowDocumentName(UNTITLED);
  // Filled before currentTextChanged is connected below, because adding the first name to the
  // empty box already changes its text and would otherwise run FontNameChange.
  FillFontNames();

  for (QToolButton* Button : {BoldButton, ItalicButton, UnderlineButton, BulletsButton}) {
    void (TMainForm::*Handler)() = Button == BoldButton        ? &TMainForm::BoldButtonClick
                                   : Button == ItalicButton    ? &TMainForm::ItalicButtonClick
                                   : Button == UnderlineButton ? &TMainForm::UnderlineButtonClick
                                                               : &TMainForm::BulletsButtonClick;
    zplat::ConnectGuarded(Button, &QToolButton::clicked, this,
                          [this, Handler](bool) { (this->*Handler)(); });
  }
  for (QToolButton* Button : {LeftAlign, CenterAlign, RightAlign})
    zplat::ConnectGuarded(Button, &QToolButton::clicked, this,
                          [this, Button](bool) { AlignButtonClick(Button); });
  // setChecked does not emit clicked, but these two signals also fire when the program sets the
  // text. Without the FUpdating test in their handlers, SelectionChange would write the displayed
  // font and size into the letter on every caret move.
  zplat::ConnectGuarded(FontName, &QComboBox::currentTextChanged, this,
                        [this](const QString&) { FontNameChange(); });
  zplat::ConnectGuarded(FontSize, &QLineEdit::textChanged, this,
                        [this](const QString&) { FontSizeChange(); });
  for (QToolButton* Arrow : {FontSizeUp, FontSizeDown})
    zplat::ConnectGuarded(Arrow, &QToolButton::clicked, this, [this, Arrow](bool) {
      int Value = 0;
      const std::string Text = FontSize->text().toStdString();
      // The result is not checked: text without a leading number leaves Value at 0, so the up
      // arrow then gives 1. "12a" counts as 12 and becomes 13.
      std::from_chars(Text.data(), Text.data() + Text.size(), Value);
      Value = std::clamp(Value + (Arrow == FontSizeUp ? 1 : -1), MIN_POINTS, MAX_POINTS);
      // Setting the text emits textChanged, and FontSizeChange then applies the size; the arrows
      // do not touch the format themselves.
      FontSize->setText(QString::number(Value));
    });
  for (TRulerMarker* Marker : {Ruler->FirstInd, Ruler->LeftInd, Ruler->RightInd}) {
    Marker->OnMouseDown = [this, Marker](int X) {
      // The markers call plain functions instead of emitting signals, so the guard that
      // ConnectGuarded gives elsewhere is added by hand.
      zplat::RunGuarded([&] { RulerItemMouseDown(Marker, X); });
    };
    Marker->OnMouseMove = [this, Marker](int X) {
      zplat::RunGuarded([&] { RulerItemMouseMove(Marker, X); });
    };
  }
  Ruler->FirstInd->OnMouseUp = [this](int) { zplat::RunGuarded([&] { FirstIndMouseUp(); }); };
  Ruler->LeftInd->OnMouseUp = [this](int) { zplat::RunGuarded([&] { LeftIndMouseUp(); }); };
  Ruler->RightInd->OnMouseUp = [this](int) { zplat::RunGuarded([&] { RightIndMouseUp(); }); };
  Editor->OnFilesDropped = [this](const std::vector<std::string>& Paths) {
    // Needs no guard of its own, as TLetterEdit::dropEvent already makes this call inside
    // RunGuarded.
    HandleDroppedFiles(Paths);
  };

  const auto Follow = [this] { SelectionChange(); };
  zplat::ConnectGuarded(Editor, &QTextEdit::cursorPositionChanged, this, Follow);
  zplat::ConnectGuarded(Editor, &QTextEdit::selectionChanged, this, Follow);
  // Needed besides the caret signals: a format set without a selection moves nothing, yet the
  // buttons must show it.
  zplat::ConnectGuarded(Editor, &QTextEdit::currentCharFormatChanged, this,
                        [this](const QTextCharFormat&) { SelectionChange(); });
  zplat::ConnectGuarded(Editor->document(), &QTextDocument::modificationChanged, this,
                        [this](bool) { ShowModifiedState(); });
  zplat::ConnectGuarded(Editor, &QTextEdit::textChanged, this, [this] { ShowModifiedState(); });
  const auto Update = [this] { ActionList2Update(); };
  zplat::ConnectGuarded(Editor, &QTextEdit::selectionChanged, this, Update);
  zplat::ConnectGuarded(Editor, &QTextEdit::undoAvailable, this,
                        [this](bool) { ActionList2Update(); });
  // Paste depends on the clipboard, which can change while the editor itself does nothing.
  zplat::ConnectGuarded(QApplication::clipboard(), &QClipboard::dataChanged, this, Update);
  // No signal has reached the handlers yet, so the controls and commands get their first state
  // here.
  SelectionChange();
  ActionList2Update();
  MainForm = this;
}

TMainForm::~TMainForm() {
  // Compared first, so that destroying an older form does not clear the pointer of a newer one.
  if (MainForm == this) MainForm = nullptr;
}

// The name is appended as it is, so program_folder has to end with its separator.
std::string TMainForm::LetterFileName() { return program_folder + "tmp.rtf"; }

void TMainForm::ShowModal() {
  // Runs before exec(), so the letter is reset and any file loaded by the time the window appears.
  zplat::RunGuarded([this] { FormShow(); });
  exec();
}

void TMainForm::FormShow() {
  FileTitle.clear();
  Editor->clear();
  // clear() keeps the current character format when the caret already stands at the start of the
  // document, so the format is reset explicitly.
  Editor->setCurrentCharFormat(QTextCharFormat());
  UpdateCursorPos();
  Editor->setAcceptDrops(true);
  ShowModifiedState();
  Editor->setFocus();
  const QStringList Arguments = QCoreApplication::arguments();
  // Argument 0 is the program itself; argument 1 is loaded only when it names an existing file, so
  // an option or a folder is passed over.
  if (Arguments.size() > 1 && QFileInfo(Arguments[1]).isFile())
    LoadDocument(Arguments[1].toStdString());
  // Preparing the text must not count as an edit, or closing an untouched letter would ask whether
  // to save it.
  Editor->document()->setModified(false);
}

void TMainForm::FileNew() {
  ShowDocumentName(UNTITLED);
  Editor->clear();
  Editor->document()->setModified(false);
  ShowModifiedState();
}

void TMainForm::FilePrint() {
  QPrinter Printer;
  if (!zplat::Dialogs().PrintDialog(Printer)) return;
  Printer.setDocName(Q(FFileName));
  Editor->print(&Printer);
}

// Asks for a title, then writes the letter as RTF. The title goes only into FileTitle and does not
// affect the file's name. When this returns normally the letter is stored and unmodified; without
// a title it throws, and the document stays marked as modified.
void TMainForm::FileSave() {
  std::string Answer;
  if (!zplat::InputQuery("Dosya Başlığı", "Kayıt yapılacak dosya başlığını giriniz.", Answer))
    Answer.clear();
  // Stored before the check and untrimmed, so after a cancelled query it is empty, even if an
  // earlier save had set it.
  FileTitle = Answer;
  if (TrimBlanks(Answer).empty()) {
    zplat::MessageDlg("\r\nDosya başlığı belirtilmemiş...", zplat::TMsgDlgType::mtWarning,
                      zplat::TMsgDlgButtons::mbOK);
    // An exception rather than a return, so that Kaydetvek1Click does not go on to close() and
    // AskSaveChanges does not let its caller discard the text.
    throw zplat::EAbort();
  }
  // Written beside and renamed over the old file, so a failed save leaves no partial letter
  // for the attachments window to take.
  zplat::ReplaceFileContents(LetterFileName(), zplat::DocumentToRtf(*Editor->document()));
  // Comes after the write, so a write that throws leaves the letter marked as changed.
  Editor->document()->setModified(false);
  ShowModifiedState();
}

void TMainForm::FileExit() { close(); }
void TMainForm::kptal1Click() { close(); }

void TMainForm::Kaydetvek1Click() {
  // Clears the modified flag, so the close() that follows asks no question.
  FileSave();
  close();
}

void TMainForm::EditUndo() { Editor->undo(); }
void TMainForm::EditCut() { Editor->cut(); }
void TMainForm::EditCopy() { Editor->copy(); }
void TMainForm::EditPaste() { Editor->paste(); }

void TMainForm::ActionList2Update() {
  const bool Selected = Editor->textCursor().hasSelection();
  EditCutCmd->setEnabled(Selected);
  EditCopyCmd->setEnabled(Selected);
  EditUndoCmd->setEnabled(Editor->document()->isUndoAvailable());
  EditPasteCmd->setEnabled(Editor->canPaste());
}

void TMainForm::SelectFont() {
  const QTextCharFormat Current = Editor->currentCharFormat();
  const QFont Font = Current.font();
  zplat::TFontChoice Choice;
  Choice.Name = FontName->currentText().toStdString();
  // toInt() gives 0 for text that is no number, so the dialog may start with size 0; the size it
  // returns is clamped below.
  Choice.Size = FontSize->text().toInt();
  Choice.Bold = Font.bold();
  Choice.Italic = Font.italic();
  Choice.Underline = Font.underline();
  Choice.StrikeOut = Font.strikeOut();
  if (zplat::Dialogs().FontDialog(Choice)) {
    QTextCharFormat Format;
    // An empty name sets no family, and merging then leaves the families in the text as they are.
    if (!Choice.Name.empty()) Format.setFontFamilies({Q(Choice.Name)});
    Format.setFontPointSize(std::clamp(Choice.Size, MIN_POINTS, MAX_POINTS));
    Format.setFontWeight(Choice.Bold ? QFont::Bold : QFont::Normal);
    Format.setFontItalic(Choice.Italic);
    Format.setFontUnderline(Choice.Underline);
    Format.setFontStrikeOut(Choice.StrikeOut);
    MergeFormat(Format);
  }
  // Runs after a cancel too, which puts the caret's real font and size back into boxes that may
  // hold half-typed text.
  SelectionChange();
  Editor->setFocus();
}

void TMainForm::MergeFormat(const QTextCharFormat& Format) {
  // With a selection the selection changes; without one only the caret's format for new text.
  Editor->mergeCurrentCharFormat(Format);
}

void TMainForm::BoldButtonClick() {
  if (FUpdating) return;
  QTextCharFormat Format;
  Format.setFontWeight(BoldButton->isChecked() ? QFont::Bold : QFont::Normal);
  MergeFormat(Format);
}

void TMainForm::ItalicButtonClick() {
  if (FUpdating) return;
  QTextCharFormat Format;
  Format.setFontItalic(ItalicButton->isChecked());
  MergeFormat(Format);
}

void TMainForm::UnderlineButtonClick() {
  if (FUpdating) return;
  QTextCharFormat Format;
  Format.setFontUnderline(UnderlineButton->isChecked());
  MergeFormat(Format);
}

void TMainForm::FontNameChange() {
  if (FUpdating) return;
  QTextCharFormat Format;
  Format.setFontFamilies({FontName->currentText()});
  MergeFormat(Format);
}

void TMainForm::FontSizeChange() {
  if (FUpdating) return;
  // Throws before a format is built, so text that is no whole number leaves the letter as it was.
  // Otherwise 0 is applied as 1 and 2000 as 1638.
  const int Points = SizeOfText(FontSize->text().toStdString());
  QTextCharFormat Format;
  Format.setFontPointSize(std::clamp(Points, MIN_POINTS, MAX_POINTS));
  MergeFormat(Format);
}

void TMainForm::AlignButtonClick(QToolButton* Button) {
  if (FUpdating) return;
  Editor->setAlignment(Button == CenterAlign  ? Qt::AlignHCenter
                       : Button == RightAlign ? Qt::AlignRight
                                              : Qt::AlignLeft);
}

void TMainForm::BulletsButtonClick() {
  if (FUpdating) return;
  zplat::SetBullets(Editor->textCursor(), BulletsButton->isChecked());
}

void TMainForm::SelectionChange() {
  // Must come before the first change to a control, since setting FontSize or FontName below calls
  // their change handlers at once.
  TUpdating Updating(FUpdating);
  SetupRuler();
  const QTextCharFormat Format = Editor->currentCharFormat();
  const QFont Font = Format.font();
  BoldButton->setChecked(Font.bold());
  ItalicButton->setChecked(Font.italic());
  UnderlineButton->setChecked(Font.underline());
  BulletsButton->setChecked(Editor->textCursor().currentList() != nullptr);
  // A format that carries no size of its own reports 0; the document's default font then supplies
  // the size shown. The families below are handled the same way.
  const double Points = Format.fontPointSize() > 0 ? Format.fontPointSize()
                                                   : Editor->document()->defaultFont().pointSizeF();
  FontSize->setText(QString::number(int(std::lround(Points))));
  const QStringList Families = Format.fontFamilies().toStringList();
  FontName->setCurrentText(Families.isEmpty() ? Editor->document()->defaultFont().family()
                                              : Families.front());
  // The vertical bits are masked off. Whatever is neither centred nor right, justified text
  // included, shows as left.
  const Qt::Alignment Alignment = Editor->alignment() & Qt::AlignHorizontal_Mask;
  (Alignment & Qt::AlignHCenter ? CenterAlign
   : Alignment & Qt::AlignRight ? RightAlign
                                : LeftAlign)
      ->setChecked(true);
  UpdateCursorPos();
}

void TMainForm::UpdateCursorPos() {
  // The line and column of the selection's start, counted in lines as they are shown.
  QTextCursor Cursor = Editor->textCursor();
  const QTextBlock Block = Editor->document()->findBlock(Cursor.selectionStart());
  const int InBlock = Cursor.selectionStart() - Block.position();
  // The paragraph's number and the offset in it serve as a fallback while the paragraph has no
  // laid-out lines.
  int Line = Block.blockNumber(), Column = InBlock;
  if (QTextLayout* Layout = Block.layout();
      Layout && Layout->lineCount() > 0 && Block.firstLineNumber() >= 0) {
    const QTextLine Shown = Layout->lineForTextPosition(InBlock);
    if (Shown.isValid()) {
      Line = Block.firstLineNumber() + Shown.lineNumber();
      Column = InBlock - Shown.textStart();
    }
  }
  StatusBar->SetPanelText(
      0, QString::asprintf("Satır: %3d   Sütun: %3d", Line + 1, Column + 1).toStdString());
}

void TMainForm::ShowHint(const std::string& Hint) { StatusBar->SetSimpleText(Hint); }

void TMainForm::ShowModifiedState() {
  StatusBar->SetPanelText(1, Editor->document()->isModified() ? "Değişti" : "");
}

// Returning normally means the caller may replace or close the letter: it was unchanged, was
// saved, or the user answered no. Cancel throws EAbort, and so does FileSave when no title is
// given.
void TMainForm::AskSaveChanges() {
  if (!Editor->document()->isModified()) return;
  const zplat::TModalResult Answer =
      zplat::MessageDlg(FFileName + " - Kayıt edilsin mi?", zplat::TMsgDlgType::mtConfirmation,
                        zplat::TMsgDlgButtons::mbYesNoCancel);
  if (Answer == zplat::mrYes) FileSave();
  if (Answer == zplat::mrCancel) throw zplat::EAbort();
}

bool TMainForm::FormCloseQuery() {
  // AskSaveChanges reports a refusal only by throwing; RunGuarded's result turns that into the
  // answer closeEvent needs.
  return zplat::RunGuarded([this] { AskSaveChanges(); });
}

void TMainForm::HandleDroppedFiles(const std::vector<std::string>& Paths) {
  if (Paths.empty()) return;
  // The path whole: a longer one cut short would name another file.
  const std::string Path = Paths.front();
  // Must precede loading, which replaces the text. Only the first dropped file is opened; the
  // others are ignored.
  AskSaveChanges();
  LoadDocument(Path);
}

void TMainForm::LoadDocument(const std::string& Path) {
  zplat::TMemoryStream File;
  // The file is read completely before the document is touched. File must outlive the call below,
  // which gets only a view of its bytes.
  File.LoadFromFile(Path);
  zplat::LoadRichOrPlainText(
      *Editor->document(),
      std::string_view(reinterpret_cast<const char*>(File.Memory()), File.Bytes().size()));
  ShowDocumentName(Path);
  Editor->setFocus();
  // Loading changes the document, so the flag is cleared afterwards; a freshly opened letter
  // counts as unmodified.
  Editor->document()->setModified(false);
  ShowModifiedState();
}

void TMainForm::ShowDocumentName(const std::string& Path) {
  FFileName = Path;
  // Both separators count, so "C:\a\b.rtf" and "/a/b.rtf" each show "b.rtf" in the title.
  // FFileName keeps the full path.
  const size_t Slash = Path.find_last_of("/\\");
  const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  setWindowTitle(Q(Name) + QStringLiteral(" - ") + QCoreApplication::applicationName());
}

void TMainForm::ApplyEditorMargins() { Editor->ApplyMargins(); }

void TMainForm::FillFontNames() {
  FontName->clear();
  for (const std::string& Family : zplat::ScreenFontFamilies()) FontName->addItem(Q(Family));
}

// Qt stores the left margin of the whole paragraph and the first line's offset from it, while the
// ruler counts the other lines from the first. A margin of 54 points with a text indent of -18
// therefore reads as First 54 - 18 = 36 and Left 18. Only the caret's paragraph is read.
TParagraphIndents TMainForm::ParagraphIndents() const {
  const QTextBlockFormat Format = Editor->textCursor().blockFormat();
  const auto Points = [](double Pixels) {
    return int(std::lround(Pixels * zplat::INDENT_POINTS / zplat::INDENT_PIXELS));
  };
  return {Points(Format.leftMargin() + Format.textIndent()), Points(-Format.textIndent()),
          Points(Format.rightMargin())};
}

void TMainForm::SetParagraphIndents(const TParagraphIndents& Indents) {
  const auto Pixels = [](int Points) {
    return double(Points) * zplat::INDENT_PIXELS / zplat::INDENT_POINTS;
  };
  QTextBlockFormat Format;
  Format.setLeftMargin(Pixels(Indents.First + Indents.Left));
  Format.setTextIndent(Pixels(-Indents.Left));
  Format.setRightMargin(Pixels(Indents.Right));
  // Merging leaves alignment and other block properties alone. It reaches every paragraph in the
  // selection, and since all three indents are written, each of them also takes on the caret
  // paragraph's two indents that were not dragged.
  Editor->textCursor().mergeBlockFormat(Format);
}

void TMainForm::SetupRuler() {
  const TParagraphIndents Indents = ParagraphIndents();
  // Only x changes; the height set by the ruler's constructor keeps the first-line marker above
  // the line and the other two below it.
  const auto Place = [](QWidget* Marker, int Left) { Marker->move(Left, Marker->y()); };
  Place(Ruler->FirstInd, FirstIndentMarkerLeft(Indents));
  Place(Ruler->LeftInd, LeftIndentMarkerLeft(Indents));
  Place(Ruler->RightInd, RightIndentMarkerLeft(Indents, Ruler->width()));
}

void TMainForm::RulerItemMouseDown(TRulerMarker* Marker, int X) {
  FDragOfs = Marker->width() / 2;
  // X counts from the marker's own left edge, so adding Marker->x() gives the pointer's place on
  // the ruler. A marker at 50 pressed at 8 moves to 50 + 8 - 5 = 53, with its middle under the
  // pointer.
  Marker->move(X + Marker->x() - FDragOfs, Marker->y());
  FDragging = true;
}

void TMainForm::RulerItemMouseMove(TRulerMarker* Marker, int X) {
  if (FDragging) Marker->move(X + Marker->x() - FDragOfs, Marker->y());
}

void TMainForm::FirstIndMouseUp() {
  FDragging = false;
  TParagraphIndents Indents = ParagraphIndents();
  Indents.First = FirstIndentOfMarker(Ruler->FirstInd->x(), FDragOfs);
  SetParagraphIndents(Indents);
  // Left is relative to First, so it is worked out again from the left marker, which has not
  // moved; the other lines thus keep their place. With First 0 and Left 36 that marker stands at
  // 50. Dragging First to 18 makes Left 36 - 18 = 18, and the sum stays 36. Placing the markers
  // anew before this call would lose that position.
  LeftIndMouseUp();
}

void TMainForm::LeftIndMouseUp() {
  FDragging = false;
  TParagraphIndents Indents = ParagraphIndents();
  Indents.Left = LeftIndentOfMarker(Ruler->LeftInd->x(), FDragOfs, Indents.First);
  SetParagraphIndents(Indents);
  // Places the markers again from the stored indents, so a dropped marker settles where its
  // whole-point value belongs.
  SelectionChange();
}

void TMainForm::RightIndMouseUp() {
  FDragging = false;
  TParagraphIndents Indents = ParagraphIndents();
  // Measured from the ruler's right end, so it needs the same width SetupRuler used to place the
  // marker.
  Indents.Right = RightIndentOfMarker(Ruler->RightInd->x(), FDragOfs, Ruler->width());
  SetParagraphIndents(Indents);
  SelectionChange();
}

bool TMainForm::event(QEvent* Event) {
  if (Event->type() == QEvent::StatusTip) {
    const std::string Tip = static_cast<QStatusTipEvent*>(Event)->tip().toStdString();
    zplat::RunGuarded([&] { ShowHint(Tip); });
    // Handled here, so the tip goes to this window's status bar and no further.
    return true;
  }
  return QDialog::event(Event);
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  // An ignored event keeps the window open with the letter untouched; FileExit, kptal1Click and
  // Kaydetvek1Click reach this point through close().
  if (!FormCloseQuery()) {
    Event->ignore();
    return;
  }
  Event->accept();
  // Ends the exec() in ShowModal. The result is Rejected for every way of closing, so it does not
  // tell whether the letter was saved.
  done(QDialog::Rejected);
}

void TMainForm::keyPressEvent(QKeyEvent* Event) {
  // Escape belongs to the text, not to closing the window.
  if (Event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(Event);
}

void TMainForm::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  ApplyEditorMargins();
  // The right marker is placed from the ruler's width, and new line breaks can change the line and
  // column shown, so both are refreshed.
  zplat::RunGuarded([this] { SelectionChange(); });
}

}  // namespace korvadin
