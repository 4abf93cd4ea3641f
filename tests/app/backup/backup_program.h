// The program as the backup and exit tests drive it: the shared program fixture on the start
// page, with the periods made by number, "Veri Yedekle" pressed on one of them, and the exit,
// busy and reminder windows at hand; and Python's zipfile on archives.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backup/busy_window.h"
#include "app/dates/program_dates.h"
#include "app/exit/exit_dialog.h"
#include "app/main_window/krv_window.h"
#include "app/reminders/reminder_window.h"
#include "app/settings/program_values.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/events/guarded_handler.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/python_check.h"
#include "tests/support/temp_dir.h"

namespace korvadin::test {

struct TBackupProgram {
  explicit TBackupProgram(const std::string& Root) : Program(Root, "") {
    auto_backup_folder = Root + "OTO Yedek/";
  }

  std::vector<std::string> Shown() { return Program.Shown(); }
  void WithModal(const std::function<void(QDialog*)>& Act, const std::function<void()>& Action) {
    Program.WithModal(Act, Action);
  }
  // Makes a period through the new-period dialog; its number.
  int32_t Make(const std::string& Name) {
    Program.MakePeriod(Name);
    Shown();
    Select(Name);
    return Window->TDONEM->FieldByName("REF_ID")->AsInteger();
  }
  void Select(const std::string& Name) {
    Window->TDONEM->Locate("DONEM_ADI", zplat::TVariant(Name), 0);
  }
  void Select(int32_t Period) { Window->TDONEM->Locate("REF_ID", zplat::TVariant(Period), 0); }
  // "Veri Yedekle" on the period; false when it ended by an error.
  bool BackUp(int32_t Period) {
    Select(Period);
    return zplat::RunGuarded([&] { Window->RzButton7Click(); });
  }

  TRegisterProgram Program;
  zplat::TScriptedDialogs& Dialogs = Program.Dialogs;
  TKRV* Window = &Program.Window();
  Tcikis_formu* Exit = cikis_formu;
  Tislem_yapiliyordurlan2* Busy = islem_yapiliyordurlan2;
  Tuyari_sistemi* Reminders = uyari_sistemi;
};

// Body on the program in a process of its own over a fresh data folder, on the day Today when
// one is given.
inline void WithProgram(std::optional<zplat::TDateTime> Today,
                        const std::function<void(TBackupProgram&)>& Body) {
  zeltim::test::TTempDir dir;
  InProgramProcess(dir.Path() + "Veri Kök/", [&](const std::string& Root) {
    std::optional<TProgramClockOverride> clock;
    if (Today) clock.emplace([&] { return *Today; });
    TBackupProgram program(Root);
    Body(program);
  });
}
inline void WithProgram(const std::function<void(TBackupProgram&)>& Body) {
  WithProgram(std::nullopt, Body);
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
