// The platform's own texts under Turkish and English locales: the catalogue, messages with
// values in them, the time format taken from the locale, and the dialogs, the export window
// and the preview read from their widgets.
#include "platform/ui/language/ui_texts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "engine/storage/values/canonical_text.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_format.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_format.h"
#include "platform/ui/dialogs/qt_dialogs.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/export/export_dialog.h"
#include "platform/ui/language/user_locale.h"
#include "platform/ui/preview/report_preview.h"
#include "platform/win/code_page.h"
#include "tests/platform/db/memory_dataset.h"
#include "tests/platform/ui/report/register_report_fixture.h"
#include "tests/platform/ui/support/ui_test_support.h"

namespace zplat {
namespace {

using uitest::TLocaleOverride;
using uitest::WhenDialogShows;

// The English message is itself the input: UiMessage has to recognise its form, lift the values
// out and set them into the Turkish sentence, where their place may differ. In the write errors
// the path moves to the front.
TEST(UiTexts, MessagesKeepTheirValuesInEitherLanguage) {
  struct TCase {
    std::string Message, Turkish;
  };
  // Parts are handled separately: "TGELEN: " stays in front while the rest is translated, and
  // "open" stays while the reason in brackets after it changes. The path "/ev/Permission denied"
  // contains the words of a system reason and must still come through untouched.
  const std::vector<TCase> Cases = {
      {"'31.02.2026' is not a valid date", "'31.02.2026' geçerli bir tarih değil"},
      {"'7:61' is not a valid time", "'7:61' geçerli bir saat değil"},
      {"'31.02.2026 10:00' is not a valid date and time",
       "'31.02.2026 10:00' geçerli bir tarih ve saat değil"},
      // A value that holds the form's own words is taken whole.
      {"'x' is not a valid date' is not a valid date",
       "'x' is not a valid date' geçerli bir tarih değil"},
      {"'12a' is not a valid integer value", "'12a' geçerli bir tam sayı değil"},
      {"70000 is not a valid value for field 'SAYI'. The allowed range is -32768 to 32767",
       "70000, 'SAYI' alanı için geçerli bir değer değil. İzin verilen aralık: -32768 - 32767"},
      // The system's reason is Turkish inside the message too.
      {"Unable to write to /yok/a.csv: open (No such file or directory)",
       "/yok/a.csv dosyasına yazılamadı: open (Böyle bir dosya ya da klasör yok)"},
      {"Unable to write to /ev/BS.txt: cannot create a temporary file (Permission denied)",
       "/ev/BS.txt dosyasına yazılamadı: geçici dosya oluşturulamadı (Erişim reddedildi)"},
      {"Cannot read /ev/Permission denied: Is a directory",
       "/ev/Permission denied okunamadı: Bir klasör"},
      {"TGELEN: Cannot modify a read-only dataset",
       "TGELEN: Salt okunur bir veri kümesi değiştirilemez"},
      {"Unable to write to /yok/a.xlsx", "/yok/a.xlsx dosyasına yazılamadı"},
      // What the dataset framework refuses while a clerk works in a grid or the record view.
      {"Field 'Geldiği Yer' must have a value", "'Geldiği Yer' alanına bir değer girilmelidir"},
      {"TGELEN: Record not found", "TGELEN: Kayıt bulunamadı"},
      {"Record not found", "Kayıt bulunamadı"},
      {"TGELEN: Cannot perform this operation on an empty dataset",
       "TGELEN: Boş bir veri kümesinde bu işlem yapılamaz"},
      // Messages of no known form, the program's own among them, are left as they are.
      {"Tablo açılamadı", "Tablo açılamadı"},
      {"is not a valid date", "is not a valid date"},
      {"", ""},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(UiMessage(Case.Message), Case.Message);
    // Lives until the end of the loop body, so the next row starts again under the process's own
    // locale, where the message must come back unchanged.
    TLocaleOverride Turkish("tr_TR");
    EXPECT_EQ(UiMessage(Case.Message), Case.Turkish);
  }
  EXPECT_STREQ(UiText("Warning"), "Warning");
  // A text that is already Turkish comes back as it is under both locales.
  EXPECT_STREQ(UiText("Kayıt Gezgini"), "Kayıt Gezgini");
  TLocaleOverride Turkish("tr_TR");
  EXPECT_STREQ(UiText("Warning"), "Uyarı");
  EXPECT_STREQ(UiText("Kayıt Gezgini"), "Kayıt Gezgini");
}

TEST(UiTexts, TheTimeFormatFollowsTheLocale) {
  // Qt writes minutes as "m" where the platform's formats use "n", and any AM/PM mark becomes
  // "AMPM". The time zone mark "t" is dropped together with the space next to it, at the start or
  // at the end, and quoted text keeps its quotes.
  const std::vector<std::pair<QString, std::string>> Patterns = {
      {"HH:mm:ss t", "hh:nn:ss"},
      {"h:mm:ss AP t", "h:nn:ss AMPM"},
      {"h:mm ap", "h:nn AMPM"},
      {"HH:mm", "hh:nn"},
      {"H.mm 'Uhr'", "h.nn 'Uhr'"},
      {"t HH:mm", "hh:nn"},
      {"hh:mm:ss.zzz A", "hh:nn:ss.zzz AMPM"}};
  for (const auto& [Qt, Platform] : Patterns)
    EXPECT_EQ(PlatformTimeFormat(Qt), Platform) << Qt.toStdString();

  // A quarter past one in the afternoon, as the process's long time format writes it.
  const TDateTime Time = EncodeDate(2026, 9, 17) + (13 * 60 + 15) / 1440.0;
  // Asks for FormatSettings() on every call, so the same lambda shows the format of whichever
  // locale is in force. The result is converted to UTF-8 to compare with the literals here.
  const auto LongTime = [&] {
    const TFormatSettings& Settings = FormatSettings();
    return AnsiToUtf8(FormatDateTime(Settings.LongTimeFormat, Time, Settings));
  };
  EXPECT_EQ(LongTime(), "1:15:00 PM");
  {
    TLocaleOverride Turkish("tr_TR");
    EXPECT_EQ(LongTime(), "13:15:00");
    EXPECT_EQ(AnsiToUtf8(FormatSettings().TimeAMString), "ÖÖ");
    EXPECT_EQ(AnsiToUtf8(FormatSettings().TimePMString), "ÖS");
  }
  // The end of the block must have put the earlier format back.
  EXPECT_EQ(LongTime(), "1:15:00 PM");
}

// Numbers are written and read with the locale's decimal separator; the engine's canonical
// texts (SQL, stored defaults) keep ".".
TEST(UiTexts, NumberTextsFollowTheLocalesDecimalSeparator) {
  // Shown serves both ways: it is the text expected for 12.5 and the text that must be read back
  // as 12.5.
  struct TCase {
    const char* Locale;
    const char* Shown;
    char Thousands;
  };
  for (const TCase& Case :
       {TCase{"tr_TR", "12,5", '.'}, TCase{"en_US", "12.5", ','}, TCase{"de_DE", "12,5", '.'}}) {
    SCOPED_TRACE(Case.Locale);
    TLocaleOverride Locale(Case.Locale);
    EXPECT_EQ(FloatToStr(12.5), Case.Shown);
    double Read = 0;
    EXPECT_TRUE(TryStrToFloat(Case.Shown, Read));
    EXPECT_EQ(Read, 12.5);
    EXPECT_EQ(FormatSettings().ThousandSeparator, Case.Thousands);
    // Checked inside the override on purpose: under tr_TR the same number is shown as "12,5" but
    // must stay "12.5" here, since a comma would separate two values in SQL.
    EXPECT_EQ(zeltim::FloatToCanonicalText(12.5), "12.5");
  }
  // The last override ended with the loop, so the process's own separator must be back.
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
}

// Every button of Window that shows a caption shows it whole.
void ExpectCaptionsFit(QWidget& Window) {
  for (QAbstractButton* Button : Window.findChildren<QAbstractButton*>()) {
    // Window has to be shown before the call: children of a hidden window are not visible, so
    // every button would be skipped and nothing checked.
    if (!Button->isVisible() || Button->text().isEmpty()) continue;
    // An icon-only tool button may have a text but does not draw it, so its width says nothing
    // about the caption.
    if (auto* Tool = qobject_cast<QToolButton*>(Button);
        Tool != nullptr && Tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
      continue;
    QString Caption = Button->text();
    // '&' marks the shortcut letter and is not drawn as a character, so measuring it would make
    // the caption look too wide.
    Caption.remove(QLatin1Char('&'));
    EXPECT_LE(Button->fontMetrics().horizontalAdvance(Caption), Button->width())
        << Caption.toStdString();
  }
}

// Joins a list into one string, so that a single comparison catches a missing, extra or misplaced
// text.
std::string Texts(const QStringList& List) { return List.join(QLatin1Char('|')).toStdString(); }

TEST(UiTexts, MessageDialogsSpeakTheLocalesLanguage) {
  struct TCase {
    const char* Locale;
    const char* Captions;
    const char* Buttons;
    const char* Error;
  };
  const TCase Cases[] = {
      {"en_US", "Warning|Error|Information|Confirm", "Yes|No", "'31.02.2026' is not a valid date"},
      {"tr_TR", "Uyarı|Hata|Bilgi|Onay", "Evet|Hayır", "'31.02.2026' geçerli bir tarih değil"}};
  TQtDialogs Dialogs;
  // Declared after Dialogs, so it is destroyed first and the override does not outlast the object
  // it refers to.
  TDialogServiceOverride Use(Dialogs);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Locale);
    TLocaleOverride Locale(Case.Locale);
    QStringList Captions, Buttons;
    for (TMsgDlgType Type : {TMsgDlgType::mtWarning, TMsgDlgType::mtError,
                             TMsgDlgType::mtInformation, TMsgDlgType::mtConfirmation}) {
      // Has to be set up before MessageDlg is called, because this callback is what closes the
      // dialog. It reads Type by reference, which holds as long as it runs within the same turn of
      // the loop.
      WhenDialogShows([&](QWidget* Dialog) {
        auto* Box = static_cast<QMessageBox*>(Dialog);
        Captions << Box->windowTitle();
        // Only the confirmation has Yes and No, so their captions are collected once for each
        // locale.
        if (Type == TMsgDlgType::mtConfirmation) {
          for (QMessageBox::StandardButton Standard : {QMessageBox::Yes, QMessageBox::No})
            Buttons << Box->button(Standard)->text().remove(QLatin1Char('&'));
          ExpectCaptionsFit(*Box);
          uitest::SaveScreenshot(*Box, std::string("ui_confirm_") + Case.Locale);
        }
        // The button must be one of those passed to MessageDlg below, as button() returns null for
        // a button the box does not have.
        Box->button(Type == TMsgDlgType::mtConfirmation ? QMessageBox::No : QMessageBox::Ok)
            ->click();
      });
      MessageDlg(
          "Kayıt silinsin mi?", Type,
          Type == TMsgDlgType::mtConfirmation ? TMsgDlgButtons::mbYesNo : TMsgDlgButtons::mbOK);
    }
    EXPECT_EQ(Texts(Captions), Case.Captions);
    EXPECT_EQ(Texts(Buttons), Case.Buttons);

    // The error box shows a conversion error of the dataset framework in the same language.
    std::string Shown;
    WhenDialogShows([&](QWidget* Dialog) {
      auto* Box = static_cast<QMessageBox*>(Dialog);
      Shown = Box->text().toStdString();
      uitest::SaveScreenshot(*Box, std::string("ui_error_box_") + Case.Locale);
      Box->button(QMessageBox::Ok)->click();
    });
    // The message goes in as English under both locales, so any Turkish in the box comes from the
    // call itself.
    ShowErrorBox("'31.02.2026' is not a valid date");
    EXPECT_EQ(Shown, Case.Error);
  }
}

TEST(UiTexts, TheExportWindowSpeaksTheLocalesLanguage) {
  struct TCase {
    const char* Locale;
    const char* Texts;  // title, labels, buttons, the first and last format
  };
  const TCase Cases[] = {
      {"en_US", "Export|Format:|File name:|Export|Cancel|Excel workbook (XLSX)|Clipboard"},
      {"tr_TR", "Dışa Aktar|Biçim:|Dosya adı:|Dışa Aktar|İptal|Excel çalışma kitabı (XLSX)|Pano"}};
  // One field and no added records are enough, as the test reads the window's texts and exports
  // nothing.
  testing::TMemoryDataSet Data({{"AD", ftString, 20, false}});
  Data.Open();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Locale);
    // Set before the window is built, and both are made anew for each case, so no text is carried
    // over from the other language.
    TLocaleOverride Locale(Case.Locale);
    TExportDialog Owner;
    Owner.SetDataSet(&Data);
    TExportWindow Window(Owner, nullptr);
    Window.show();
    uitest::ProcessEvents();
    // The order in which Shown is filled must follow TCase::Texts: title, labels, the two buttons,
    // then the first and last format.
    QStringList Shown{Window.windowTitle()};
    for (QLabel* Label : Window.findChildren<QLabel*>()) Shown << Label->text();
    // The buttons are looked up by object name, which stays the same while the caption changes
    // with the language.
    for (const char* Name : {"Export", "Cancel"})
      Shown << Window.findChild<QPushButton*>(Name)->text();
    auto* Formats = Window.findChild<QListWidget*>("Formats");
    Shown << Formats->item(0)->text() << Formats->item(Formats->count() - 1)->text();
    EXPECT_EQ(Texts(Shown), Case.Texts);
    ExpectCaptionsFit(Window);
    uitest::SaveScreenshot(Window, std::string("ui_export_") + Case.Locale);

    // An empty name is refused in the same language.
    TScriptedDialogs Scripted;
    // Put in place only for the refusal, so that the message is recorded instead of opening a box
    // that waits for a click.
    TDialogServiceOverride Use(Scripted);
    Window.findChild<QLineEdit*>("FileName")->clear();
    Window.findChild<QPushButton*>("Export")->click();
    ASSERT_EQ(Scripted.Requests().size(), 1u);
    // The expected text comes from UiText under the same locale, so this checks that the refusal
    // is translated, not how it is worded.
    EXPECT_EQ(Scripted.Requests()[0].Text, UiText("Please enter a file name."));
  }
}

TEST(UiTexts, ThePreviewSpeaksTheLocalesLanguage) {
  struct TCase {
    const char* Locale;
    const char* Window;  // caption, close button, its hint, the page panel
    const char* Save;    // the save dialog's title and its first three file types
  };
  const TCase Cases[] = {
      {"en_US", "Report Preview : GELEN EVRAK RAPORU|Close|Close Preview|Page 1 of 1",
       "Save report|Report file (*.QRP)|PDF Document (*.pdf)|Excel Workbook (*.xlsx)"},
      {"tr_TR", "Rapor Önizleme : GELEN EVRAK RAPORU|Kapat|Önizlemeyi Kapat|Sayfa 1 / 1",
       "Raporu Kaydet|Rapor dosyası (*.QRP)|PDF belgesi (*.pdf)|Excel çalışma kitabı (*.xlsx)"}};
  // Shared by both cases, while the report is designed anew in each. It must fit on a single page,
  // as the page panel is expected to read "Page 1 of 1".
  std::unique_ptr<testing::TMemoryDataSet> Register = reporttest::MakeRegister(3);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Locale);
    TLocaleOverride Locale(Case.Locale);
    TReport Report;
    reporttest::DesignRegisterReport(Report, *Register);
    TReportPreview Preview(Report);
    Preview.show();
    Preview.StartGeneration();
    // The report is generated while events are processed, so they are pumped until it is done. The
    // limit of 1000 turns keeps a generation that never ends from hanging the test.
    for (int I = 0; I < 1000 && Preview.Generating(); ++I) QApplication::processEvents();
    uitest::ProcessEvents();
    // Close is found as the last action of the tool bar; an action added after it would be read in
    // its place.
    QAction* Close = Preview.findChild<QToolBar*>()->actions().back();
    QString Caption = Close->text();
    QStringList Shown{Preview.windowTitle(), Caption.remove(QLatin1Char('&')), Close->toolTip()};
    QLabel* Pages = nullptr;
    // The page panel is recognised by its text: " 1" occurs in both "Page 1 of 1" and "Sayfa 1 /
    // 1". If several labels match, the last one is used.
    for (QLabel* Label : Preview.findChildren<QLabel*>())
      if (Label->text().contains(QLatin1String(" 1"))) Pages = Label;
    ASSERT_NE(Pages, nullptr);
    Shown << Pages->text();
    EXPECT_EQ(Texts(Shown), Case.Window);
    // The panel is a label, which ExpectCaptionsFit does not look at, so its width is checked
    // here.
    EXPECT_LE(Pages->fontMetrics().horizontalAdvance(Pages->text()), Pages->contentsRect().width());
    ExpectCaptionsFit(Preview);
    uitest::SaveScreenshot(Preview, std::string("ui_preview_") + Case.Locale);

    // The save dialog as the user sees it: each file type's pattern written once.
    TQtDialogs Dialogs;
    TDialogServiceOverride Use(Dialogs);
    QStringList Save;
    WhenDialogShows([&](QWidget* Dialog) {
      Save << Dialog->windowTitle();
      // This is the object name of the type list inside Qt's own file dialog; a native dialog has
      // no such child. Without it Save holds only the title, and the comparison below fails
      // instead of a null pointer being used.
      auto* Types = Dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      for (int I = 0; Types != nullptr && I < 3; ++I) Save << Types->itemText(I);
      uitest::SaveScreenshot(*Dialog, std::string("ui_save_report_") + Case.Locale);
      // Cancels the dialog, so SaveClick gets no file name to write to.
      static_cast<QDialog*>(Dialog)->reject();
    });
    Preview.SaveClick();
    EXPECT_EQ(Texts(Save), Case.Save);
    Preview.close();
  }
}

}  // namespace
}  // namespace zplat
