// The start page's password-change and settings dialogs and the information window over a
// fresh data root, every question answered and recorded. Each test runs in a child process
// with its own application object and components.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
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
#include "app/settings/program_values.h"
#include "app/settings/settings_file.h"
#include "components/engine/components_unit.h"
#include "components/table/zeltim_table.h"
#include "platform/db/fields/field.h"
#include "platform/db/types/dataset_state.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/events/guarded_handler.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"
#include "tests/support/temp_dir.h"

namespace korvadin {

// Records the addresses the desktop is asked to open.
class TOpenedAddresses : public QObject {
  Q_OBJECT
 public:
  std::vector<std::string> Opened;
 public slots:
  void Open(const QUrl& Url) { Opened.push_back(Url.toString().toStdString()); }
};

namespace {

namespace fs = std::filesystem;

void SaveShot(QWidget& Window, const std::string& Name) {
  const QString folder = QStringLiteral(ZELTIM_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  QApplication::processEvents();
  Window.grab().save(folder + "/" + QString::fromStdString(Name) + ".png");
}

// The main window with its start-page dialogs over a fresh data root, on 15.09.2026.
struct TDialogsProgram {
  explicit TDialogsProgram(const std::string& Root) {
    program_folder = Root;
    Window = std::make_unique<TKRV>();
    NewPeriod = std::make_unique<Tyeni_donem_>();
    Password = std::make_unique<Tsifre_degis>();
    Settings = std::make_unique<TAYAR_FORMU>();
    Information = std::make_unique<Tucretsiz_yazilimlar_icin_bilgi>();
    Window->show();
    QApplication::processEvents();
  }
  ~TDialogsProgram() {
    Information.reset();
    Settings.reset();
    Password.reset();
    NewPeriod.reset();
    Window.reset();
  }

  std::vector<std::string> Shown() {
    std::vector<std::string> shown;
    for (const zplat::TDialogRequest& request : Dialogs.Requests()) shown.push_back(request.Text);
    Dialogs.Clear();
    return shown;
  }
  // Runs Action under the handlers' guard; Act runs on the next modal dialog once it shows.
  void WithModal(const std::function<void(QDialog*)>& Act, const std::function<void()>& Action) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      poll.stop();
      Act(dialog);
    });
    poll.start(5);
    zplat::RunGuarded(Action);
  }
  void Make(const std::string& Name, const std::string& Password, bool Protect) {
    WithModal(
        [&](QDialog*) {
          NewPeriod->Edit1->setText(QString::fromStdString(Name));
          NewPeriod->Edit2->setText(QString::fromStdString(Password));
          NewPeriod->CheckBox1->setChecked(Protect);
          NewPeriod->RzButton1->click();
        },
        [&] { Window->RzButton1Click(); });
  }
  void Select(const std::string& Name) {
    ASSERT_TRUE(Window->TDONEM->Locate("DONEM_ADI", zplat::TVariant(Name), 0)) << Name;
  }
  // "Şifre Değiştir" on Name with the old and new passwords and the tick; Act runs last.
  void ChangePassword(const std::string& Name, const std::string& Old, const std::string& New,
                      bool Protect, const std::function<void()>& Act = {}) {
    Select(Name);
    WithModal(
        [&](QDialog*) {
          EXPECT_TRUE(Password->Edit1->text().isEmpty());
          EXPECT_TRUE(Password->Edit2->text().isEmpty());
          Password->Edit1->setText(QString::fromStdString(Old));
          Password->Edit2->setText(QString::fromStdString(New));
          Password->CheckBox1->setChecked(Protect);
          Password->RzButton1->click();
          if (Act) Act();
          if (Password->isVisible()) Password->RzButton2->click();
        },
        [&] { Window->RzButton9Click(); });
  }
  std::string Stored(const char* Field) { return Window->TDONEM->FieldByName(Field)->AsString(); }

  zplat::TScriptedDialogs Dialogs;
  zplat::TDialogServiceOverride Use{Dialogs};
  TProgramClockOverride Clock{[] { return zplat::EncodeDate(2026, 9, 15); }};
  std::unique_ptr<TKRV> Window;
  std::unique_ptr<Tyeni_donem_> NewPeriod;
  std::unique_ptr<Tsifre_degis> Password;
  std::unique_ptr<TAYAR_FORMU> Settings;
  std::unique_ptr<Tucretsiz_yazilimlar_icin_bilgi> Information;
};

void InProgramProcess(const std::function<void(const std::string& Root)>& Body) {
  zeltim::test::TTempDir dir;
  const std::string root = dir.Path() + "Veri Kök/";
  const int result = zeltim::test::RunInChildProcess([&] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "korvadin";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    if (!zeltim::EngineInstance()) zeltim::InitializeZELTIMComponents();
    fs::create_directories(root);
    try {
      Body(root);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(result, 0);
}

const char* const WRONG_OLD = "\r\nEski şifre hatalı !";

TEST(SmallDialogsTest, PasswordChangeChecksTheOldOneAndSetsBothFields) {
  InProgramProcess([](const std::string& Root) {
    TDialogsProgram program(Root);
    program.Make("Korumalı", "eski", true);
    program.Make("Açık", "", false);
    program.Shown();

    // A wrong old password (letter case counts) changes nothing.
    program.ChangePassword("Korumalı", "ESKI", "yeni", true);
    EXPECT_EQ(program.Shown(), std::vector<std::string>{WRONG_OLD});
    EXPECT_EQ(program.Stored("SIFRE"), "eski");

    // The right one sets both; the tick is kept for the next showing.
    program.ChangePassword("Korumalı", "eski", "yeni", true);
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
    EXPECT_EQ(program.Stored("SIFRE"), "yeni");
    EXPECT_TRUE(program.Window->TDONEM->FieldByName("SIFRES")->AsBoolean());
    bool tickKept = false;
    program.Select("Açık");
    program.WithModal(
        [&](QDialog*) {
          tickKept = program.Password->CheckBox1->isChecked();
          program.Password->RzButton2->click();
        },
        [&] { program.Window->RzButton9Click(); });
    EXPECT_TRUE(tickKept);
    program.Select("Açık");
    EXPECT_EQ(program.Stored("SIFRE"), "") << "Vazgeç writes nothing";

    // Without the tick a protected period opens without a prompt, and the change is on disk.
    program.ChangePassword("Korumalı", "yeni", "başka", false);
    program.Select("Korumalı");
    EXPECT_FALSE(program.Window->TDONEM->FieldByName("SIFRES")->AsBoolean());
    zplat::RunGuarded([&] { program.Window->RzButton2Click(); });
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
    EXPECT_NE(program.Window->aktif_kullanici, -1);
    zplat::RunGuarded([&] { program.Window->RzToolbarButton10Click(); });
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
    program.Window->TDONEM->BeforePost = [](zplat::TDataSet*) {
      throw zplat::Exception("Disk dolu.");
    };
    program.ChangePassword("A", "eski", "yeni", false, [&] {
      // The failure is shown and the dialog stays for another try or "Vazgeç".
      EXPECT_TRUE(program.Password->isVisible());
    });
    EXPECT_EQ(program.Shown(), std::vector<std::string>{"Disk dolu."});
    EXPECT_EQ(program.Window->TDONEM->State(), zplat::TDataSetState::dsBrowse);
    program.Window->TDONEM->BeforePost = nullptr;
    // Moving the list posts nothing: the old password still opens the period.
    program.Select("B");
    program.Select("A");
    EXPECT_EQ(program.Stored("SIFRE"), "eski");
    EXPECT_TRUE(program.Window->TDONEM->FieldByName("SIFRES")->AsBoolean());
  });
}

TEST(SmallDialogsTest, SettingsStoreOnlyAUsableDayCount) {
  InProgramProcess([](const std::string& Root) {
    TDialogsProgram program(Root);
    TAYAR_FORMU& dialog = *program.Settings;
    const std::string refused = "\r\nGeçerli bir sayı giriniz.";
    // Today is 15.09.2026; 2912185 days later is 31.12.9999, the last day a date can hold.
    struct TCase {
      const char* Typed;
      int32_t Stored;  // -1: refused with the message, the dialog stays
    };
    const std::vector<TCase> cases = {
        {"-3", -1}, {"2a", -1},           {"", -1},        {" 5", -1},
        {"0", 0},   {"5", 5},             {"+7", 7},       {"2147483647", -1},
        {"2147483648", -1}, {"2912185", 2912185}, {"2912186", -1},
    };
    WriteEarlyWarningDays(9);
    for (const TCase& entry : cases) {
      SCOPED_TRACE(entry.Typed);
      const int32_t before = ReadEarlyWarningDays();
      bool stayed = false;
      program.WithModal(
          [&](QDialog*) {
            EXPECT_EQ(dialog.Edit1->text().toStdString(), std::to_string(before));
            dialog.Edit1->setText(QString::fromUtf8(entry.Typed));
            dialog.RzButton4->click();
            stayed = dialog.isVisible();
            if (stayed) dialog.RzButton1->click();
          },
          [&] { program.Window->RzButton4Click(); });
      EXPECT_EQ(stayed, entry.Stored < 0);
      EXPECT_EQ(ReadEarlyWarningDays(), entry.Stored < 0 ? before : entry.Stored);
      EXPECT_EQ(program.Shown(),
                entry.Stored < 0 ? std::vector<std::string>{refused} : std::vector<std::string>{});
    }
    EXPECT_EQ(TAYAR_FORMU::DayCount("-2147483648"), -2147483647 - 1);

    // "Vazgeç" writes nothing; the file reads back with a reference reader.
    program.WithModal(
        [&](QDialog*) {
          dialog.Edit1->setText("4");
          SaveShot(dialog, "app_settings_dialog");
          dialog.RzButton1->click();
        },
        [&] { program.Window->RzButton4Click(); });
    if (!zeltim::test::PythonCommand().empty()) {
      std::string output;
      ASSERT_TRUE(zeltim::test::RunPython(
          "import configparser, sys\n"
          "p = configparser.RawConfigParser(interpolation=None)\n"
          "p.optionxform = str\n"
          "p.read(sys.stdin.readline().strip(), encoding='utf-8')\n"
          "print(p.getint('AYARLAR', 'ERKENUYARI'))\n",
          output, SettingsFileName() + "\n"))
          << output;
      EXPECT_EQ(output, "2912185\n");
    }
  });
}

TEST(SmallDialogsTest, TheResetAsksAndRemovesBothLayoutFilesOnlyOnYes) {
  InProgramProcess([](const std::string& Root) {
    TDialogsProgram program(Root);
    TAYAR_FORMU& dialog = *program.Settings;
    for (const char* file : {"gelen.ini", "giden.ini"})
      zeltim::test::WriteFileContents(Root + file, "[KRVWWGELEN]\nSN=5;;No;;F\n");
    for (zplat::TModalResult answer : {zplat::mrNo, zplat::mrYes}) {
      program.Dialogs.Answer(answer);
      program.WithModal(
          [&](QDialog*) {
            dialog.RzButton2->click();
            dialog.RzButton1->click();
          },
          [&] { program.Window->RzButton4Click(); });
      ASSERT_EQ(program.Dialogs.Requests().size(), 1u);
      const zplat::TDialogRequest& asked = program.Dialogs.Requests()[0];
      EXPECT_EQ(asked.Kind, "MessageBox");
      EXPECT_EQ(asked.Caption, "Dikkat");
      EXPECT_EQ(asked.Text,
                "\r\nGelen ve Giden evrak veri giriş formu sütun ayarları sıfırlanacak.\r\n\r\n"
                "işleme devam edilsin mi?");
      EXPECT_EQ(asked.Buttons, zplat::TMsgDlgButtons::mbYesNo);
      EXPECT_EQ(asked.Icon, zplat::TMsgBoxIcon::Warning);
      EXPECT_EQ(asked.DefaultButton, 2);
      program.Shown();
      for (const char* file : {"gelen.ini", "giden.ini"})
        EXPECT_EQ(fs::exists(Root + file), answer == zplat::mrNo) << file;
    }
  });
}

TEST(SmallDialogsTest, TheRedNoticeShowsTheInformationPageAsALink) {
  InProgramProcess([](const std::string& Root) {
    TDialogsProgram program(Root);
    TOpenedAddresses addresses;
    QDesktopServices::setUrlHandler("https", &addresses, "Open");
    // A click on the notice, as the mouse gives it.
    QLabel& notice = *program.Window->Label1;
    const QPointF inside(notice.width() / 2.0, notice.height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent click(type, inside, notice.mapToGlobal(inside), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(&notice, &click);
    }
    Tucretsiz_yazilimlar_icin_bilgi& window = *program.Information;
    ASSERT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(window.windowTitle().toStdString(), "Bilgi:");
    EXPECT_NE(window.WebBrowser1->toPlainText().toStdString().find(INFORMATION_PAGE),
              std::string::npos);
    SaveShot(window, "app_information_window");
    emit window.WebBrowser1->anchorClicked(QUrl(QString::fromUtf8(INFORMATION_PAGE)));
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(addresses.Opened, std::vector<std::string>{INFORMATION_PAGE});
    EXPECT_EQ(window.WebBrowser1->source(), QUrl()) << "the window itself loads nothing";
  });
}

}  // namespace
}  // namespace korvadin

#include "small_dialogs_test.moc"
