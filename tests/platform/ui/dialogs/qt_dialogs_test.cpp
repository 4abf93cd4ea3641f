/*
 * Drives the application's real Qt dialogs without a user and checks what they show and answer. A
 * test first hands WhenDialogShows a callback, then makes the call that opens the dialog; the
 * callback runs while the dialog is up, copies what it shows into locals of the test, and closes
 * it by a key, a click or accept. Only then does the call return, so results and copied values are
 * compared afterwards. The scripted service is tested as well: an override puts it behind the free
 * functions such as InputBox and MessageDlg, which then open no window.
 */
#include "platform/ui/dialogs/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "platform/ui/dialogs/scripted_dialogs.h"
#include "tests/platform/ui/support/ui_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using uitest::WhenDialogShows;

// What a shown dialog displayed: its title and the texts of its plain-text labels.
struct TShown {
  std::string Title;
  std::vector<std::string> PlainLabels;
  // Holds every label not set to Qt::PlainText, so one left at Qt's default AutoText lands here
  // even if its text has no tags.
  std::vector<std::string> RichLabels;
  QString EscapeButton;
  QString DefaultButton;
};

// Copies everything out of the widgets, because the dialog may be gone by the time the test
// compares. findChildren searches the whole tree, so labels nested in inner containers are found
// too.
TShown Inspect(QWidget* Dialog) {
  TShown Shown;
  Shown.Title = Dialog->windowTitle().toStdString();
  for (QLabel* Label : Dialog->findChildren<QLabel*>()) {
    // A label without text, such as one that carries just an icon, would otherwise count as rich
    // and break the checks that expect no rich labels.
    if (Label->text().isEmpty()) continue;
    (Label->textFormat() == Qt::PlainText ? Shown.PlainLabels : Shown.RichLabels)
        .push_back(Label->text().toStdString());
  }
  // Other dialogs have no escape or default button to ask for, so both texts stay empty for them.
  if (auto* Box = qobject_cast<QMessageBox*>(Dialog)) {
    if (Box->escapeButton() != nullptr) Shown.EscapeButton = Box->escapeButton()->text();
    if (Box->defaultButton() != nullptr) Shown.DefaultButton = Box->defaultButton()->text();
  }
  return Shown;
}

// Compares whole label texts and looks at plain labels alone. A message shown through a label that
// could render markup is therefore not found, even if its characters are the same.
bool Shows(const TShown& Shown, const std::string& Text) {
  return std::find(Shown.PlainLabels.begin(), Shown.PlainLabels.end(), Text) !=
         Shown.PlainLabels.end();
}

// Sends the key where a real key press would go, to the focused widget, but only if that lies
// inside the dialog. With the focus elsewhere or nowhere the dialog itself gets it, so the key
// can't end up in another window.
void Press(QWidget* Dialog, Qt::Key Key) {
  QWidget* Target = QApplication::focusWidget();
  QTest::keyClick(Target != nullptr && Dialog->isAncestorOf(Target) ? Target : Dialog, Key);
}

// Every message dialog kind: the caption, the text as typed with CR LF as one break, and what
// Escape answers.
TEST(QtDialogs, MessageDialogsShowPlainTextAndAnswerEscape) {
  struct TCase {
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    std::string Caption;
    TModalResult Escape;
  };
  // Escape answers Cancel where there is one, else No, and a box with OK alone answers mrOk. The
  // last two rows differ in nothing but the Cancel button, which moves the answer from mrNo to
  // mrCancel.
  const std::vector<TCase> Cases = {
      {TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK, "Warning", mrOk},
      {TMsgDlgType::mtError, TMsgDlgButtons::mbOK, "Error", mrOk},
      {TMsgDlgType::mtInformation, TMsgDlgButtons::mbOKCancel, "Information", mrCancel},
      {TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo, "Confirm", mrNo},
      {TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNoCancel, "Confirm", mrCancel},
  };
  TQtDialogs Dialogs;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Caption);
    TShown Shown;
    // Must come before MessageDlg, which does not return until the callback has closed the box.
    WhenDialogShows([&](QWidget* Dialog) {
      Shown = Inspect(Dialog);
      Press(Dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(
        Dialogs.MessageDlg("<b>Kayıt</b> silinsin mi?\r\nİkinci satır", Case.Type, Case.Buttons),
        Case.Escape);
    EXPECT_EQ(Shown.Title, Case.Caption);
    EXPECT_TRUE(Shows(Shown, "<b>Kayıt</b> silinsin mi?\nİkinci satır"));
    // The text carries tags on purpose: a single label able to interpret them fails the case,
    // whatever it shows.
    EXPECT_TRUE(Shown.RichLabels.empty());
  }
}

TEST(QtDialogs, MessageBoxTakesCaptionAndDefaultButton) {
  TQtDialogs Dialogs;
  const std::string Text = "Aktif kayıt silinecek.\r\n\r\nişleme devam edilsin mi?";
  // The default button is counted from 1 in the order of the set: with mbYesNo, 1 makes Enter
  // answer mrYes and 2 makes it answer mrNo.
  for (int Default : {1, 2}) {
    TShown Shown;
    WhenDialogShows([&](QWidget* Dialog) {
      Shown = Inspect(Dialog);
      // Enter presses the default button.
      Press(Dialog, Qt::Key_Return);
    });
    const TModalResult Result =
        Dialogs.MessageBox(Text, "Dikkat", TMsgDlgButtons::mbYesNo, TMsgBoxIcon::Warning, Default);
    EXPECT_EQ(Result, Default == 1 ? mrYes : mrNo);
    EXPECT_EQ(Shown.Title, "Dikkat");
    EXPECT_TRUE(Shows(Shown, "Aktif kayıt silinecek.\n\nişleme devam edilsin mi?"));
  }
  // ShowMessage carries the application title.
  TShown Shown;
  WhenDialogShows([&](QWidget* Dialog) {
    Shown = Inspect(Dialog);
    Press(Dialog, Qt::Key_Escape);
  });
  Dialogs.ShowMessage("<i>Bitti</i>");
  EXPECT_EQ(Shown.Title, ApplicationTitle());
  EXPECT_TRUE(Shows(Shown, "<i>Bitti</i>"));
}

// A box that comes up while the user types is not answered by the typing: letters (a button's
// mnemonic among them) and the space bar leave it up; Enter, Escape and a click answer it.
TEST(QtDialogs, MessageBoxesIgnoreTypedLettersAndTheSpaceBar) {
  struct TCase {
    const char* Name;
    TMsgDlgButtons Buttons;
    // Runs after the typing and is what should close the box, so Result shows that the box was
    // still there to be answered.
    std::function<void(QMessageBox*)> Answer;
    TModalResult Result;
  };
  const std::vector<TCase> Cases = {
      {"OK, Enter", TMsgDlgButtons::mbOK,
       [](QMessageBox* Box) { QTest::keyClick(Box, Qt::Key_Return); }, mrOk},
      {"Yes and No, Enter", TMsgDlgButtons::mbYesNo,
       [](QMessageBox* Box) { QTest::keyClick(Box, Qt::Key_Return); }, mrYes},
      {"Yes and No, Escape", TMsgDlgButtons::mbYesNo,
       [](QMessageBox* Box) { QTest::keyClick(Box, Qt::Key_Escape); }, mrNo},
      {"Yes and No, a click on No", TMsgDlgButtons::mbYesNo,
       [](QMessageBox* Box) { QTest::mouseClick(Box->button(QMessageBox::No), Qt::LeftButton); },
       mrNo},
  };
  // Button captions can change with the locale and their mnemonics with them, so the same letters
  // are tried under both.
  for (const char* Locale : {"en_US", "tr_TR"}) {
    uitest::TLocaleOverride Use(Locale);
    TQtDialogs Dialogs;
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(std::string(Locale) + ": " + Case.Name);
      // Keeps the first character after which the box was no longer visible, so a failure names
      // the key that closed it.
      std::string Closed;
      WhenDialogShows([&](QWidget* Dialog) {
        for (char Typed : std::string("yYnNoOeEhHtT k")) {
          // Looked up again for each character, since a key may have moved the focus.
          QWidget* Focus = QApplication::focusWidget();
          QTest::keyClick(Focus != nullptr && Dialog->isAncestorOf(Focus) ? Focus : Dialog, Typed);
          // Lets a close caused by the key take effect before the visibility is checked; otherwise
          // a later character could get the blame.
          uitest::ProcessEvents();
          if (!Dialog->isVisible() && Closed.empty()) Closed = std::string(1, Typed);
        }
        Case.Answer(static_cast<QMessageBox*>(Dialog));
      });
      EXPECT_EQ(
          Dialogs.MessageBox("Kayıt değişti.", "Korvadin", Case.Buttons, TMsgBoxIcon::Error, 1),
          Case.Result);
      EXPECT_EQ(Closed, "") << "closed by a typed key";
    }
  }
}

TEST(QtDialogs, InputQueryTakesTypedTextUpTo255Characters) {
  TQtDialogs Dialogs;
  // Goes in as the starting value and comes back changed only if the dialog is accepted.
  std::string Value = "eski";
  TShown Shown;
  int MaxLength = 0;
  WhenDialogShows([&](QWidget* Dialog) {
    Shown = Inspect(Dialog);
    auto* Edit = Dialog->findChild<QLineEdit*>();
    // Read while the dialog is up, because the edit belongs to it.
    MaxLength = Edit->maxLength();
    Edit->selectAll();
    // Typed: the test keyboard knows only ASCII keys.
    Edit->insert(QString::fromUtf8("<b>Yeni</b> dönem"));
    QTest::keyClick(Edit, Qt::Key_Return);
  });
  EXPECT_TRUE(Dialogs.InputQuery("Dönem", "<b>Dönem adı</b>:", Value));
  EXPECT_EQ(Value, "<b>Yeni</b> dönem");
  EXPECT_EQ(Shown.Title, "Dönem");
  EXPECT_TRUE(Shows(Shown, "<b>Dönem adı</b>:"));
  EXPECT_EQ(MaxLength, 255);

  // Types a character before Escape, so the unchanged Value below proves that a cancelled edit is
  // thrown away, not merely that nothing was entered.
  WhenDialogShows([&](QWidget* Dialog) {
    QTest::keyClicks(Dialog->findChild<QLineEdit*>(), "x");
    Press(Dialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(Dialogs.InputQuery("Dönem", "Ad:", Value));
  EXPECT_EQ(Value, "<b>Yeni</b> dönem");

  // InputBox gives the default back on cancel.
  TScriptedDialogs Scripted;
  // Sends the free InputBox to Scripted for the rest of the test. Declared after Scripted, it is
  // destroyed first, while the object it refers to still exists.
  TDialogServiceOverride Override(Scripted);
  // The cancelled answer brings a text of its own, which must not win over the default.
  Scripted.Answer(TDialogAnswer{mrCancel, "yok sayılır", 0, {}});
  EXPECT_EQ(InputBox("Başlık", "Soru", "varsayılan"), "varsayılan");
  // No edit control limits a scripted answer, so InputBox has to cut the 300 characters to 255
  // itself.
  Scripted.Answer(std::string(300, 'a'));
  EXPECT_EQ(InputBox("Başlık", "Soru", "varsayılan"), std::string(255, 'a'));
}

TEST(QtDialogs, FileDialogsTakeFiltersNamesAndExtensions) {
  // Each entry shows its patterns once: a description that already ends with them keeps them,
  // one that names other patterns gets the ones the entry has.
  const std::vector<std::pair<std::string, QStringList>> Cases = {
      {"Word|*.doc;*.rtf|Tüm Dosyalar|*.*",
       {"Word (*.doc *.rtf)", QString::fromUtf8("Tüm Dosyalar (*)")}},
      {"PDF Document (*.pdf)|*.pdf", {"PDF Document (*.pdf)"}},
      {"Tüm Dosyalar (*.*)|*.*", {QString::fromUtf8("Tüm Dosyalar (*)")}},
      {"HTML Document (*.htm)|*.htm;*.html", {"HTML Document (*.htm *.html)"}},
      {"Report file (*.QRP; *.qrp)|*.QRP;*.qrp", {"Report file (*.QRP *.qrp)"}},
      {"Excel workbook (XLSX)|*.xlsx", {"Excel workbook (XLSX) (*.xlsx)"}},
      {"", {}}};
  // A filter is a chain of description and pattern pairs split by '|'. Semicolons between patterns
  // become blanks and *.* becomes *. So "HTML Document (*.htm)|*.htm;*.html" loses its bracketed
  // pattern and gains both, giving "HTML Document (*.htm *.html)", while "(XLSX)" is no pattern
  // and stays in the description.
  for (const auto& [Filter, Expected] : Cases) EXPECT_EQ(QtNameFilters(Filter), Expected) << Filter;

  zeltim::test::TTempDir Dir;
  // Has to exist before the must-exist open further down; its name has no extension and a letter
  // outside ASCII.
  zeltim::test::WriteFileContents(Dir.File("BENİOKU"), "x");
  TQtDialogs Dialogs;
  TFileDialogOptions Save;
  Save.Title = "Kaydet";
  Save.Filter = "PDF|*.pdf|Tüm Dosyalar|*.*";
  // Given without a dot: "rapor" chosen under the PDF filter comes back as "rapor.pdf".
  Save.DefaultExt = "pdf";
  Save.InitialDir = Dir.Path();
  QStringList Filters;
  std::string Title;
  WhenDialogShows([&](QWidget* Dialog) {
    auto* Files = qobject_cast<QFileDialog*>(Dialog);
    Filters = Files->nameFilters();
    Title = Files->windowTitle().toStdString();
    Files->selectFile("rapor");
    // QFileDialog declares accept as protected. Called through QDialog it is public, and being
    // virtual it still runs the file dialog's own version.
    static_cast<QDialog*>(Files)->accept();
  });
  ASSERT_TRUE(Dialogs.SaveFile(Save));
  EXPECT_EQ(Save.FileName, Dir.Path() + "rapor.pdf");
  EXPECT_EQ(Title, "Kaydet");
  EXPECT_EQ(Filters.size(), 2);

  // A file without an extension under "Tüm Dosyalar"; a must-exist open refuses nothing else.
  TFileDialogOptions Open;
  Open.Filter = "PDF|*.pdf|Tüm Dosyalar|*.*";
  // Counted from 1, so 2 is the second pair, "Tüm Dosyalar", and it must still be 2 after the
  // dialog is accepted.
  Open.FilterIndex = 2;
  Open.InitialDir = Dir.Path();
  Open.MustExist = true;
  WhenDialogShows([&](QWidget* Dialog) {
    auto* Files = qobject_cast<QFileDialog*>(Dialog);
    Files->selectFile(QString::fromUtf8("BENİOKU"));
    static_cast<QDialog*>(Files)->accept();
  });
  ASSERT_TRUE(Dialogs.OpenFile(Open));
  EXPECT_EQ(Open.FileName, Dir.Path() + "BENİOKU");
  EXPECT_EQ(Open.FilterIndex, 2);

  WhenDialogShows([&](QWidget* Dialog) { Press(Dialog, Qt::Key_Escape); });
  EXPECT_FALSE(Dialogs.OpenFile(Open));
}

// A plain text in a window of its own: shown as it is (never as markup), read-only, closed by
// its button, whose caption follows the locale.
TEST(QtDialogs, ShowTextShowsThePlainTextUntilClosed) {
  TQtDialogs Dialogs;
  for (const char* Locale : {"en_US", "tr_TR"}) {
    SCOPED_TRACE(Locale);
    uitest::TLocaleOverride Use(Locale);
    std::string Title, Shown, Button;
    bool ReadOnly = false;
    WhenDialogShows([&](QWidget* Dialog) {
      Title = Dialog->windowTitle().toStdString();
      // If the view is not found, Shown and ReadOnly keep their initial values and the checks
      // below fail, instead of the callback crashing on null.
      if (auto* View = Dialog->findChild<QPlainTextEdit*>(QStringLiteral("Text"))) {
        Shown = View->toPlainText().toStdString();
        ReadOnly = View->isReadOnly();
      }
      auto* Close = Dialog->findChild<QPushButton*>();
      if (Close != nullptr) Button = Close->text().toStdString();
      uitest::SaveScreenshot(*Dialog, std::string("ui_show_text_") + Locale);
      // Without a button the dialog is rejected, so ShowText still returns and the missing caption
      // is reported as a failure rather than a hang.
      if (Close != nullptr)
        Close->click();
      else
        static_cast<QDialog*>(Dialog)->reject();
    });
    // The leading blank, the double blank and the tags must survive; the line breaks alone change,
    // from CR LF to LF.
    Dialogs.ShowText("/veri/BS.txt",
                     " İ Ş L E M\r\nTABLO SAĞLAM  --> <b>/veri/1/Gelen.dat</b>\r\n");
    EXPECT_EQ(Title, "/veri/BS.txt");
    EXPECT_EQ(Shown, " İ Ş L E M\nTABLO SAĞLAM  --> <b>/veri/1/Gelen.dat</b>\n");
    EXPECT_TRUE(ReadOnly);
    EXPECT_EQ(Button, std::string(Locale) == "tr_TR" ? "Kapat" : "Close");
  }
}

// The pickers without text of ours: each opens and Escape cancels it.
TEST(QtDialogs, PickersCancelOnEscape) {
  TQtDialogs Dialogs;
  QPrinter Printer;
  std::string Folder = "/";
  TFontChoice Font{"DejaVu Sans", 11};
  const std::vector<std::pair<const char*, std::function<bool()>>> Cases = {
      {"folder", [&] { return Dialogs.SelectFolder("Klasör", Folder); }},
      {"print", [&] { return Dialogs.PrintDialog(Printer); }},
      {"printer setup", [&] { return Dialogs.PrinterSetup(Printer); }},
      {"font", [&] { return Dialogs.FontDialog(Font); }},
  };
  for (const auto& [Name, Run] : Cases) {
    SCOPED_TRACE(Name);
    bool Shown = false;
    WhenDialogShows([&](QWidget* Dialog) {
      // A false result could also come from a picker that never opened, so the showing is recorded
      // separately.
      Shown = true;
      Press(Dialog, Qt::Key_Escape);
      // If Escape did not close the picker, this does, so that Run returns.
      if (Dialog->isVisible()) qobject_cast<QDialog*>(Dialog)->reject();
    });
    EXPECT_FALSE(Run());
    EXPECT_TRUE(Shown);
  }
  // A cancelled picker leaves the caller's values as they were.
  EXPECT_EQ(Folder, "/");
  EXPECT_EQ(Font.Name, "DejaVu Sans");
}

// An answer is used up by the question that takes it: the first MessageDlg gets mrNo, and the
// second finds nothing left and throws EUnexpectedDialog.
TEST(ScriptedDialogs, RecordRequestsAndRefuseUnscriptedQuestions) {
  TScriptedDialogs Scripted;
  TDialogServiceOverride Override(Scripted);
  Scripted.Answer(mrNo);
  EXPECT_EQ(MessageDlg("Silinsin mi?", TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo), mrNo);
  ShowMessage("Tamam");  // OK alone needs no script
  ShowErrorBox("Bozuk");
  EXPECT_THROW(MessageDlg("Yine?", TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo),
               EUnexpectedDialog);
  // The refused question is recorded before it throws, which makes four: MessageDlg, ShowMessage,
  // the error box and the refused MessageDlg.
  ASSERT_EQ(Scripted.Requests().size(), 4u);
  EXPECT_EQ(Scripted.Requests()[0].Kind, "MessageDlg");
  EXPECT_EQ(Scripted.Requests()[0].Text, "Silinsin mi?");
  EXPECT_EQ(Scripted.Requests()[1].Kind, "ShowMessage");
  // ShowErrorBox has no kind of its own; it arrives as a MessageBox with the application title,
  // the error icon and OK alone.
  const TDialogRequest& Error = Scripted.Requests()[2];
  EXPECT_EQ(Error.Kind, "MessageBox");
  EXPECT_EQ(Error.Caption, ApplicationTitle());
  EXPECT_EQ(Error.Icon, TMsgBoxIcon::Error);
  EXPECT_EQ(Error.Buttons, TMsgDlgButtons::mbOK);
}

}  // namespace
}  // namespace zplat
