// The letter editor on the offscreen platform: its menus, toolbar and status bar, the save
// under a title to "tmp.rtf" and the questions on closing, the toolbar following the
// selection, the ruler's markers and drags, dropped files, pasting, printing to PDF.
#include "app/letter_editor/letter_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/program_values.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/rtf/rich_text_document.h"
#include "platform/ui/rtf/rtf_reader.h"
#include "platform/ui/toolbar/status_bar.h"
#include "tests/support/file_contents.h"
#include "tests/support/screenshot_dir.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

namespace fs = std::filesystem;
using zeltim::test::ReadFileContents;
using zeltim::test::TTempDir;
using zeltim::test::WriteFileContents;

// Runs the editor window against a temporary folder and scripted dialogs, and checks its text,
// widgets, files and questions. The fixture builds a new form for each test on one shared
// QApplication and points program_folder at the test's own folder, so a saved letter lands there.
// A test queues its dialog answers first, then triggers a command, then reads the requests that
// were made. Formatting is checked by turning the editor's document, or a saved file, into the RTF
// model and comparing runs and paragraphs.
const char* const NO_TITLE = "\r\nDosya başlığı belirtilmemiş...";

// Members are destroyed in reverse order, so the form goes before the dialog override, and the
// override before the scripted dialogs it refers to. Keep that order when adding members.
class LetterEditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must come before the QApplication is made, because Qt picks its platform plugin in that
    // constructor.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Made only if the process has none yet. Application then stays null when another owner
    // exists, and the reset in TearDownTestSuite leaves that instance alone.
    if (!QApplication::instance()) Application = std::make_unique<QApplication>(Argc, Argv);
  }
  static void TearDownTestSuite() { Application.reset(); }

  void SetUp() override {
    program_folder = Dir.Path();
    // Letter() simply appends "tmp.rtf", so without the "/" the letter would land beside the
    // folder under a joined name.
    if (program_folder.back() != '/') program_folder += '/';
    Form = std::make_unique<TMainForm>();
    Form->show();
    zplat::RunGuarded([&] { Form->FormShow(); });
    // Lets the pending show and layout events run, so that widths and marker positions read by the
    // tests are the final ones.
    QApplication::processEvents();
  }
  void TearDown() override {
    // Whatever the test typed, the form goes with nothing left to save.
    Form->Editor->document()->setModified(false);
    Form.reset();
    // A global that outlives the fixture; emptied only after the form that may use it is gone.
    program_folder.clear();
  }

  // What the dialogs showed since the last call, one text each.
  std::vector<std::string> Shown() {
    std::vector<std::string> Texts;
    for (const zplat::TDialogRequest& Request : Dialogs.Requests()) Texts.push_back(Request.Text);
    // Kind and caption are lost with this, so a test that checks them reads Requests() before
    // calling Shown().
    Dialogs.Clear();
    return Texts;
  }
  std::string Letter() const { return program_folder + "tmp.rtf"; }
  std::string Caption(const std::string& Name) const {
    return Name + " - " + QCoreApplication::applicationName().toStdString();
  }
  // Inserts at the caret in the current character format, without key events. It marks the
  // document modified and can be undone like typing.
  void Type(const QString& Text) { Form->Editor->insertPlainText(Text); }
  std::string Panel(int Index) const { return Form->StatusBar->PanelText(Index); }

  // QApplication keeps a reference to the argument count and uses the argument array for its whole
  // life, so these must be static and not locals of SetUpTestSuite.
  static inline int Argc = 1;
  static inline char Name[] = "korvadin";
  static inline char* Argv[] = {Name, nullptr};
  static inline std::unique_ptr<QApplication> Application;

  TTempDir Dir;
  zplat::TScriptedDialogs Dialogs;
  // Takes the place of the real dialog service for as long as the fixture lives, so no test waits
  // for a user.
  zplat::TDialogServiceOverride Use{Dialogs};
  std::unique_ptr<TMainForm> Form;
};

TEST_F(LetterEditorTest, MenusToolbarAndStatusBarAsMade) {
  EXPECT_EQ(Form->windowTitle().toStdString(), Caption("Adsız"));
  std::vector<std::string> Menus;
  for (QAction* Top : Form->MainMenu->actions()) {
    // Each top entry becomes one string: its text, then "|" before every item, "-" for a
    // separator, and the shortcut after a space, as in "Yeni Ctrl+N". An entry without a menu,
    // such as "Kaydet ve Çık", stays its bare text.
    std::string Entry = Top->text().toStdString();
    if (Top->menu())
      for (QAction* Item : Top->menu()->actions())
        Entry +=
            "|" + (Item->isSeparator() ? std::string("-") : Item->text().toStdString()) +
            (Item->shortcut().isEmpty() ? "" : " " + Item->shortcut().toString().toStdString());
    Menus.push_back(Entry);
  }
  EXPECT_EQ(Menus, (std::vector<std::string>{
                       "Dosya|Yeni Ctrl+N|-|Yazdır Ctrl+P|-|Çıkış Alt+X",
                       "&Düzen|Gerial Ctrl+Z|-|Kes Ctrl+X|Kopyala Ctrl+C|Yapıştır Ctrl+V|-|"
                       "Yazı Tipi...",
                       "Kaydet ve Çık", "Çıkış"}));
  // Widgets are compared by pointer, so both their order and their identity are checked;
  // separators are left out.
  std::vector<QWidget*> Tools;
  for (QAction* Tool : Form->ToolBar->actions())
    if (!Tool->isSeparator()) Tools.push_back(Form->ToolBar->widgetForAction(Tool));
  const std::vector<QWidget*> Expected = {Form->ToolBar->widgetForAction(Form->FileNewCmd),
                                          Form->ToolBar->widgetForAction(Form->FilePrintCmd),
                                          Form->ToolBar->widgetForAction(Form->EditCutCmd),
                                          Form->ToolBar->widgetForAction(Form->EditCopyCmd),
                                          Form->ToolBar->widgetForAction(Form->EditPasteCmd),
                                          Form->ToolBar->widgetForAction(Form->EditUndoCmd),
                                          Form->FontName,
                                          Form->FontSize,
                                          Form->FontSizeUp,
                                          Form->FontSizeDown,
                                          Form->BoldButton,
                                          Form->ItalicButton,
                                          Form->UnderlineButton,
                                          Form->LeftAlign,
                                          Form->CenterAlign,
                                          Form->RightAlign,
                                          Form->BulletsButton};
  // Must hold before the loop, which indexes Tools by the size of Expected.
  ASSERT_EQ(Tools.size(), Expected.size());
  for (size_t I = 0; I < Expected.size(); ++I) EXPECT_EQ(Tools[I], Expected[I]) << I;
  EXPECT_EQ(Form->FontName->maxVisibleItems(), 10);
  EXPECT_GT(Form->FontName->count(), 0);
  EXPECT_EQ(Form->StatusBar->PanelCount(), 3);
  // 120 pixels, or as wide as the caret's text needs in the bar's letters.
  EXPECT_GE(Form->StatusBar->Panel(0)->width(), 120);
  EXPECT_EQ(Form->StatusBar->Panel(1)->width(), 60);
  // Line and column count from 1 and are padded to three places, so the panel's text keeps its
  // length up to 999.
  EXPECT_EQ(Panel(0), "Satır:   1   Sütun:   1");
  // A hint takes the whole bar; an empty one gives the panels back.
  Form->ShowHint("Yeni belge");
  EXPECT_TRUE(Form->StatusBar->SimplePanel());
  Form->ShowHint("");
  EXPECT_FALSE(Form->StatusBar->SimplePanel());
}

// The caret's panel writes in the letters of the panel beside it and shows its whole text,
// the widest line and column included.
TEST_F(LetterEditorTest, TheCaretPanelShowsItsTextWholeAtTheBarsSize) {
  QLabel* Caret = Form->StatusBar->Panel(0);
  QLabel* Beside = Form->StatusBar->Panel(1);
  EXPECT_EQ(Caret->font(), Beside->font());
  // Events run first because a changed text resizes the panel only when the layout is worked out
  // again. The text fits when its advance in the panel's own font is no wider than the contents
  // area.
  const auto Whole = [&] {
    QApplication::processEvents();
    return Caret->fontMetrics().horizontalAdvance(Caret->text()) <= Caret->contentsRect().width();
  };
  EXPECT_TRUE(Whole()) << Panel(0);
  // Written straight into the panel, which gives the widest three-digit case without a document of
  // 999 lines.
  Form->StatusBar->SetPanelText(0, "Satır: 999   Sütun: 999");
  EXPECT_TRUE(Whole()) << Caret->width();
  EXPECT_GE(Caret->width(), 120);
  Type("abc");
  // Typing overwrites the text set by hand. Three letters stand before the caret, so it is in
  // column 4.
  EXPECT_EQ(Panel(0), "Satır:   1   Sütun:   4");
  EXPECT_TRUE(Whole());
  const fs::path Shots = zeltim::test::ScreenshotDir();
  // Saving an image does not create missing folders, so this has to come first.
  fs::create_directories(Shots);
  EXPECT_TRUE(Form->grab().save(QString::fromStdString((Shots / "letter_status.png").string())));
}

// The modal showing as the attachments window runs it: a titled save writes the letter and
// closes; the next showing starts empty with no title and the name kept.
TEST_F(LetterEditorTest, SaveAndCloseWritesTheLetterUnderItsTitle) {
  // SetUp has already shown the form without modality; it is hidden so that ShowModal does the
  // showing itself.
  Form->hide();
  QTimer Poll;
  // ShowModal blocks in its own event loop, so the test can act only from inside that loop. The
  // timer keeps returning until the form is the active modal widget, then does the typing and the
  // saving.
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() != Form.get()) return;
    // Stopped before anything else, so a later tick cannot type and save a second time.
    Poll.stop();
    QTextCharFormat Bold;
    Bold.setFontWeight(QFont::Bold);
    Form->Editor->setCurrentCharFormat(Bold);
    // Braces and the backslash are RTF syntax. They come back intact below only if the writer
    // escapes them and the reader undoes it.
    Type(QStringLiteral("Sayın Müdür {1}\\"));
    EXPECT_EQ(Panel(1), "Değişti");
    // The spaces around the title are deliberate: FileTitle must keep them as entered, although a
    // title of nothing but blanks is refused.
    Dialogs.Answer(std::string("  Cevap "));
    Form->Kaydetvek1->trigger();
  });
  Poll.start(5);
  Form->ShowModal();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Form->FileTitle, "  Cevap ");
  // The title given at saving does not name the document; the caption still shows the untitled
  // name.
  EXPECT_EQ(Form->windowTitle().toStdString(), Caption("Adsız"));
  ASSERT_TRUE(fs::exists(Letter()));
  // Read back from disk and not from the editor, so the check covers what the file really holds.
  // One paragraph with one run means the bold text was not split.
  const zplat::TRtfDocument Saved = zplat::ReadRtf(ReadFileContents(Letter()));
  ASSERT_EQ(Saved.Paragraphs.size(), 1u);
  ASSERT_EQ(Saved.Paragraphs[0].Runs.size(), 1u);
  EXPECT_EQ(Saved.Paragraphs[0].Runs[0].Text, U"Sayın Müdür {1}\\");
  EXPECT_TRUE(Saved.Paragraphs[0].Runs[0].Bold);
  // A copy, since Clear() below empties the list it came from.
  const std::vector<zplat::TDialogRequest> Asked = Dialogs.Requests();
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Kind, "InputQuery");
  EXPECT_EQ(Asked[0].Caption, "Dosya Başlığı");
  EXPECT_EQ(Asked[0].Text, "Kayıt yapılacak dosya başlığını giriniz.");
  Dialogs.Clear();

  // A loaded file names the document; the next showing keeps the name, empties the rest.
  WriteFileContents(Dir.File("eski.txt"), "eski");
  Form->LoadDocument(Dir.File("eski.txt"));
  // The caption shows the file's name alone, while DocumentName() below holds the whole path.
  EXPECT_EQ(Form->windowTitle().toStdString(), Caption("eski.txt"));
  Form->show();
  Form->FormShow();
  EXPECT_EQ(Form->FileTitle, "");
  EXPECT_TRUE(Form->Editor->document()->isEmpty());
  EXPECT_FALSE(Form->Editor->document()->isModified());
  EXPECT_EQ(Form->DocumentName(), Dir.File("eski.txt"));
  EXPECT_EQ(Panel(1), "");
  // Unlike a new showing, FileNew also drops the document's name.
  Form->FileNew();
  EXPECT_EQ(Form->windowTitle().toStdString(), Caption("Adsız"));
}

// Saving and closing with every answer: what is asked, whether the window stays and whether
// a letter is written.
TEST_F(LetterEditorTest, SaveRefusalsAndTheQuestionOnClosing) {
  const std::string Question = "Adsız - Kayıt edilsin mi?";
  // Answers are used in the order the questions come up, and Shown lists every text in the same
  // order. "close, Yes, blank title" gives two answers but shows three texts, as the refusal at
  // the end has no answer queued for it.
  struct TCase {
    const char* What;
    bool SaveAndExit;  // else the close box
    std::vector<zplat::TDialogAnswer> Answers;
    std::vector<std::string> Shown;
    bool StaysOpen, Written;
  };
  const auto Title = [](const char* Text) {
    return zplat::TDialogAnswer{zplat::mrOk, Text, 0, {}};
  };
  const zplat::TDialogAnswer Cancelled{zplat::mrCancel, "", 0, {}};
  const std::vector<TCase> Cases = {
      {"blank title",
       true,
       {Title("   ")},
       {"Kayıt yapılacak dosya başlığını giriniz.", NO_TITLE},
       true,
       false},
      {"input cancelled",
       true,
       {Cancelled},
       {"Kayıt yapılacak dosya başlığını giriniz.", NO_TITLE},
       true,
       false},
      {"close, Cancel", false, {{zplat::mrCancel, "", 0, {}}}, {Question}, true, false},
      {"close, No", false, {{zplat::mrNo, "", 0, {}}}, {Question}, false, false},
      {"close, Yes, blank title",
       false,
       {{zplat::mrYes, "", 0, {}}, Title("\t ")},
       {Question, "Kayıt yapılacak dosya başlığını giriniz.", NO_TITLE},
       true,
       false},
      {"close, Yes, titled",
       false,
       {{zplat::mrYes, "", 0, {}}, Title("Cevap")},
       {Question, "Kayıt yapılacak dosya başlığını giriniz."},
       false,
       true},
  };
  for (const TCase& Case : Cases) {
    // Removes the letter a case before may have written, so that Written speaks for this case
    // alone.
    fs::remove(Letter());
    Form->show();
    // Some cases close the window and others leave it open. Showing it again and running FormShow
    // empties the text and the modified flag, so each case starts with just "Mektup".
    Form->FormShow();
    Type(QStringLiteral("Mektup"));
    for (const zplat::TDialogAnswer& Answer : Case.Answers) Dialogs.Answer(Answer);
    if (Case.SaveAndExit)
      Form->Kaydetvek1->trigger();
    else
      Form->close();
    EXPECT_EQ(Shown(), Case.Shown) << Case.What;
    EXPECT_EQ(Form->isVisible(), Case.StaysOpen) << Case.What;
    EXPECT_EQ(fs::exists(Letter()), Case.Written) << Case.What;
    // The text stays in the editor even after a close with No; it is emptied by the next showing
    // and not by closing.
    EXPECT_EQ(Form->Editor->toPlainText(), QStringLiteral("Mektup")) << Case.What;
    // Only a written letter clears the flag. After No the window is gone but the document still
    // counts as modified.
    EXPECT_EQ(Form->Editor->document()->isModified(), !Case.Written) << Case.What;
  }
}

// A save that fails while it writes leaves no partial "tmp.rtf" and keeps the window open
// with the letter unsaved.
TEST_F(LetterEditorTest, FailedSaveLeavesNoPartialLetter) {
  fs::create_directory(Letter());  // in the way of the rename, even for root
  Type(QStringLiteral("Mektup"));
  Dialogs.Answer(std::string("Cevap"));
  Form->Kaydetvek1->trigger();
  const std::vector<zplat::TDialogRequest> Asked = Dialogs.Requests();
  // The title question comes first and the error second. The size must hold before Asked[1] is
  // read.
  ASSERT_EQ(Asked.size(), 2u);
  EXPECT_EQ(Asked[1].Kind, "MessageBox");  // the error box
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->Editor->document()->isModified());
  EXPECT_TRUE(fs::is_directory(Letter()));
  EXPECT_TRUE(fs::is_empty(Letter()));
  // The blocking directory should be the only entry. A temporary file that the failed save had not
  // removed would be listed here by name.
  for (const auto& Entry : fs::directory_iterator(program_folder))
    EXPECT_EQ(Entry.path().filename(), "tmp.rtf") << "left behind: " << Entry.path();
}

TEST_F(LetterEditorTest, ToolbarCaretAndCommandsFollowTheSelection) {
  TMainForm& F = *Form;
  EXPECT_FALSE(F.EditCutCmd->isEnabled());
  EXPECT_FALSE(F.EditUndoCmd->isEnabled());
  Type(QStringLiteral("abc"));
  // Bold without a selection applies to what is typed next, not to the text there.
  F.BoldButton->click();
  Type(QStringLiteral("d\nef"));
  const zplat::TRtfDocument Model = zplat::RtfModelOfDocument(*F.Editor->document());
  ASSERT_EQ(Model.Paragraphs.size(), 2u);
  // The first paragraph is "abcd": "abc" forms the plain run and "d" the bold one.
  ASSERT_EQ(Model.Paragraphs[0].Runs.size(), 2u);
  EXPECT_FALSE(Model.Paragraphs[0].Runs[0].Bold);
  EXPECT_TRUE(Model.Paragraphs[0].Runs[1].Bold);
  EXPECT_EQ(Panel(0), "Satır:   2   Sütun:   3");
  EXPECT_TRUE(F.EditUndoCmd->isEnabled());
  // Undo needs only an edit, but cutting and copying need a selection, and there is none yet.
  EXPECT_FALSE(F.EditCopyCmd->isEnabled());

  // The toolbar shows the caret's attributes; a click on "a" finds it plain.
  QTextCursor Cursor = F.Editor->textCursor();
  // A caret takes its format from the character before it. Position 1 follows the plain "a";
  // position 4, used next, follows the bold "d".
  Cursor.setPosition(1);
  F.Editor->setTextCursor(Cursor);
  EXPECT_FALSE(F.BoldButton->isChecked());
  EXPECT_EQ(Panel(0), "Satır:   1   Sütun:   2");
  Cursor.setPosition(4);
  F.Editor->setTextCursor(Cursor);
  EXPECT_TRUE(F.BoldButton->isChecked());

  // A size that is no whole number is refused with the conversion error; sizes apply to the
  // selection.
  Cursor.setPosition(0);
  // Moving with the anchor kept selects positions 0 to 3, the plain "abc", and leaves "d" out.
  Cursor.setPosition(3, QTextCursor::KeepAnchor);
  F.Editor->setTextCursor(Cursor);
  EXPECT_TRUE(F.EditCutCmd->isEnabled());
  EXPECT_TRUE(F.EditCopyCmd->isEnabled());
  Dialogs.Clear();
  // The size is applied as soon as the text changes, with no Enter needed, so a bad value is
  // reported at once.
  F.FontSize->setText(QStringLiteral("12a"));
  EXPECT_EQ(Shown(), std::vector<std::string>{"'12a' is not a valid integer value"});
  F.FontSize->setText(QStringLiteral("20"));
  F.CenterAlign->click();
  F.BulletsButton->click();
  const zplat::TRtfDocument Sized = zplat::RtfModelOfDocument(*F.Editor->document());
  // The model counts half points, so size 20 gives 40. The bold "d" lay outside the selection and
  // keeps its own size.
  EXPECT_EQ(Sized.Paragraphs[0].Runs[0].HalfPoints, 40);
  EXPECT_NE(Sized.Paragraphs[0].Runs[1].HalfPoints, 40);
  // Alignment and bullets belong to the whole paragraph, so selecting a part of it is enough; the
  // second paragraph stays untouched.
  EXPECT_EQ(Sized.Paragraphs[0].Alignment, zplat::TRtfAlignment::Center);
  EXPECT_TRUE(Sized.Paragraphs[0].Bullet);
  EXPECT_FALSE(Sized.Paragraphs[1].Bullet);
  EXPECT_TRUE(Shown().empty());

  // The font dialog starts from the selection's attributes and gives them to the selection.
  F.Editor->selectAll();
  zplat::TDialogAnswer Font;
  // Size 14 with italic and strikeout on, bold and underline off. The bold "d" must lose its bold,
  // so the dialog's font replaces the old attributes and does not add to them.
  Font.Font = {"DejaVu Serif", 14, false, true, false, true};
  Dialogs.Answer(Font);
  F.EditFontCmd->trigger();
  ASSERT_EQ(Dialogs.Requests().size(), 1u);
  EXPECT_EQ(Dialogs.Requests()[0].Kind, "FontDialog");
  EXPECT_EQ(Dialogs.Requests()[0].Text, F.Editor->document()->defaultFont().family().toStdString());
  for (const zplat::TRtfParagraph& Paragraph :
       zplat::RtfModelOfDocument(*F.Editor->document()).Paragraphs)
    for (const zplat::TRtfRun& Run : Paragraph.Runs) {
      EXPECT_EQ(Run.FontName, "DejaVu Serif");
      // Every run gets 14 points, which is 28 half points, even the one set to 20 points above.
      EXPECT_EQ(Run.HalfPoints, 28);
      EXPECT_TRUE(Run.Italic && Run.StrikeOut && !Run.Bold && !Run.Underline);
    }
  EXPECT_EQ(F.FontSize->text(), QStringLiteral("14"));
}

// Markers stand where the indents put them and drops give indents, all in whole numbers
// truncated towards zero.
TEST_F(LetterEditorTest, RulerMarkersAndDrags) {
  TMainForm& F = *Form;
  Type(QStringLiteral("Paragraf"));
  // The right marker is measured from the ruler's end, so the expected places hold at any window
  // width.
  const int W = F.Ruler->width();
  struct TPlace {
    TParagraphIndents Indents;
    int First, Left, RightFromEnd;
  };
  // The places fit 4/3 pixel per indent unit. First is truncated and moved by 2: 10 gives 13 + 2 =
  // 15, and -7 gives -9 + 2 = -7, where rounding down would give -8. Left counts from First: (10 +
  // 5) * 4/3 + 2 = 22. The right distance is (Right + 6) * 4/3, truncated, plus 6: for -2 that is
  // 5 + 6 = 11.
  for (const TPlace& Case : std::vector<TPlace>{{{0, 0, 0}, 2, 2, 14},
                                                {{10, 5, 3}, 15, 22, 18},
                                                {{-7, 7, -2}, -7, 2, 11},
                                                {{1, 1, 1}, 3, 4, 15},
                                                {{72, 36, 18}, 98, 146, 38}}) {
    F.SetParagraphIndents(Case.Indents);
    // Called directly so that the markers are placed again from the paragraph's new indents.
    F.SelectionChange();
    EXPECT_EQ(F.ParagraphIndents(), Case.Indents);
    EXPECT_EQ(F.Ruler->FirstInd->x(), Case.First) << Case.Indents.First;
    EXPECT_EQ(F.Ruler->LeftInd->x(), Case.Left) << Case.Indents.Left;
    EXPECT_EQ(F.Ruler->RightInd->x(), W - Case.RightFromEnd) << Case.Indents.Right;
  }

  struct TDrag {
    TRulerMarker* Marker;
    TParagraphIndents From;
    int By;
    TParagraphIndents To;
  };
  // Sends the event straight to the marker with its position both in the marker's own coordinates
  // and on the screen. On release no button counts as held any more.
  const auto Mouse = [](QWidget* Marker, QEvent::Type Type, int X) {
    QMouseEvent Event(Type, QPointF(X, 4), Marker->mapToGlobal(QPointF(X, 4)), Qt::LeftButton,
                      Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Marker, &Event);
  };
  // Left is relative to First, so dragging the first marker by 30 makes First 23 and Left -23,
  // which keeps the left edge at 0. Dragging the left marker by -8 moves its edge from 15 to 9,
  // and 9 - 10 gives -1. The right marker moved 20 pixels inwards gives 20 * 3/4 = 15.
  for (const TDrag& Case : std::vector<TDrag>{{F.Ruler->FirstInd, {0, 0, 0}, 30, {23, -23, 0}},
                                              {F.Ruler->FirstInd, {10, 5, 3}, 0, {10, 5, 3}},
                                              {F.Ruler->LeftInd, {10, 5, 3}, -8, {10, -1, 3}},
                                              {F.Ruler->RightInd, {0, 0, 0}, -20, {0, 0, 15}}}) {
    F.SetParagraphIndents(Case.From);
    F.SelectionChange();
    // The marker is grabbed at its middle. A press and release there without any movement must
    // leave the indents as they were, which the case with By 0 checks.
    const int Half = Case.Marker->width() / 2;
    Mouse(Case.Marker, QEvent::MouseButtonPress, Half);
    EXPECT_TRUE(F.Dragging());
    Mouse(Case.Marker, QEvent::MouseMove, Half + Case.By);
    // Back at Half, not Half + By: the marker has followed the pointer, so the pointer is over its
    // middle again.
    Mouse(Case.Marker, QEvent::MouseButtonRelease, Half);
    EXPECT_FALSE(F.Dragging());
    EXPECT_EQ(F.ParagraphIndents(), Case.To) << Case.By;
  }
}

TEST_F(LetterEditorTest, DroppingTwoFilesLoadsTheFirst) {
  WriteFileContents(Dir.File("bir.rtf"), "{\\rtf1\\ansi\\ansicpg1254 {\\b Birinci} \\'fe\\par}");
  WriteFileContents(Dir.File("iki.txt"), "ikinci");
  // Makes the document modified, so the drop has to ask before it replaces the text.
  Type(QStringLiteral("değişti"));
  QMimeData Files;
  Files.setUrls({QUrl::fromLocalFile(QString::fromStdString(Dir.File("bir.rtf"))),
                 QUrl::fromLocalFile(QString::fromStdString(Dir.File("iki.txt")))});
  // No gives up the typed text but lets the load go on.
  Dialogs.Answer(zplat::mrNo);
  // A drop follows an accepted drag enter. Both events go to the viewport, because a scroll area
  // such as the editor receives its drops there.
  QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form->Editor->viewport(), &Enter);
  EXPECT_TRUE(Enter.isAccepted());
  QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form->Editor->viewport(), &Drop);
  EXPECT_TRUE(Drop.isAccepted());
  EXPECT_EQ(Shown(), std::vector<std::string>{"Adsız - Kayıt edilsin mi?"});
  // Byte fe is "ş" in code page 1254, which the file names in its header. The second file's text
  // must not appear, and the closing \par adds no empty line.
  EXPECT_EQ(Form->Editor->toPlainText(), QStringLiteral("Birinci ş"));
  EXPECT_EQ(Form->windowTitle().toStdString(), Caption("bir.rtf"));
  EXPECT_EQ(Form->DocumentName(), Dir.File("bir.rtf"));
  EXPECT_FALSE(Form->Editor->document()->isModified());
}

// Pasted formatted text keeps only what the letter's file keeps.
TEST_F(LetterEditorTest, PasteTakesOnlyWhatTheFileKeeps) {
  // The clipboard takes ownership of the data, so it is made with new and not deleted here.
  auto* Mime = new QMimeData;
  Mime->setHtml(QStringLiteral(
      "<p style='background:yellow'><b>Kalın</b> <span style='background-color:#00ff00;"
      "font-size:30pt'>yeşil</span> <a href='http://x'>bağ</a></p><table><tr><td>hücre</td>"
      "</tr></table>"));
  QApplication::clipboard()->setMimeData(Mime);
  Form->EditPaste();
  const QTextDocument& Document = *Form->Editor->document();
  // The words of the coloured span and of the link survive as plain neighbours; only their
  // background and link target are dropped.
  EXPECT_TRUE(Form->Editor->toPlainText().contains(QStringLiteral("Kalın yeşil bağ")));
  EXPECT_TRUE(Form->Editor->toPlainText().contains(QStringLiteral("hücre")));
  // Walks all blocks and their fragments, so the text from the table cell is checked as well as
  // the paragraph.
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next()) {
    EXPECT_FALSE(Block.blockFormat().hasProperty(QTextFormat::BackgroundBrush));
    for (auto It = Block.begin(); !It.atEnd(); ++It) {
      const QTextCharFormat Format = It.fragment().charFormat();
      EXPECT_FALSE(Format.hasProperty(QTextFormat::BackgroundBrush));
      EXPECT_FALSE(Format.isAnchor());
    }
  }
  // Writing the document as RTF and reading it back gives the same model, so saving would lose
  // nothing that the editor still shows as formatting.
  EXPECT_EQ(zplat::RtfModelOfDocument(Document), zplat::ReadRtf(zplat::DocumentToRtf(Document)));
}

// Printing to a PDF file the job takes the document's name; pdftotext finds the text. The
// editor with formatted text is kept as a screenshot.
TEST_F(LetterEditorTest, PrintsToPdfAndKeepsAScreenshot) {
  TMainForm& F = *Form;
  // One short document with centred, hanging, bulleted and right-aligned paragraphs, and bold,
  // italic, underlined and struck-out runs. The \' escapes are code page 1254 bytes, so the
  // Turkish letters searched for in the PDF also prove the decoding. \fs32 is in half points,
  // giving 16 points.
  zplat::LoadRichOrPlainText(
      *F.Editor->document(),
      "{\\rtf1\\ansi\\ansicpg1254{\\fonttbl{\\f0\\fcharset162 DejaVu Sans;}}\\pard\\qc\\f0\\fs32"
      "\\b Say\\'fdn M\\'fcd\\'fcrl\\'fck\\b0\\par\\pard\\fi-200\\li400 {\\i E\\'f0ik} {\\ul "
      "alt\\'fd "
      "\\'e7izili} {\\strike \\'fcst\\'fc}\\par\\pard{\\*\\pn\\pnlvlblt} Madde\\par\\pard\\qr"
      "\\cf1 Sa\\'f0da\\par}");
  F.Editor->moveCursor(QTextCursor::End);
  // Brings the toolbar, ruler and status bar in line with the last paragraph before the
  // screenshot.
  F.SelectionChange();
  const std::string Pdf = Dir.File("mektup.pdf");
  // The answer's text carries the path of the PDF file to print into.
  Dialogs.Answer(zplat::TDialogAnswer{zplat::mrOk, Pdf, 0, {}});
  F.FilePrintCmd->trigger();
  // Without a file there is nothing to extract, so the test stops before running the tool.
  ASSERT_TRUE(fs::exists(Pdf));
  std::string Text;
  // "-" sends the text to standard output, and the encoding is fixed to UTF-8 to match the
  // literals below. If the pipe does not open or the tool is missing, Text stays empty and the
  // searches below fail.
  if (FILE* Pipe = popen(("pdftotext -enc UTF-8 '" + Pdf + "' -").c_str(), "r")) {
    char Chunk[512];
    // fread gives 0 at the end of the output; appending by count keeps a short last chunk exact.
    for (size_t Got; (Got = fread(Chunk, 1, sizeof Chunk, Pipe)) > 0;) Text.append(Chunk, Got);
    pclose(Pipe);
  }
  for (const char* Expected : {"Sayın Müdürlük", "Eğik altı çizili üstü", "Madde", "Sağda"})
    EXPECT_NE(Text.find(Expected), std::string::npos) << Expected << "\n" << Text;

  const fs::path Shots = zeltim::test::ScreenshotDir();
  fs::create_directories(Shots);
  // Lets the last repaint and layout run, so the picture shows the final state.
  QApplication::processEvents();
  EXPECT_TRUE(F.grab().save(QString::fromStdString((Shots / "letter_editor.png").string())));
}

}  // namespace
}  // namespace korvadin
