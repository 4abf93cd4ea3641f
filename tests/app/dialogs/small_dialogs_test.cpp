// The start page's password-change and settings dialogs and the information window over a
// fresh data root, every question answered and recorded. Each test runs in a child process
// with its own application object and components.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dates/program_dates.h"
#include "app/dialogs/information_window.h"
#include "app/dialogs/new_period_dialog.h"
#include "app/dialogs/password_change_dialog.h"
#include "app/dialogs/settings_dialog.h"
#include "app/main_window/krv_window.h"
#include "app/settings/settings_file.h"
#include "components/table/zeltim_table.h"
#include "platform/db/fields/field.h"
#include "platform/db/types/dataset_state.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/ini/ini_file.h"
#include "tests/app/support/opened_files.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

namespace fs = std::filesystem;
using test::InProgramProcess;
using test::TOpenedFiles;
using test::TRegisterProgram;

// The program's forms over a fresh data root on 15.09.2026, with the start page's helpers the
// password change needs.
struct TDialogsProgram : TRegisterProgram {
  explicit TDialogsProgram(const std::string& Root) : TRegisterProgram(Root, "") {}

  // Fills in and confirms the new-period dialog. The first function acts while the dialog is
  // shown, the second opens it. Creating a period leaves a message behind, so tests call Shown()
  // afterwards to start from an empty record.
  void Make(const std::string& Name, const std::string& Password, bool Protect) {
    WithModal(
        [&](QDialog*) {
          yeni_donem_->Edit1->setText(QString::fromStdString(Name));
          yeni_donem_->Edit2->setText(QString::fromStdString(Password));
          yeni_donem_->CheckBox1->setChecked(Protect);
          yeni_donem_->RzButton1->click();
        },
        [&] { Window().RzButton1Click(); });
  }
  // ASSERT_TRUE leaves just this helper when the name is missing; the calling test goes on with
  // whatever record is current.
  void Select(const std::string& Name) {
    ASSERT_TRUE(Window().TDONEM->Locate("DONEM_ADI", zplat::TVariant(Name), 0)) << Name;
  }
  // "Şifre Değiştir" on Name with the old and new passwords and the tick; Act runs last.
  void ChangePassword(const std::string& Name, const std::string& Old, const std::string& New,
                      bool Protect, const std::function<void()>& Act = {}) {
    // The dialog works on the current record of TDONEM, so the period has to be selected before it
    // opens.
    Select(Name);
    Tsifre_degis& dialog = *sifre_degis;
    WithModal(
        [&](QDialog*) {
          // Neither password may linger from an earlier showing. The tick is not checked here
          // because it is kept between showings.
          EXPECT_TRUE(dialog.Edit1->text().isEmpty());
          EXPECT_TRUE(dialog.Edit2->text().isEmpty());
          dialog.Edit1->setText(QString::fromStdString(Old));
          dialog.Edit2->setText(QString::fromStdString(New));
          dialog.CheckBox1->setChecked(Protect);
          dialog.RzButton1->click();
          // Runs after the confirming click and before the dialog is dismissed, so Act sees the
          // state a refusal or failure leaves.
          if (Act) Act();
          // A successful change closes the dialog by itself. After a refused or failed one it is
          // still visible and has to be cancelled, or the modal call would not return.
          if (dialog.isVisible()) dialog.RzButton2->click();
        },
        [&] { Window().RzButton9Click(); });
  }
  // Reads the current record, so the wanted period must have been selected before.
  std::string Stored(const char* Field) { return Window().TDONEM->FieldByName(Field)->AsString(); }

  // Fixes the program's date; the largest day count the settings test accepts depends on it.
  TProgramClockOverride Clock{[] { return zplat::EncodeDate(2026, 9, 15); }};
};

const char* const WRONG_OLD = "\r\nEski şifre hatalı !";

TEST(SmallDialogsTest, PasswordChangeChecksTheOldOneAndSetsBothFields) {
  InProgramProcess([](const std::string& Root) {
    TDialogsProgram program(Root);
    program.Make("Korumalı", "eski", true);
    program.Make("Açık", "", false);
    // Drops the messages of the two creations, so that the next Shown() holds nothing but what the
    // password change reports.
    program.Shown();

    // A wrong old password (letter case counts) changes nothing.
    program.ChangePassword("Korumalı", "ESKI", "yeni", true,
                           [&] { program.Screenshot("app_password_change_dialog", sifre_degis); });
    EXPECT_EQ(program.Shown(), std::vector<std::string>{WRONG_OLD});
    // "ESKI" and "eski" differ only in case, and the stored password is untouched.
    EXPECT_EQ(program.Stored("SIFRE"), "eski");

    // The right one sets both; the tick is kept for the next showing.
    program.ChangePassword("Korumalı", "eski", "yeni", true);
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
    EXPECT_EQ(program.Stored("SIFRE"), "yeni");
    EXPECT_TRUE(program.Window().TDONEM->FieldByName("SIFRES")->AsBoolean());
    // Set inside the dialog's handler and checked after it has closed. "Açık" was made without
    // protection, so a tick seen on it comes from the previous showing and not from the record.
    bool tickKept = false;
    program.Select("Açık");
    program.WithModal(
        [&](QDialog*) {
          tickKept = sifre_degis->CheckBox1->isChecked();
          sifre_degis->RzButton2->click();
        },
        [&] { program.Window().RzButton9Click(); });
    EXPECT_TRUE(tickKept);
    program.Select("Açık");
    EXPECT_EQ(program.Stored("SIFRE"), "") << "Vazgeç writes nothing";

    // Without the tick a protected period opens without a prompt, and the change is on disk.
    program.ChangePassword("Korumalı", "yeni", "başka", false);
    program.Select("Korumalı");
    EXPECT_FALSE(program.Window().TDONEM->FieldByName("SIFRES")->AsBoolean());
    zplat::RunGuarded([&] { program.Window().RzButton2Click(); });
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
    // -1 stands for no period entered; another value shows that the button did open it.
    EXPECT_NE(program.Window().aktif_kullanici, -1);
    zplat::RunGuarded([&] { program.Window().RzToolbarButton10Click(); });
    // A table component of its own looks the period up in the data root, so the values do not come
    // from the window's TDONEM and its current record.
    zeltim::TZELTIMTable fresh;
    fresh.SetDatabaseName(Root);
    fresh.SetTableName("Donem");
    fresh.Open();
    ASSERT_TRUE(fresh.Locate("DONEM_ADI", zplat::TVariant(std::string("Korumalı")), 0));
    EXPECT_EQ(fresh.FieldByName("SIFRE")->AsString(), "başka");
    EXPECT_FALSE(fresh.FieldByName("SIFRES")->AsBoolean());
  });
}

TEST(SmallDialogsTest, AFailedPasswordChangeLeavesNoEditBehind) {
  InProgramProcess([](const std::string& Root) {
    TDialogsProgram program(Root);
    program.Make("A", "eski", true);
    program.Make("B", "", false);
    program.Shown();
    // Throws just as the record is about to be written, when the new values are already in its
    // fields. The dialog then has to undo the edit as well as report the error.
    program.Window().TDONEM->BeforePost = [](zplat::TDataSet*) {
      throw zplat::Exception("Disk dolu.");
    };
    program.ChangePassword("A", "eski", "yeni", false, [&] {
      // The failure is shown and the dialog stays for another try or "Vazgeç".
      EXPECT_TRUE(sifre_degis->isVisible());
    });
    EXPECT_EQ(program.Shown(), std::vector<std::string>{"Disk dolu."});
    // Moving a dataset off a record that is still being edited posts it, so the record must be
    // back in browse state once the dialog has closed.
    EXPECT_EQ(program.Window().TDONEM->State(), zplat::TDataSetState::dsBrowse);
    // With the handler gone a post would succeed. If an edit were still pending, the moves below
    // would store "yeni" and the checks would catch it.
    program.Window().TDONEM->BeforePost = nullptr;
    // Moving the list posts nothing: the old password still opens the period.
    program.Select("B");
    program.Select("A");
    EXPECT_EQ(program.Stored("SIFRE"), "eski");
    // The attempt also asked for the protection to be taken off, so both fields have to be back at
    // their old values.
    EXPECT_TRUE(program.Window().TDONEM->FieldByName("SIFRES")->AsBoolean());
  });
}

TEST(SmallDialogsTest, SettingsStoreOnlyAUsableDayCount) {
  InProgramProcess([](const std::string& Root) {
    TDialogsProgram program(Root);
    TAYAR_FORMU& dialog = *AYAR_FORMU;
    const std::string refused = "\r\nGeçerli bir sayı giriniz.";
    // Today is 15.09.2026; 2912185 days later is 31.12.9999, the last day a date can hold.
    struct TCase {
      const char* Typed;
      int32_t Stored;  // -1: refused with the message, the dialog stays
    };
    // A sign is read, so "+7" stores 7, but a negative count, a leading blank, an empty text or a
    // letter is refused. "2147483647" fits 32 bits yet passes the last date, and "2147483648" no
    // longer fits. "2912185" lands exactly on the last day and "2912186" one day after it.
    const std::vector<TCase> cases = {
        {"-3", -1},      {"2a", -1}, {"", -1},           {" 5", -1},         {"0", 0},
        {"5", 5},        {"+7", 7},  {"2147483647", -1}, {"2147483648", -1}, {"2912185", 2912185},
        {"2912186", -1},
    };
    // Nine is not among the cases, so the refused entries at the start are checked against a value
    // known to have been written here.
    WriteEarlyWarningDays(9);
    for (const TCase& entry : cases) {
      SCOPED_TRACE(entry.Typed);
      // The cases build on one another: the dialog must open with what the last accepted one
      // stored. After "5" the "+7" case opens showing 5, and the refused "2147483647" then opens
      // showing 7 and leaves it.
      const int32_t before = ReadEarlyWarningDays();
      bool stayed = false;
      program.WithModal(
          [&](QDialog*) {
            EXPECT_EQ(dialog.Edit1->text().toStdString(), std::to_string(before));
            dialog.Edit1->setText(QString::fromUtf8(entry.Typed));
            dialog.RzButton4->click();
            // Saving closes the dialog, so being still visible afterwards means the entry was
            // refused; it is then closed without saving.
            stayed = dialog.isVisible();
            if (stayed) dialog.RzButton1->click();
          },
          [&] { program.Window().RzButton4Click(); });
      EXPECT_EQ(stayed, entry.Stored < 0);
      EXPECT_EQ(ReadEarlyWarningDays(), entry.Stored < 0 ? before : entry.Stored);
      EXPECT_EQ(program.Shown(),
                entry.Stored < 0 ? std::vector<std::string>{refused} : std::vector<std::string>{});
    }
    // DayCount returns the smallest 32-bit number although the dialog refuses negative counts. It
    // is written as a subtraction because 2147483648 by itself does not fit an int.
    EXPECT_EQ(TAYAR_FORMU::DayCount("-2147483648"), -2147483647 - 1);

    // "Vazgeç" writes nothing; the file reads back with a reference reader.
    program.WithModal(
        [&](QDialog*) {
          dialog.Edit1->setText("4");
          program.Screenshot("app_settings_dialog", &dialog);
          dialog.RzButton1->click();
        },
        [&] { program.Window().RzButton4Click(); });
    // The check needs Python; without it the rest of the test still runs. The file name is passed
    // on standard input, and optionxform is replaced because configparser would otherwise turn the
    // keys to lower case.
    if (!zeltim::test::PythonCommand().empty()) {
      std::string output;
      ASSERT_TRUE(
          zeltim::test::RunPython("import configparser, sys\n"
                                  "p = configparser.RawConfigParser(interpolation=None)\n"
                                  "p.optionxform = str\n"
                                  "p.read(sys.stdin.readline().strip(), encoding='utf-8')\n"
                                  "print(p.getint('AYARLAR', 'ERKENUYARI'))\n",
                                  output, SettingsFileName() + "\n"))
          << output;
      // This is the last count accepted in the loop: "2912186" was refused and the "4" typed above
      // was cancelled.
      EXPECT_EQ(output, "2912185\n");
    }
  });
}

TEST(SmallDialogsTest, TheResetPutsBothGridsOnTheirDesignedColumnsOnlyOnYes) {
  InProgramProcess([](const std::string& Root) {
    TDialogsProgram program(Root);
    TAYAR_FORMU& dialog = *AYAR_FORMU;
    TKRV& window = program.Window();
    const std::vector<zplat::TDataGrid*> grids = {window.WWGELEN, window.WWGIDEN};
    // Copies taken before the grids are narrowed; they are what the reset and the final reading
    // are measured against.
    const std::vector<zplat::TGridColumn> designed[] = {grids[0]->Columns(), grids[1]->Columns()};
    // Both grids narrowed to two columns, their layouts written as the exit writes them.
    for (zplat::TDataGrid* grid : grids)
      grid->SetColumns({grid->Columns()[1], {"OZU", 7, "Kısa", false, false}});
    // Writes gelen.ini and giden.ini, so the files exist before the reset is asked for and their
    // absence later means something.
    window.SaveGridLayouts();

    // The refusal comes first because it must leave everything in place: the files and narrowed
    // grids it keeps are what the "Yes" round starts from.
    for (zplat::TModalResult answer : {zplat::mrNo, zplat::mrYes}) {
      // Clears what the previous round recorded, so exactly one request is expected below.
      program.Shown();
      // The answer is set before the click, since the question appears while the click is being
      // handled.
      program.Dialogs.Answer(answer);
      program.WithModal(
          [&](QDialog*) {
            dialog.RzButton2->click();
            dialog.RzButton1->click();
          },
          [&] { window.RzButton4Click(); });
      ASSERT_EQ(program.Requests().size(), 1u);
      const zplat::TDialogRequest& asked = program.Requests()[0];
      EXPECT_EQ(asked.Kind, "MessageBox");
      EXPECT_EQ(asked.Caption, "Dikkat");
      EXPECT_EQ(asked.Text,
                "\r\nGelen ve Giden evrak veri giriş formu sütun ayarları sıfırlanacak.\r\n\r\n"
                "işleme devam edilsin mi?");
      EXPECT_EQ(asked.Buttons, zplat::TMsgDlgButtons::mbYesNo);
      EXPECT_EQ(asked.Icon, zplat::TMsgBoxIcon::Warning);
      // The second of the two buttons, "No", is preselected, so pressing Enter without reading
      // does not reset anything.
      EXPECT_EQ(asked.DefaultButton, 2);
      for (const char* file : {"gelen.ini", "giden.ini"})
        EXPECT_EQ(fs::exists(Root + file), answer == zplat::mrNo) << file;
      // After "No" both grids still have their two columns; after "Yes" they have the designed
      // number at once, without a restart.
      for (size_t i = 0; i < grids.size(); ++i)
        EXPECT_EQ(grids[i]->Columns().size(), answer == zplat::mrNo ? 2u : designed[i].size());
    }
    // The next exit writes the designed layout, not the one before the reset.
    window.SaveGridLayouts();
    for (size_t i = 0; i < grids.size(); ++i) {
      // Emptied first, so the columns compared below can come from nowhere but the file. The
      // section read is "KRV" and the grid's object name, as in KRVWWGELEN.
      grids[i]->SetColumns({});
      grids[i]->LoadLayout(zplat::TIniFile(Root + (i == 0 ? "gelen.ini" : "giden.ini")),
                           "KRV" + grids[i]->objectName().toStdString());
      EXPECT_EQ(grids[i]->Columns(), designed[i]) << i;
    }
  });
}

TEST(SmallDialogsTest, TheRedNoticeShowsTheInformationPageAsALink) {
  InProgramProcess([](const std::string& Root) {
    TDialogsProgram program(Root);
    TOpenedFiles opened;
    // A click on the notice, as the mouse gives it.
    QLabel& notice = *program.Window().Label1;
    const QPointF inside(notice.width() / 2.0, notice.height() / 2.0);
    // Mouse events carry the button that changed and those still held: the left button is held
    // during the press and no longer at the release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent click(type, inside, notice.mapToGlobal(inside), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(&notice, &click);
    }
    Tucretsiz_yazilimlar_icin_bilgi& window = *ucretsiz_yazilimlar_icin_bilgi;
    ASSERT_TRUE(window.isVisible());
    // The window is not modal, so the click returns at once and the test can look at it without
    // WithModal.
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(window.windowTitle().toStdString(), "Bilgi:");
    EXPECT_NE(window.WebBrowser1->toPlainText().toStdString().find(INFORMATION_PAGE),
              std::string::npos);
    program.Screenshot("app_information_window", &window);
    // Emitting the signal stands for a click on the link and spares the test from finding its
    // place in the text.
    emit window.WebBrowser1->anchorClicked(QUrl(QString::fromUtf8(INFORMATION_PAGE)));
    EXPECT_EQ(opened.Files(), std::vector<std::string>{INFORMATION_PAGE});
    // A QTextBrowser can follow links by itself, which would set its source; an empty one shows
    // that the address went to the desktop alone.
    EXPECT_EQ(window.WebBrowser1->source(), QUrl()) << "the window itself loads nothing";
    EXPECT_TRUE(program.Shown().empty());
  });
}

// The desktop's opener may start and fail (xdg-open ends with 3 where the desktop has no
// program for a type): the link and the "Korvadin" button then name the address in Turkish.
TEST(SmallDialogsTest, AnAddressTheDesktopCannotOpenIsNamedInTurkish) {
  // Declared outside the child's function, so the folder outlives the process that works in it.
  zeltim::test::TTempDir dir;
  InProgramProcess(dir.Path() + "kök/", "tr_TR", [](const std::string& Root) {
    TDialogsProgram program(Root);
    // Makes the recorded opener end with 3, the failing result, for both addresses.
    TOpenedFiles opened(3);
    // The button's address is not spelled out here; it is taken from the recorder as the first
    // entry and looked for in the message.
    program.Click(program.Window().RzButton5);
    emit ucretsiz_yazilimlar_icin_bilgi->WebBrowser1->anchorClicked(
        QUrl(QString::fromUtf8(INFORMATION_PAGE)));
    const std::vector<std::string> addresses = opened.Files();
    // Both entries are read by index below, so the test stops here if either opening was not
    // recorded.
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[1], INFORMATION_PAGE);
    EXPECT_EQ(program.Shown(),
              (std::vector<std::string>{
                  "Bu adresi açacak bir program bulunamadı:\r\n" + addresses[0],
                  std::string("Bu adresi açacak bir program bulunamadı:\r\n") + INFORMATION_PAGE}));
  });
}

}  // namespace
}  // namespace korvadin
