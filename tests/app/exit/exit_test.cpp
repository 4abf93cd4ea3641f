// The exit: the exit dialog's answers, its stored switch and folder, the folder row folding
// out and in, and the main window's closing steps with the automatic backup at the end.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>

#include "app/data/data_layout.h"
#include "app/dates/program_dates.h"
#include "app/settings/settings_file.h"
#include "components/database/zeltim_database.h"
#include "platform/ui/ini/ini_file.h"
#include "tests/app/backup/backup_program.h"

namespace korvadin::test {
namespace {

namespace fs = std::filesystem;

// Drives the main window's real close and answers the exit dialog that it raises, then checks what
// is left behind. Each test gets its own program from WithProgram and closes it through
// AskToClose, which runs the given answer while the dialog is up and tells by the window's
// visibility whether the close went through. Results are read from the settings file through
// Stored, from the backup folders on disk and from the scripted dialogs. Picker answers are queued
// before the close that uses them, and a window that has closed must be shown again before it can
// be asked again.
std::string Stored(const char* Key) {
  // A key that was never written reads as "yok", which keeps "not stored" apart from a stored "0"
  // or an empty text.
  return zplat::TIniFile(SettingsFileName()).ReadString("AYARLAR", Key, "yok");
}

// Asks the main window to close and answers the exit dialog with Act; whether it closed.
bool AskToClose(TBackupProgram& Program, const std::function<void(Tcikis_formu&)>& Act) {
  // The first lambda answers, the second raises the dialog. close() returns only after the answer,
  // so the visibility read next is the outcome.
  Program.WithModal([&](QDialog*) { Act(*Program.Exit); }, [&] { Program.Window->close(); });
  return !Program.Window->isVisible();
}

TEST(ExitTest, EveryAnswerButEvetKeepsTheProgramAndEveryOneStoresTheSwitch) {
  WithProgram([](TBackupProgram& program) {
    Tcikis_formu& exit = *program.Exit;
    struct {
      const char* Name;
      std::function<void()> Answer;
    } const cases[] = {
        {"Hayır", [&] { exit.Button2->click(); }},
        {"Esc",
         [&] {
           QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
           QApplication::sendEvent(&exit, &escape);
         }},
        {"the close box", [&] { exit.close(); }},
    };
    bool ticked = true;  // "OTOYEDEK" missing: the box starts ticked
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Name);
      // Each round must find the box as the round before left it. Starting ticked, "Hayır" stores
      // "0", Esc finds it unticked and stores "1", and the close box finds it ticked and stores
      // "0" again.
      EXPECT_FALSE(AskToClose(program, [&](Tcikis_formu& dialog) {
        EXPECT_EQ(dialog.CheckBox1->isChecked(), ticked);
        dialog.CheckBox1->setChecked(!ticked);
        c.Answer();
      }));
      // Flipped only after the dialog is gone, because the lambda above still compares against the
      // old state.
      ticked = !ticked;
      EXPECT_EQ(Stored("OTOYEDEK"), ticked ? "1" : "0");
      EXPECT_FALSE(exit.isVisible());
    }
    EXPECT_TRUE(program.Window->isVisible());
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
  });
}

TEST(ExitTest, TheFolderRowFoldsOutAndThePickedFolderIsStoredAtOnce) {
  WithProgram([](TBackupProgram& program) {
    Tcikis_formu& exit = *program.Exit;
    const std::string picked = program_folder + "Yedek";
    // The answers are used in order: the first click on RzButton3 gets the cancel, the second gets
    // the folder.
    program.Dialogs.Answer(zplat::TDialogAnswer{zplat::mrCancel, "", 0, {}});
    program.Dialogs.Answer(picked);
    EXPECT_FALSE(AskToClose(program, [&](Tcikis_formu& dialog) {
      // Opens folded in, with the folder in use.
      EXPECT_EQ(dialog.height(), 142);
      EXPECT_EQ(dialog.SpeedButton1Tag, 1);
      EXPECT_EQ(dialog.SpeedButton1->arrowType(), Qt::DownArrow);
      EXPECT_FALSE(dialog.FolderRow->isVisible());
      EXPECT_EQ(dialog.Edit12->text().toStdString(), auto_backup_folder);
      EXPECT_TRUE(dialog.Edit12->isReadOnly());
      SaveScreenshot(dialog, "app_exit_dialog_collapsed");
      dialog.SpeedButton1->click();
      EXPECT_EQ(dialog.height(), 198);
      EXPECT_EQ(dialog.SpeedButton1Tag, 2);
      EXPECT_EQ(dialog.SpeedButton1->arrowType(), Qt::UpArrow);
      EXPECT_TRUE(dialog.FolderRow->isVisible());
      SaveScreenshot(dialog, "app_exit_dialog_open");

      // Cancelled, the picker changes nothing; a folder picked is stored with its "/" at once.
      const std::string before = auto_backup_folder;
      dialog.RzButton3->click();
      EXPECT_EQ(auto_backup_folder, before);
      // Still "yok": a cancelled picker does not even write the old folder back.
      EXPECT_EQ(Stored("DRKOtoBackup"), "yok");
      dialog.RzButton3->click();
      // The picker gives the folder without a closing "/"; the edit, the variable and the stored
      // value must all carry it.
      EXPECT_EQ(dialog.Edit12->text().toStdString(), picked + "/");
      EXPECT_EQ(auto_backup_folder, picked + "/");
      EXPECT_EQ(Stored("DRKOtoBackup"), picked + "/");

      dialog.SpeedButton1->click();
      EXPECT_EQ(dialog.height(), 142);
      EXPECT_EQ(dialog.SpeedButton1Tag, 1);
      EXPECT_FALSE(dialog.FolderRow->isVisible());
      // Left folded out on purpose, so that the next showing proves the row is folded in again on
      // opening.
      dialog.SpeedButton1->click();
      dialog.Button2->click();
    }));
    const std::vector<zplat::TDialogRequest>& asked = program.Dialogs.Requests();
    ASSERT_EQ(asked.size(), 2u);
    for (const zplat::TDialogRequest& request : asked) {
      EXPECT_EQ(request.Kind, "SelectFolder");
      EXPECT_EQ(request.Caption, "Otomatik Yedekleme yapılacak dizini belirleyin");
      EXPECT_EQ(request.Text, "");
    }
    program.Shown();

    // Shown again, it opens folded in.
    EXPECT_FALSE(AskToClose(program, [&](Tcikis_formu& dialog) {
      EXPECT_EQ(dialog.height(), 142);
      EXPECT_EQ(dialog.Edit12->text().toStdString(), picked + "/");
      dialog.Button2->click();
    }));
    EXPECT_EQ(exit.windowTitle().toStdString(), "Çıkış");
  });
}

TEST(ExitTest, EvetClosesTheTablesThenBacksUpTheOpenPeriodIntoThePickedFolder) {
  WithProgram([](TBackupProgram& program) {
    const int32_t first = program.Make("Birinci");
    const int32_t second = program.Make("İkinci");
    // On the register page of the second period, into a folder picked in the dialog.
    program.Select(second);
    zplat::RunGuarded([&] { program.Window->RzButton2Click(); });
    // Everything below depends on the second period being the open one, so the test stops here if
    // it was not entered.
    ASSERT_EQ(program.Window->aktif_kullanici, second);
    program.Reminders->show();
    // Absent before the exit, so the layout files found afterwards were written by the closing
    // itself.
    EXPECT_FALSE(fs::exists(GridLayoutFile(TRegister::Incoming)));
    const std::string picked = program_folder + "Yedek";
    program.Dialogs.Answer(picked);
    EXPECT_TRUE(AskToClose(program, [&](Tcikis_formu& dialog) {
      dialog.RzButton3->click();
      dialog.CheckBox1->setChecked(true);
      dialog.Button1->click();
    }));
    EXPECT_FALSE(program.Window->dbnm->Connected());
    EXPECT_FALSE(program.Window->TGELEN->Active());
    EXPECT_FALSE(program.Reminders->isVisible());
    EXPECT_TRUE(fs::exists(GridLayoutFile(TRegister::Incoming)));
    EXPECT_TRUE(fs::exists(GridLayoutFile(TRegister::Outgoing)));
    // The archive lands in a folder named after the period's number, inside the folder picked
    // moments earlier in the same dialog.
    EXPECT_TRUE(fs::exists(picked + "/" + std::to_string(second) + "/krv001.zip"));
    EXPECT_FALSE(fs::exists(BackupFolder(first)));
    EXPECT_FALSE(program.Busy->isVisible());
    ASSERT_EQ(program.Dialogs.Requests().size(), 1u);  // the picker alone
    EXPECT_EQ(program.Dialogs.Requests()[0].Kind, "SelectFolder");
  });
}

TEST(ExitTest, OnTheStartPageTheSelectedPeriodIsBackedUpAndAFailureIsShown) {
  WithProgram([](TBackupProgram& program) {
    const int32_t first = program.Make("Birinci");
    program.Make("İkinci");
    // Never entered: the selected period is backed up. Unticked: nothing is.
    program.Select(first);
    // The second period was made last, yet the first is selected, so an archive for the first
    // shows that the selection decides.
    EXPECT_TRUE(AskToClose(program, [&](Tcikis_formu& dialog) {
      EXPECT_TRUE(dialog.CheckBox1->isChecked());
      dialog.Button1->click();
    }));
    EXPECT_TRUE(fs::exists(BackupArchive(first, 1)));
    // Closing only hid the window; the program object lives on and can go through another exit.
    program.Window->show();
    EXPECT_TRUE(AskToClose(program, [&](Tcikis_formu& dialog) {
      dialog.CheckBox1->setChecked(false);
      dialog.Button1->click();
    }));
    // Archive 1 exists from the exit before, so a further backup would have been number 2.
    EXPECT_FALSE(fs::exists(BackupArchive(first, 2)));
    EXPECT_EQ(Stored("OTOYEDEK"), "0");
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});

    // A backup that fails is shown, and the exit completes.
    program.Window->show();
    // With the period's folder gone the backup has nothing to read and must fail.
    fs::remove_all(PeriodFolder(first));
    EXPECT_TRUE(AskToClose(program, [&](Tcikis_formu& dialog) {
      // The exit before stored "0", so the box has to be ticked again or no backup would be tried.
      dialog.CheckBox1->setChecked(true);
      dialog.Button1->click();
    }));
    EXPECT_EQ(program.Shown().size(), 1u);
    EXPECT_FALSE(program.Busy->isVisible());
  });
}

}  // namespace
}  // namespace korvadin::test
