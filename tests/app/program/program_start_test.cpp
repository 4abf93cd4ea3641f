// Start-up on the offscreen platform: the program itself started on a fresh home, a data root
// the engine's code page cannot hold refused, dates in the program's format and Qt's own
// buttons in the user's language whatever the locale says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dates/program_dates.h"
#include "app/dialogs/information_window.h"
#include "app/exit/exit_dialog.h"
#include "app/main_window/krv_window.h"
#include "app/program/application_start.h"
#include "app/program/program_main.h"
#include "platform/db/variants/variant.h"
#include "platform/rtl/date_time.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/dialogs/qt_dialogs.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/screenshot_dir.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

namespace fs = std::filesystem;
using zeltim::test::ReadFileContents;
using zeltim::test::RunInChildProcess;
using zeltim::test::TTempDir;
using zeltim::test::WriteFileContents;

// Ends the program's message loop as soon as it runs: queued from the application object's
// making, so the main window has been made and shown by then. The loop is left directly:
// asking the windows to close would put up the exit dialog.
void QuitWhenRunning() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// Runs the program's main block in a child process on the offscreen platform with HOME set
// and KORVADIN_HOME as given (unset when empty); its exit code.
int RunProgram(const std::string& Home, const std::string& DataRoot) {
  return RunInChildProcess([&] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("HOME", Home.c_str(), 1);
    if (DataRoot.empty()) {
      unsetenv("KORVADIN_HOME");
    } else {
      setenv("KORVADIN_HOME", DataRoot.c_str(), 1);
    }
    qAddPreRoutine(QuitWhenRunning);
    char name[] = "korvadin";
    char* argv[] = {name, nullptr};
    return ProgramMain(1, argv);
  });
}

mode_t ModeOf(const std::string& Path) {
  struct stat info {};
  return stat(Path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The locale a child process runs under, as the user's session would set it.
void UseLocale(const char* Lang) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC", "LANGUAGE"})
    unsetenv(name);
  setenv("LANG", Lang, 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

TEST(ProgramStartTest, StartsAndEndsCleanlyMakingOnlyAPrivateDataRoot) {
  TTempDir dir;
  const std::string home = dir.Path() + "ev";
  std::filesystem::create_directories(home);

  // The data root holds the table of periods the main window makes (with the engine's lock
  // file of the folder), and no "Ayarlar.ini" until a setting is written.
  const auto only_periods_table = [](const std::string& Root) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Root))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names == std::vector<std::string>{"Donem.dat", "Donem.idx", "zeltim.lck"};
  };
  ASSERT_EQ(RunProgram(home, ""), 0);
  const std::string root = home + "/.local/share/Korvadin";
  EXPECT_EQ(ModeOf(root), 0700u);
  EXPECT_TRUE(only_periods_table(root));

  // Turkish letters in KORVADIN_HOME are kept as they are.
  const std::string turkish = dir.Path() + "Çağrı Şükür/Veri İşleri";
  ASSERT_EQ(RunProgram(home, turkish), 0);
  EXPECT_EQ(ModeOf(turkish), 0700u);
  EXPECT_TRUE(only_periods_table(turkish));
}

// Runs Step from the program's loop after Hops further turns of it: a step that is reached
// shows the loop went on that long.
void AfterTurns(int Hops, const std::function<void()>& Step) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [Hops, Step] { Hops == 0 ? Step() : AfterTurns(Hops - 1, Step); }, Qt::QueuedConnection);
}

// With the information window open beside it, the main window is closed and the exit dialog
// answered with a mouse click on "Evet": the loop must end there. Were it to go on, the steps
// queued after the close would run and end it with 9.
void CloseBesideTheInformationWindow() {
  AfterTurns(0, [] {
    QLabel& notice = *KRV->Label1;
    QTest::mouseClick(&notice, Qt::LeftButton);
    if (ucretsiz_yazilimlar_icin_bilgi == nullptr || !ucretsiz_yazilimlar_icin_bilgi->isVisible())
      return QCoreApplication::exit(8);
    auto* answer = new QTimer(QCoreApplication::instance());
    QObject::connect(answer, &QTimer::timeout, [answer] {
      if (cikis_formu == nullptr || !cikis_formu->isVisible()) return;
      answer->stop();
      cikis_formu->CheckBox1->setChecked(false);
      QTest::mouseClick(cikis_formu->Button1, Qt::LeftButton);
    });
    answer->start(0);
    KRV->close();
    AfterTurns(3, [] { QCoreApplication::exit(9); });
  });
}

TEST(ProgramStartTest, ClosingTheMainWindowEndsTheProgramWhateverElseIsOpen) {
  TTempDir dir;
  const int result = RunInChildProcess([&] {
    UseLocale("tr_TR.UTF-8");
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("KORVADIN_HOME", dir.File("veri").c_str(), 1);
    zplat::TScriptedDialogs dialogs;
    zplat::TDialogServiceOverride use(dialogs);
    qAddPreRoutine(CloseBesideTheInformationWindow);
    char name[] = "korvadin";
    char* argv[] = {name, nullptr};
    return ProgramMain(1, argv);
  });
  EXPECT_EQ(result, 0);
}

TEST(ProgramStartTest, RefusesADataRootOutsideTheCodePageMakingNothing) {
  TTempDir dir;
  const std::string root = dir.Path() + "Yeni/日本/";
  const int result = RunInChildProcess([&] {
    UseLocale("C.UTF-8");
    setenv("KORVADIN_HOME", root.c_str(), 1);
    zplat::TScriptedDialogs dialogs;
    zplat::TDialogServiceOverride use(dialogs);
    char name[] = "korvadin";
    char* argv[] = {name, nullptr};
    const int exit_code = ProgramMain(1, argv);
    std::string shown;
    for (const zplat::TDialogRequest& request : dialogs.Requests())
      shown += request.Kind + ":" + request.Text + "\n";
    WriteFileContents(dir.File("shown.txt"), shown);
    return exit_code;
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadFileContents(dir.File("shown.txt")),
            "MessageDlg:Veri klasörünün yolunda Türkçe kod sayfasında olmayan harfler var:\r\n" +
                root + "\r\nKORVADIN_HOME ile başka bir klasör seçiniz.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "Yeni"));
}

TEST(ProgramStartTest, DatesReadInTheProgramsFormatUnderEveryLocale) {
  for (const char* lang : {"C", "de_DE.UTF-8", "tr_TR.UTF-8"}) {
    SCOPED_TRACE(lang);
    TTempDir dir;
    const int result = RunInChildProcess([&] {
      UseLocale(lang);
      int argc = 1;
      char name[] = "korvadin";
      char* argv[] = {name, nullptr};
      auto application = StartApplication(argc, argv);
      ApplyProgramDateFormat();
      const zplat::TDateTime date = zplat::EncodeDate(2026, 9, 17);
      WriteFileContents(dir.File("dates.txt"), zplat::TVariant::FromDateTime(date).AsString() +
                                                   " " + SqlDateLiteral(date + 0.5) + " " +
                                                   QLocale().name().toStdString());
      return 0;
    });
    ASSERT_EQ(result, 0);
    const std::string qt_locale = std::string(lang) == "C" ? "C" : std::string(lang, 5);
    EXPECT_EQ(ReadFileContents(dir.File("dates.txt")), "17.09.2026 '2026-09-17' " + qt_locale);
  }
}

TEST(ProgramStartTest, QtsOwnButtonsSpeakTheUsersLanguage) {
  struct Case {
    const char* lang;
    const char* buttons;
  };
  const Case cases[] = {{"tr_TR.UTF-8", "Evet|Hayır"}, {"C.UTF-8", "Yes|No"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    TTempDir dir;
    const int result = RunInChildProcess([&] {
      UseLocale(c.lang);
      int argc = 1;
      char name[] = "korvadin";
      char* argv[] = {name, nullptr};
      auto application = StartApplication(argc, argv);
      // Reads the box once it is up, keeps its picture and answers No.
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        poll.stop();
        QString texts =
            box->button(QMessageBox::Yes)->text() + "|" + box->button(QMessageBox::No)->text();
        texts.remove(QLatin1Char('&'));
        WriteFileContents(dir.File("buttons.txt"), texts.toStdString());
        const QString shots = QString::fromStdString(zeltim::test::ScreenshotDir());
        QDir().mkpath(shots);
        box->grab().save(shots + "/app_yes_no_" + QString::fromLatin1(c.lang) + ".png");
        box->button(QMessageBox::No)->click();
      });
      poll.start(10);
      const zplat::TModalResult answer = zplat::Dialogs().MessageBox(
          "Kayıt silinsin mi?", "Dikkat", zplat::TMsgDlgButtons::mbYesNo,
          zplat::TMsgBoxIcon::Warning, 2);
      return answer == zplat::mrNo ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileContents(dir.File("buttons.txt")), c.buttons);
  }
}

// The program's file dialogs open in the home folder at first, then where the last one was
// accepted, never in the working folder; their type column names folders and file types in
// the user's language.
TEST(ProgramStartTest, FileDialogsOpenAtHomeThenWhereTheLastEndedInTheUsersLanguage) {
  TTempDir dir;
  for (const char* folder : {"ev", "iş", "çalışma"}) fs::create_directories(dir.File(folder));
  const std::string letter = dir.File("iş/mektup.rtf");
  WriteFileContents(letter, "x");
  const int result = RunInChildProcess([&] {
    UseLocale("tr_TR.UTF-8");
    setenv("HOME", dir.File("ev").c_str(), 1);
    fs::current_path(dir.File("çalışma"));
    int argc = 1;
    char name[] = "korvadin";
    char* argv[] = {name, nullptr};
    auto application = StartApplication(argc, argv);
    std::string seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (files == nullptr) return;
      const QAbstractFileIconProvider* names = files->iconProvider();
      seen += files->directory().absolutePath().toStdString() + "|" +
              names->type(QFileInfo(QString::fromStdString(dir.File("iş")))).toStdString() + "|" +
              names->type(QFileInfo(QString::fromStdString(letter))).toStdString() + "\n";
      files->selectFile(QString::fromStdString(letter));
      static_cast<QDialog*>(files)->accept();
    });
    poll.start(10);
    zplat::TQtDialogs dialogs;
    for (int i = 0; i < 2; ++i) {
      zplat::TFileDialogOptions options;
      if (!dialogs.OpenFile(options) || options.FileName != letter) return 1;
    }
    WriteFileContents(dir.File("seen.txt"), seen);
    return 0;
  });
  ASSERT_EQ(result, 0);
  EXPECT_EQ(ReadFileContents(dir.File("seen.txt")),
            dir.File("ev") + "|Klasör|rtf Dosyası\n" + dir.File("iş") + "|Klasör|rtf Dosyası\n");
}

}  // namespace
}  // namespace korvadin
