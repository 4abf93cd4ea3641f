// The program's preview offscreen: caption, status texts and the e-mail button, and the mail
// hand-over through "Mail.ini" read back by Python's configparser, with the start of the mail
// program recorded instead of made.
#include "app/reports/standard_preview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <filesystem>

#include "app/settings/program_values.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/shell/shell.h"
#include "tests/app/reports/reports_test_support.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"
#include "tests/support/screenshot_dir.h"

namespace korvadin {
namespace {

namespace fs = std::filesystem;
using namespace reportstest;
using zeltim::test::ReadFileContents;
using zeltim::test::WriteFileContents;

// An incoming register book over three records, and its previews.
struct TBook {
  // Root must end in "/", because the folder and file names are appended to it directly: "/tmp/a/"
  // gives the period folder "/tmp/a/1/".
  explicit TBook(const std::string& Root) {
    program_folder = Root;
    FillRegister(Root + "1/", "Gelen", 3);
    Register.SetDatabaseName(Root + "1/");
    Register.SetTableName("Gelen");
    Register.Open();
  }
  // Returns a preview whose report is complete: generation advances while events are processed, so
  // the loop keeps the event queue running until Generating() turns false. The caller owns the
  // window.
  std::unique_ptr<TQRStandardPreview> Preview() {
    auto Window = TQRStandardPreview::CreatePreview(nullptr, Book.Report, Book.PreviewSettings);
    Window->show();
    Window->StartGeneration();
    while (Window->Generating()) QApplication::processEvents();
    return Window;
  }
  // Gives the dialogs asked for since the last call as "Kind: Text" and forgets them, so a second
  // call reports just what came after the first.
  std::vector<std::string> Shown() {
    std::vector<std::string> Texts;
    for (const zplat::TDialogRequest& Request : Dialogs.Requests())
      Texts.push_back(Request.Kind + ": " + Request.Text);
    Dialogs.Clear();
    return Texts;
  }
  // The order of the members matters: Book takes the address of Register, and Use refers to
  // Dialogs. Being destroyed in reverse, each user goes before the thing it points to.
  zeltim::TZELTIMTable Register;
  TRegisterReport Book{TRegisterKind::rkIncoming, &Register};
  zplat::TScriptedDialogs Dialogs;
  zplat::TDialogServiceOverride Use{Dialogs};
};

// The sections of an INI file as configparser reads them: "[section] key=value" per line.
std::string ConfigParserView(const std::string& File) {
  // Interpolation is off so that a percent sign in a value is plain text, and optionxform is
  // replaced because configparser would otherwise turn the keys into small letters.
  std::string Output;
  EXPECT_TRUE(
      zeltim::test::RunPython("import configparser\n"
                              "c = configparser.ConfigParser(interpolation=None)\n"
                              "c.optionxform = str\n"
                              "c.read('" +
                                  File +
                                  "', encoding='utf-8')\n"
                                  "for s in c.sections():\n"
                                  "    for k, v in c[s].items(): print('[%s] %s=%s' % (s, k, v))\n",
                              Output))
      << Output;
  return Output;
}

TEST(StandardPreview, ShowsTheReportWithTheMailButtonOnlyWhenMailIniIsThere) {
  test::InProgramProcess([](const std::string& Root) {
    TBook Book(Root);
    auto Preview = Book.Preview();
    EXPECT_EQ(Preview->windowTitle().toStdString(), "Report Preview : GELEN EVRAK RAPORU");
    EXPECT_FALSE(Preview->SendReport->isVisible());
    std::vector<std::string> Panels;
    // The panels are looked up by their text, which leaves their order in the status bar open.
    for (QLabel* Panel : Preview->findChild<QStatusBar*>()->findChildren<QLabel*>())
      Panels.push_back(Panel->text().toStdString());
    EXPECT_EQ(Panels.size(), 3u);
    EXPECT_NE(std::find(Panels.begin(), Panels.end(), "Page 1 of 1"), Panels.end());
    EXPECT_NE(std::find(Panels.begin(), Panels.end(), "GELEN EVRAK RAPORU"), Panels.end());
    Preview->close();

    // The [ayar] section alone is enough for the button to appear; no [tmp_auto] section is
    // needed.
    WriteFileContents(Root + "Mail.ini", "[ayar]\nsmtp=posta\n");
    // The new preview is built before the assignment destroys the old one, which was closed above.
    Preview = Book.Preview();
    EXPECT_TRUE(Preview->SendReport->isVisible());
    EXPECT_EQ(Preview->SendReport->text().toStdString(), "E-Posta Gönder");
    // The folder has to exist first, since saving a pixmap does not create it.
    QDir().mkpath(QString::fromStdString(zeltim::test::ScreenshotDir()));
    Preview->resize(1000, 800);
    QApplication::processEvents();
    Preview->grab().save(QString::fromStdString(zeltim::test::ScreenshotDir()) + "/report_preview.png");
    Preview->close();
  });
}

TEST(StandardPreview, HandsTheReportToTheMailProgramOnce) {
  // ConfigParserView runs Python, so without it there is nothing to compare the file with.
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "no python3";
  test::InProgramProcess([](const std::string& Root) {
    TBook Book(Root);
    const std::string Ini = Root + "Mail.ini";
    // [tmp_auto] holds two of the five hand-over keys and a foreign key, between two other
    // sections. This shows that missing keys are added empty at the section's end while "extra"
    // and the neighbours stay as they were.
    WriteFileContents(Ini,
                      "[ayar]\nsmtp=posta\n[tmp_auto]\nsubject=Aylık döküm\nto=kalem@example.org\n"
                      "extra=kalır\n[son]\nx=1\n");
    // One recorder covers both sends below, so both starts gather in the same list.
    zplat::TShellRecorder Shell;
    auto First = Book.Preview();
    // The values are taken at creation and emptied in the file at once.
    EXPECT_EQ(First->tmp_subject, "Aylık döküm");
    EXPECT_EQ(First->tmp_to, "kalem@example.org");
    EXPECT_EQ(ConfigParserView(Ini),
              "[ayar] smtp=posta\n[tmp_auto] subject=\n[tmp_auto] to=\n[tmp_auto] extra=kalır\n"
              "[tmp_auto] file1=\n[tmp_auto] file2=\n[tmp_auto] message=\n[son] x=1\n");
    // Made while First is still open, but after First emptied the file, so it has no subject of
    // its own.
    auto Second = Book.Preview();
    EXPECT_EQ(Second->tmp_subject, "");

    // The first send carries the other program's subject, the next one "Rapor"; an older
    // file of the target's name is replaced.
    WriteFileContents(Root + "Rapor.PDF", "eski");
    // The part of the file that is the same after both sends: the emptied [tmp_auto], then [auto]
    // at the end with the target in file1. The keys to, subject and message follow and differ per
    // send.
    const std::string Before =
        "[ayar] smtp=posta\n[tmp_auto] subject=\n[tmp_auto] to=\n[tmp_auto] extra=kalır\n"
        "[tmp_auto] file1=\n[tmp_auto] file2=\n[tmp_auto] message=\n[son] x=1\n[auto] file1=" +
        Root + "Rapor.PDF\n[auto] file2=\n";
    First->SendReport->trigger();
    EXPECT_EQ(ConfigParserView(Ini), Before +
                                         "[auto] to=kalem@example.org\n[auto] subject=Aylık "
                                         "döküm\n[auto] message=\n");
    // The second send writes over the same [auto] section. Its empty "to" must replace the first
    // address, otherwise this report would go to the first one's receiver.
    Second->SendReport->trigger();
    EXPECT_EQ(ConfigParserView(Ini),
              Before + "[auto] to=\n[auto] subject=Rapor\n[auto] message=\n");
    EXPECT_EQ(Book.Shown(), std::vector<std::string>{});
    // The PDF signature at the start shows that the old text "eski" is gone.
    EXPECT_EQ(ReadFileContents(Root + "Rapor.PDF").substr(0, 5), "%PDF-");
    EXPECT_NE(PdfText(Root + "Rapor.PDF").find("GELEN EVRAK KAYIT DEFTERİ"), std::string::npos);
    const zplat::TShellRequest Start{"start", MailProgramPath(), {}, Root};
    EXPECT_EQ(Shell.Requests, (std::vector<zplat::TShellRequest>{Start, Start}));
  });
}

TEST(StandardPreview, AFailedSendHandsNothingOver) {
  test::InProgramProcess([](const std::string& Root) {
    TBook Book(Root);
    const std::string Ini = Root + "Mail.ini";
    struct TCase {
      const char* Name;
      std::string File1;
      std::string Shown;
    };
    // A folder by the target's name cannot be deleted; a missing folder cannot be written.
    fs::create_directories(Root + "klasör.pdf/iç");
    // File1 goes into [tmp_auto] and becomes the export's target. Shown is the start of the
    // expected message; the second case gives just the kind of dialog, as the rest of its text is
    // left open.
    const TCase Cases[] = {
        {"undeletable target", Root + "klasör.pdf",
         "ShowMessage: Geçici dosya diskten silinemedi: " + Root + "klasör.pdf"},
        {"export fails", Root + "yok/Rapor.pdf", "MessageBox: "},
    };
    // Each round writes Mail.ini anew and has its own recorder, so nothing carries over from the
    // case before.
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(Case.Name);
      WriteFileContents(Ini, "[tmp_auto]\nfile1=" + Case.File1 + "\n");
      zplat::TShellRecorder Shell;
      auto Preview = Book.Preview();
      Preview->SendReport->trigger();
      const std::vector<std::string> Shown = Book.Shown();
      // Stops here when the count is wrong, because the next line reads Shown[0].
      ASSERT_EQ(Shown.size(), 1u);
      EXPECT_EQ(Shown[0].substr(0, Case.Shown.size()), Case.Shown);
      // "[tmp_auto]" does not contain "[auto]" with its opening bracket, so this finds the
      // hand-over section alone.
      EXPECT_EQ(ReadFileContents(Ini).find("[auto]"), std::string::npos);
      EXPECT_TRUE(Shell.Requests.empty());
    }
    // A failed export must not create the missing folder, and a failed deletion must leave the
    // folder's contents in place.
    EXPECT_FALSE(fs::exists(Root + "yok"));
    EXPECT_TRUE(fs::exists(Root + "klasör.pdf/iç"));
  });
}

TEST(StandardPreview, AMissingMailProgramIsReportedAfterTheHandOver) {
  test::InProgramProcess([](const std::string& Root) {
    TBook Book(Root);
    // An empty file is enough to offer the button, and a send without any section falls back to
    // the subject "Rapor".
    WriteFileContents(Root + "Mail.ini", "");
    auto Preview = Book.Preview();
    Preview->SendReport->trigger();
    EXPECT_EQ(Book.Shown(), std::vector<std::string>{"MessageDlg: E-posta programı bulunamadı: " +
                                                     MailProgramPath()});
    // The hand-over is already in the file although the program could not be started.
    EXPECT_NE(ReadFileContents(Root + "Mail.ini").find("subject=Rapor"), std::string::npos);
  });
}

}  // namespace
}  // namespace korvadin
