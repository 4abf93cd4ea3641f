// The program as the backup and exit tests drive it: the main window with the new-period,
// exit and busy windows over a fresh data root, every dialog answered by script and recorded,
// run in a child process with its own application object; and Python's zipfile on archives.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/busy_window.h"
#include "app/dialogs/new_period_dialog.h"
#include "app/exit/exit_dialog.h"
#include "app/main_window/krv_window.h"
#include "app/settings/program_values.h"
#include "components/engine/components_unit.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/events/guarded_handler.h"
#include "tests/support/child_process.h"
#include "tests/support/python_check.h"

namespace korvadin::test {

struct TBackupProgram {
  explicit TBackupProgram(const std::string& Root) {
    program_folder = Root;
    auto_backup_folder = Root + "OTO Yedek/";
    Window = std::make_unique<TKRV>();
    NewPeriod = std::make_unique<Tyeni_donem_>();
    Exit = std::make_unique<Tcikis_formu>();
    Busy = std::make_unique<Tislem_yapiliyordurlan2>();
    Window->show();
    QApplication::processEvents();
  }
  ~TBackupProgram() {
    Busy.reset();
    Exit.reset();
    NewPeriod.reset();
    Window.reset();
  }

  // What the dialogs showed since the last call, one text each (error boxes too).
  std::vector<std::string> Shown() {
    std::vector<std::string> shown;
    for (const zplat::TDialogRequest& request : Dialogs.Requests()) shown.push_back(request.Text);
    Dialogs.Clear();
    return shown;
  }

  // Runs Action, and Act once the next modal dialog is up.
  static void WithModal(const std::function<void(QDialog*)>& Act,
                        const std::function<void()>& Action) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      poll.stop();
      Act(dialog);
    });
    poll.start(5);
    Action();
  }

  // Makes a period through the new-period dialog; its number.
  int32_t Make(const std::string& Name) {
    WithModal(
        [&](QDialog*) {
          NewPeriod->Edit1->setText(QString::fromStdString(Name));
          NewPeriod->RzButton1->click();
        },
        [&] { zplat::RunGuarded([&] { Window->RzButton1Click(); }); });
    Shown();
    return Window->TDONEM->FieldByName("REF_ID")->AsInteger();
  }
  void Select(int32_t Period) { Window->TDONEM->Locate("REF_ID", zplat::TVariant(Period), 0); }
  // "Veri Yedekle" on the period; false when it ended by an error.
  bool BackUp(int32_t Period) {
    Select(Period);
    return zplat::RunGuarded([&] { Window->RzButton7Click(); });
  }

  zplat::TScriptedDialogs Dialogs;
  zplat::TDialogServiceOverride Use{Dialogs};
  std::unique_ptr<TKRV> Window;
  std::unique_ptr<Tyeni_donem_> NewPeriod;
  std::unique_ptr<Tcikis_formu> Exit;
  std::unique_ptr<Tislem_yapiliyordurlan2> Busy;
};

// Body in a child process with an application object and the components started; the
// child's failures fail the test.
inline void InProgramProcess(const std::string& Root,
                             const std::function<void(const std::string& Root)>& Body) {
  const int result = zeltim::test::RunInChildProcess([&] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "korvadin";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    if (!zeltim::EngineInstance()) zeltim::InitializeZELTIMComponents();
    std::filesystem::create_directories(Root);
    Body(Root);
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(result, 0);
}

// Saves a picture of Window among the test's screenshots for a person to look at.
inline void SaveShot(QWidget& Window, const std::string& Name) {
  const QString folder = QStringLiteral(ZELTIM_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  QApplication::processEvents();
  Window.grab().save(folder + "/" + QString::fromStdString(Name) + ".png");
}

// Python's zipfile on Archive: per entry its name, "deflated" or not and "equal" when its
// bytes are those of the file of that name in Folder; then testzip()'s answer.
inline std::string ZipfileReport(const std::string& Archive, const std::string& Folder) {
  std::string output;
  const bool ok = zeltim::test::RunPython(
      "import sys, zipfile, os\n"
      "archive, folder = sys.stdin.read().split('\\n')[:2]\n"
      "with zipfile.ZipFile(archive) as z:\n"
      "    for i in z.infolist():\n"
      "        same = z.read(i) == open(os.path.join(folder, i.filename), 'rb').read()\n"
      "        print(i.filename, 'deflated' if i.compress_type == zipfile.ZIP_DEFLATED else\n"
      "              'stored', 'equal' if same else 'DIFFERENT')\n"
      "    print('test', z.testzip())\n",
      output, Archive + "\n" + Folder + "\n");
  return ok ? output : "python failed: " + output;
}

// Unpacks Archive into Folder with Python's zipfile.
inline bool Unzip(const std::string& Archive, const std::string& Folder) {
  std::string output;
  return zeltim::test::RunPython(
      "import sys, zipfile\n"
      "archive, folder = sys.stdin.read().split('\\n')[:2]\n"
      "zipfile.ZipFile(archive).extractall(folder)\n",
      output, Archive + "\n" + Folder + "\n");
}

}  // namespace korvadin::test
