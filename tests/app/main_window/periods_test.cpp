// The main window's start page over real tables in a fresh data root: making, entering,
// leaving and deleting periods, with every question answered and recorded. Each test runs in
// a child process with its own application object and components.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/delete_period_dialog.h"
#include "app/dialogs/new_period_dialog.h"
#include "app/main_window/krv_window.h"
#include "app/settings/program_values.h"
#include "components/database/zeltim_database.h"
#include "components/engine/components_unit.h"
#include "components/query/zeltim_query.h"
#include "components/session/zeltim_session.h"
#include "components/table/zeltim_table.h"
#include "platform/db/types/dataset_state.h"
#include "platform/db/types/field_type.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/toolbar/tool_bar.h"
#include "platform/ui/toolbar/tool_buttons.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

namespace fs = std::filesystem;
using zeltim::test::TTempDir;

const char* const MADE = "\r\nDÖNEM BAŞARIYLA OLUŞTURULDU.";
const char* const IN_USE =
    "\r\nSİLMEYE ÇALIŞTIĞINIZ DÖNEM BAŞKA BİR KULLANICI TARAFINDAN KULLANILIYOR.\r\n\r\nDÖNEM "
    "SİLİNMEDİ.";
const char* const MISSING_ON_ENTRY =
    "\r\nGİRİŞ YAPMAYA ÇALIŞTIĞINIZ DÖNEM BİLGİLERİ BULUNAMADI.\r\n\r\nDÖNEMİ LİSTEDEN SİLMEK "
    "İSTERMİSİNİZ.";

// The window with its dialogs, made as the program makes them, over the root Root.
struct TProgram {
  explicit TProgram(const std::string& Root) {
    program_folder = Root;
    Window = std::make_unique<TKRV>();
    NewPeriod = std::make_unique<Tyeni_donem_>();
    DeletePeriod = std::make_unique<Tdonem_sil>();
    Window->show();
    QApplication::processEvents();
  }
  ~TProgram() {
    DeletePeriod.reset();
    NewPeriod.reset();
    Window.reset();
  }

  // What the dialogs showed since the last call, one "text" per line (error boxes too).
  std::vector<std::string> Shown() {
    std::vector<std::string> shown;
    for (const zplat::TDialogRequest& request : Dialogs.Requests()) shown.push_back(request.Text);
    Dialogs.Clear();
    return shown;
  }

  // Runs Action as a button does, after Act has been queued for the next modal dialog.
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

  void Make(const std::string& Name, const std::string& Password = "", bool Protect = false) {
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
  int32_t Id(const std::string& Name) {
    Select(Name);
    return Window->TDONEM->FieldByName("REF_ID")->AsInteger();
  }
  std::string Folder(const std::string& Name) { return program_folder + std::to_string(Id(Name)); }
  void Enter(const std::string& Name) {
    Select(Name);
    zplat::RunGuarded([&] { Window->RzButton2Click(); });
  }
  void Leave() {
    zplat::RunGuarded([&] { Window->RzToolbarButton10Click(); });
  }
  // Deletes through the dialog with Password and the tick.
  void Delete(const std::string& Name, const std::string& Password) {
    Select(Name);
    WithModal(
        [&](QDialog*) {
          DeletePeriod->Edit2->setText(QString::fromStdString(Password));
          DeletePeriod->CheckBox1->setChecked(true);
          DeletePeriod->RzButton1->click();
        },
        [&] { Window->RzButton3Click(); });
  }
  int Rows() { return Window->TDONEM->RecordCount(); }
  bool OnStartPage() const { return Window->Notebook1->currentWidget() == Window->GirisPage; }

  zplat::TScriptedDialogs Dialogs;
  zplat::TDialogServiceOverride Use{Dialogs};
  std::unique_ptr<TKRV> Window;
  std::unique_ptr<Tyeni_donem_> NewPeriod;
  std::unique_ptr<Tdonem_sil> DeletePeriod;
};

using test::ExecIn;
using test::InProgramProcess;

std::string SaveShot(QWidget& Window, const std::string& Name) {
  test::SaveScreenshot(Window, Name);
  return Name;
}

TEST(PeriodsTest, MakesEntersAndLeavesPeriodsWithTheirPasswords) {
  InProgramProcess([](const std::string& Root) {
    {
      TProgram program(Root);
      EXPECT_TRUE(fs::exists(Root + "Donem.dat"));
      EXPECT_TRUE(program.OnStartPage());
      EXPECT_EQ(program.Window->aktif_kullanici, -1);
      program.Make("Şubat Dönemi", "abc", true);
      program.Make("B");
      EXPECT_EQ(program.Shown(), (std::vector<std::string>{MADE, MADE}));
      // Letter case does not make a new name, Turkish letters included.
      program.Make("şubat dönemi");
      program.Make("b");
      const std::string refused = "İŞLEM DURDURULDU.\r\n\r\nGİRMEYE ÇALIŞTIĞINIZ DÖNEM TANIMLI.";
      EXPECT_EQ(program.Shown(), (std::vector<std::string>{refused, refused}));
      EXPECT_EQ(program.Rows(), 2);

      const std::string a = program.Folder("Şubat Dönemi");
      for (const char* made : {"/Gelen.dat", "/Giden.dat", "/ggFiles.dat", "/GelenEvrakDosyalar",
                               "/GidenEvrakDosyalar"})
        EXPECT_TRUE(fs::exists(a + made)) << made;
      ExecIn(program.Folder("B") + "/", "INSERT INTO Gelen (SN, YER) VALUES (1, 'Ankara')");

      // Cancel, a wrong password and the wrong letter case keep the start page.
      program.Dialogs.Answer(zplat::TDialogAnswer{zplat::mrCancel, "", 0, {}});
      program.Enter("Şubat Dönemi");
      program.Dialogs.Answer(std::string("abd"));
      program.Enter("Şubat Dönemi");
      program.Dialogs.Answer(std::string("ABC"));
      program.Enter("Şubat Dönemi");
      const std::vector<std::string> shown = program.Shown();
      ASSERT_EQ(shown.size(), 5u);
      EXPECT_EQ(shown[2], "\r\nŞifre hatalı !");
      EXPECT_EQ(shown[4], "\r\nŞifre hatalı !");
      EXPECT_TRUE(program.OnStartPage());
      EXPECT_EQ(program.Window->aktif_kullanici, -1);

      program.Dialogs.Answer(std::string("abc"));
      program.Enter("Şubat Dönemi");
      ASSERT_EQ(program.Dialogs.Requests().size(), 1u);
      EXPECT_EQ(program.Dialogs.Requests()[0].Caption, "@*Giriş Şifresi?");
      program.Shown();
      EXPECT_FALSE(program.OnStartPage());
      EXPECT_EQ(program.Window->aktif_kullanici, program.Id("Şubat Dönemi"));
      EXPECT_EQ(program.Window->fullPath_, a + "/");
      EXPECT_EQ(program.Window->windowTitle().toStdString(), "KORVADIN [Şubat Dönemi]");
      EXPECT_TRUE(program.Window->TGELEN->Active());
      SaveShot(*program.Window, "app_period_entered");
      program.Window->TGELEN->SetFilter("SN = 99");
      program.Window->TGELEN->SetFiltered(true);

      program.Leave();
      EXPECT_TRUE(program.OnStartPage());
      EXPECT_EQ(program.Window->aktif_kullanici, -1);
      EXPECT_FALSE(program.Window->TGELEN->Active());
      EXPECT_EQ(program.Window->windowTitle().toStdString(),
                "KORVADIN [ Ücretsiz Bir Yazılımdır ]");
      EXPECT_FALSE(program.Window->FormCanResize());

      // B has no password; it shows its own record with no filter left over.
      program.Enter("B");
      EXPECT_EQ(program.Shown(), std::vector<std::string>{});
      EXPECT_FALSE(program.Window->TGELEN->Filtered());
      EXPECT_EQ(program.Window->TGELEN->RecordCount(), 1);
      program.Leave();

      // A password typed with a blank at its end opens with that blank.
      program.Make("C", "abc ", true);
      program.Shown();
      program.Dialogs.Answer(std::string("abc "));
      program.Enter("C");
      EXPECT_EQ(program.Window->aktif_kullanici, program.Id("C"));
      program.Leave();
    }
    // A second start finds the table of periods and keeps its rows.
    TProgram again(Root);
    EXPECT_EQ(again.Rows(), 3);
  });
}

TEST(PeriodsTest, NumericFileNumbersAreMigratedAtTheFirstEntry) {
  InProgramProcess([](const std::string& Root) {
    TProgram program(Root);
    program.Make("Eski");
    const std::string folder = program.Folder("Eski") + "/";
    ExecIn(folder, "ALTER TABLE Gelen REDEFINE DNO INTEGER");
    program.Enter("Eski");
    EXPECT_EQ(program.Window->TGELEN->FieldByName("DNO")->DataType(), zplat::TFieldType::ftString);
    program.Leave();
    program.Enter("Eski");
    EXPECT_EQ(program.Window->TGELEN->FieldByName("DNO")->DataType(), zplat::TFieldType::ftString);
    program.Shown();
  });
}

TEST(PeriodsTest, ARowWhoseFolderIsGoneGoesOnlyOnYes) {
  InProgramProcess([](const std::string& Root) {
    TProgram program(Root);
    program.Make("Kayıp");
    fs::remove_all(program.Folder("Kayıp"));
    program.Shown();
    for (zplat::TModalResult answer : {zplat::mrNo, zplat::mrCancel}) {
      program.Dialogs.Answer(answer);
      program.Enter("Kayıp");
      EXPECT_EQ(program.Shown(), std::vector<std::string>{MISSING_ON_ENTRY});
      EXPECT_EQ(program.Rows(), 1);
    }
    program.Dialogs.Answer(zplat::mrYes);
    program.Enter("Kayıp");
    EXPECT_EQ(program.Rows(), 0);
    EXPECT_TRUE(program.OnStartPage());
    program.Shown();

    // With no periods the maintenance and password buttons only say so.
    zplat::RunGuarded([&] { program.Window->RzButton6Click(); });
    zplat::RunGuarded([&] { program.Window->RzButton9Click(); });
    const std::vector<zplat::TDialogRequest>& asked = program.Dialogs.Requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].Kind, "MessageBox");
    EXPECT_EQ(asked[0].Caption, "Dikkat");
    EXPECT_EQ(asked[0].Text, "Kayıtlı hiçbir dönem yok...");
    EXPECT_EQ(asked[1].Text, "TANIMLI DÖNEM YOK.");
    program.Shown();

    // Maintenance lets go of the period's database and the periods' table, and takes the
    // table up again afterwards.
    program.Make("Bakım");
    program.Enter("Bakım");
    program.Leave();
    EXPECT_TRUE(program.Window->dbnm->Connected());
    // The maintenance window shows modally: it is closed as soon as it is up, after checking
    // the period's database was let go while it showed.
    bool shown = false;
    bool connectedWhileShown = true;
    QTimer::singleShot(0, [&] {
      auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (window == nullptr) return;
      shown = true;
      connectedWhileShown = program.Window->dbnm->Connected();
      window->reject();
    });
    zplat::RunGuarded([&] { program.Window->RzButton6Click(); });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(connectedWhileShown);
    EXPECT_FALSE(program.Window->dbnm->Connected());
    EXPECT_TRUE(program.Window->TDONEM->Active());
    EXPECT_EQ(program.Shown(), std::vector<std::string>{MADE});
  });
}

TEST(PeriodsTest, DeletingRemovesTheTreeButNotWhatItCannotOrMustNot) {
  TTempDir outside;
  zeltim::test::WriteFileContents(outside.File("kalsın.txt"), "x");
  InProgramProcess([&](const std::string& Root) {
    TProgram program(Root);
    // Made in this run, entered and left: the whole tree goes.
    program.Make("Yeni", "x", false);
    program.Enter("Yeni");
    program.Leave();
    const std::string fresh = program.Folder("Yeni");
    zeltim::test::WriteFileContents(fresh + "/GelenEvrakDosyalar/.gizli", "x");
    // A wrong password is refused and the password box emptied; the tick alone is not enough.
    program.Select("Yeni");
    program.WithModal(
        [&](QDialog*) {
          program.DeletePeriod->Edit2->setText("y");
          program.DeletePeriod->CheckBox1->setChecked(true);
          program.DeletePeriod->RzButton1->click();
          EXPECT_TRUE(program.DeletePeriod->Edit2->text().isEmpty());
          program.DeletePeriod->Edit2->setText("x");
          program.DeletePeriod->CheckBox1->setChecked(false);
          program.DeletePeriod->RzButton1->click();
          EXPECT_TRUE(program.DeletePeriod->isVisible());
          program.DeletePeriod->RzButton2->click();
        },
        [&] { program.Window->RzButton3Click(); });
    EXPECT_EQ(program.Rows(), 1);
    EXPECT_EQ(program.Shown(), (std::vector<std::string>{MADE, "\r\nHatalı şifre."}));
    program.Delete("Yeni", "x");
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(program.Rows(), 0);

    // A read-only file stays with its folders; a link is removed, not followed.
    program.Make("Eski");
    const std::string old = program.Folder("Eski");
    const std::string kept = old + "/GidenEvrakDosyalar/3.pdf";
    zeltim::test::WriteFileContents(kept, "pdf");
    chmod(kept.c_str(), 0444);
    fs::create_directory_symlink(outside.Path(), old + "/GelenEvrakDosyalar/dışarı");
    // A data file no program can open as a table holds no one's work: it goes too.
    zeltim::test::WriteFileContents(old + "/bozuk.dat", "bu bir tablo değil");
    program.Delete("Eski", "");
    EXPECT_FALSE(fs::exists(old + "/bozuk.dat"));
    EXPECT_EQ(program.Rows(), 0);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(old + "/Gelen.dat"));
    EXPECT_FALSE(fs::exists(old + "/GelenEvrakDosyalar"));
    EXPECT_TRUE(fs::exists(outside.File("kalsın.txt")));
    EXPECT_EQ(program.Shown(), std::vector<std::string>{MADE});

    // Only a period's folder is ever deleted.
    for (const char* name : {"0", "-1", "x"}) fs::create_directories(Root + name);
    for (const std::string& folder : {Root, Root + "0", Root + "-1", Root + "x", outside.Path()}) {
      EXPECT_THROW(program.Window->delete_folder_tree(folder), zplat::Exception) << folder;
      EXPECT_TRUE(fs::exists(folder)) << folder;
    }
  });
}

TEST(PeriodsTest, FailedMakeAndEntryLeaveTheStartPageState) {
  TTempDir dir;
  const std::string root = dir.Path() + "kök/";
  InProgramProcess(root, [](const std::string& Root) {
    TProgram program(Root);
    program.Make("Dolu");
    program.Shown();
    fs::remove(program.Folder("Dolu") + "/Gelen.dat");
    program.Enter("Dolu");
    EXPECT_EQ(program.Shown().size(), 1u);  // the engine's error
    EXPECT_EQ(program.Window->aktif_kullanici, -1);
    EXPECT_FALSE(program.Window->dbnm->Connected());
    EXPECT_TRUE(program.OnStartPage());
  });

  // Another process holds "Donem" locked: the make fails, leaving no open append and no new
  // folder.
  zeltim::test::TChildProcess locker([&] {
    if (!zeltim::EngineInstance()) zeltim::InitializeZELTIMComponents();
    auto* table = new zeltim::TZELTIMTable();
    table->SetDatabaseName(root);
    table->SetTableName("Donem");
    table->Open();
    table->LockTable();
    return 0;
  });
  ASSERT_EQ(locker.Result(), 0);
  InProgramProcess(root, [](const std::string& Root) {
    TProgram program(Root);
    const auto before = std::distance(fs::directory_iterator(Root), fs::directory_iterator());
    program.Make("Kilitli");
    EXPECT_EQ(program.Shown().size(), 1u);
    EXPECT_EQ(program.Window->TDONEM->State(), zplat::TDataSetState::dsBrowse);
    EXPECT_EQ(program.Rows(), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(Root), fs::directory_iterator()), before);
  });
  locker.Release();
}

// A new name equal to a listed one but for letter case is refused, with letters paired as a
// Turkish clerk pairs them: "i" with "İ" and "ı" with "I", so "I" and "i" are different letters.
TEST(PeriodsTest, ANameEqualButForTurkishLetterCaseIsRefused) {
  const std::string refused = "İŞLEM DURDURULDU.\r\n\r\nGİRMEYE ÇALIŞTIĞINIZ DÖNEM TANIMLI.";
  struct TCase {
    const char* Listed;
    const char* Typed;
    bool Refused;
  };
  const TCase cases[] = {
      {"Yazı İşleri 2026", "YAZI İŞLERİ 2026", true},
      {"YAZI İŞLERİ 2026", "yazı işleri 2026", true},
      {"ILIK", "ılık", true},
      {"Defter", "DEFTER", true},
      {"şube çöğü", "ŞUBE ÇÖĞÜ", true},
      {"iğdir 2026", "Iğdır 2026", false},
      {"Iğdır 2026", "iğdir 2026", false},
      {"İzmir", "Izmir", false},
      {"ılık", "ilik", false},
  };
  InProgramProcess([&](const std::string& Root) {
    TProgram program(Root);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Listed) + " / " + c.Typed);
      program.Make(c.Listed);
      ASSERT_EQ(program.Shown(), std::vector<std::string>{MADE});
      const int rows = program.Rows();
      program.Make(c.Typed);
      EXPECT_EQ(program.Shown(), std::vector<std::string>{c.Refused ? refused : MADE});
      EXPECT_EQ(program.Rows(), c.Refused ? rows : rows + 1);
      // The next case starts from an empty list.
      while (program.Rows() > 0) {
        program.Window->TDONEM->First();
        program.Window->TDONEM->Delete();
      }
    }
  });
}

TEST(PeriodsTest, TheNewPeriodDialogKeepsItsTextsAndWantsAName) {
  InProgramProcess([](const std::string& Root) {
    TProgram program(Root);
    Tyeni_donem_& dialog = *program.NewPeriod;
    program.WithModal(
        [&](QDialog*) {
          dialog.Edit1->setText("  Mart ");
          dialog.Edit2->setText("gizli");
          dialog.RzButton2->click();
        },
        [&] { dialog.ShowModal(); });
    EXPECT_FALSE(dialog.drm);
    program.WithModal(
        [&](QDialog*) {
          EXPECT_EQ(dialog.Edit1->text().toStdString(), "  Mart ");
          EXPECT_EQ(dialog.Edit2->text().toStdString(), "gizli");
          dialog.Edit1->setText("   ");
          dialog.RzButton1->click();
          EXPECT_TRUE(dialog.isVisible());
          EXPECT_FALSE(dialog.drm);
          dialog.Edit1->setText("  Mart ");
          dialog.RzButton1->click();
        },
        [&] { dialog.ShowModal(); });
    EXPECT_TRUE(dialog.drm);
    EXPECT_EQ(dialog.Edit1->text().toStdString(), "Mart");
  });
}

// The start page at its designed size, held there, before the first entry (444 x 375) and
// after leaving a period (439 x 409): every control whole, the list as wide as its column.
TEST(PeriodsTest, StartPageKeepsItsDesignedSizeBeforeEnteringAndAfterLeaving) {
  InProgramProcess([](const std::string& Root) {
    TProgram program(Root);
    program.Make("Ocak 2026");
    program.Make("Şubat 2026");
    program.Shown();
    TKRV& window = *program.Window;
    const auto designed = [&](QSize Size, const std::string& Shot) {
      SCOPED_TRACE(Shot);
      QApplication::processEvents();
      EXPECT_EQ(window.size(), Size);
      EXPECT_FALSE(window.FormCanResize());
      window.resize(600, 500);
      QApplication::processEvents();
      EXPECT_EQ(window.size(), Size);
      // Every control shows whole inside the page.
      const QRect page = window.GirisPage->rect();
      for (QWidget* child : window.GirisPage->findChildren<QWidget*>()) {
        if (!child->isVisible() || child->parentWidget() != window.GirisPage) continue;
        EXPECT_TRUE(page.contains(child->geometry())) << child->metaObject()->className();
        if (auto* button = qobject_cast<QPushButton*>(child)) {
          EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
      }
      // The period list's one column fills most of its box, not half of it.
      EXPECT_GE(window.wwDBGrid1->columnWidth(0), window.wwDBGrid1->viewport()->width() * 3 / 4);
      SaveShot(window, Shot);
    };
    designed(QSize(444, 375), "app_start_page");
    program.Enter("Ocak 2026");
    EXPECT_FALSE(program.OnStartPage());
    EXPECT_TRUE(window.FormCanResize());
    program.Leave();
    EXPECT_TRUE(program.OnStartPage());
    designed(QSize(439, 409), "app_start_page_after_leaving");
    // And again after a second period: nothing is left over from the first visit.
    program.Enter("Şubat 2026");
    program.Leave();
    designed(QSize(439, 409), "app_start_page_after_leaving_again");
  });
}

// Every entry shows the registers maximised with the whole toolbar, none of its buttons behind
// "»", on a screen of 1280 by 1024: after leaving from a restored window too.
TEST(PeriodsTest, EveryEntryIsMaximisedWithTheWholeToolbar) {
  zeltim::test::TTempDir dir;
  const std::string screens = dir.File("ekran.json");
  zeltim::test::WriteFileContents(
      screens, R"({"screens": [{"name": "ekran", "x": 0, "y": 0, "width": 1280, "height": 1024,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  EXPECT_EQ(zeltim::test::RunInChildProcess([&] {
              setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
              return test::RunAsProgram(dir.Path() + "kök/", [](const std::string& Root) {
                TProgram program(Root);
                program.Make("Ocak 2026");
                program.Shown();
                TKRV& window = *program.Window;
                auto* bar = window.KayitlarPage->findChild<zplat::TToolBar*>();
                ASSERT_NE(bar, nullptr);
                ASSERT_EQ(window.screen()->availableGeometry().width(), 1280);
                for (int entry = 0; entry < 3; ++entry) {
                  SCOPED_TRACE(entry);
                  program.Enter("Ocak 2026");
                  QApplication::processEvents();
                  EXPECT_TRUE(window.isMaximized());
                  EXPECT_GE(window.frameGeometry().width(), 1280);
                  EXPECT_FALSE(bar->OverflowButton()->isVisible());
                  // The user restores the window to a small size before leaving.
                  window.showNormal();
                  window.resize(439, 409);
                  QApplication::processEvents();
                  program.Leave();
                }
              });
            }),
            0);
}

// Leaving a period from the reports page and entering one again opens the register ready for
// work: the record buttons enabled, the grid holding the focus, a typed key editing it.
TEST(PeriodsTest, AnEntryAfterLeavingFromTheReportsPageIsReadyForWork) {
  InProgramProcess([](const std::string& Root) {
    test::TRegisterProgram program(Root, "Şubat");
    program.AddRecord({{"YER", "Valilik"}});
    TKRV& window = program.Window();
    window.RAPORX->OnItem(0);  // "Diğer Raporlama Seçenekleri"
    ASSERT_EQ(window.RegisterPages->currentWidget(), window.RaporlarPage);
    ASSERT_FALSE(window.RzToolbarButton1->isEnabled());
    program.Leave();
    program.EnterPeriod("Şubat");
    EXPECT_EQ(window.RegisterPages->currentWidget(), window.GelenPage);
    for (QToolButton* button :
         {window.RzToolbarButton1, window.RzToolbarButton2, window.RzToolbarButton4,
          window.RzToolbarButton9, window.RzToolbarButton11, window.RzToolbarButton3})
      EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    // The main window's focus, which the keys reach when the window is in front.
    QWidget* focused = window.focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused == window.WWGELEN || window.WWGELEN->isAncestorOf(focused))
        << focused->metaObject()->className();
    // The grid opens at its first column, "Sıra No"; Tab goes on to "Geldiği Yer". Each key to
    // the focus of the moment: the first opens the cell's editor.
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    for (const char key : std::string("Kaymakam")) QTest::keyClick(window.focusWidget(), key);
    EXPECT_EQ(window.TGELEN->State(), zplat::TDataSetState::dsEdit);
    auto* editor = qobject_cast<QLineEdit*>(window.focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(window.WWGELEN->isAncestorOf(editor));
    EXPECT_EQ(editor->text().toStdString(), "Kaymakam");
    program.Screenshot("app_entry_after_reports_page");
    program.Click(window.RzToolbarButton4);  // "İptal"
    EXPECT_EQ(window.TGELEN->FieldByName("YER")->AsString(), "Valilik");
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
  });
}

// A period a colleague's program works in is not deleted: the row, the tables and the
// attachment folders stay, and the clerk is told why. Once the colleague has left it, the
// period goes whole.
TEST(PeriodsTest, APeriodAnotherProgramWorksInIsNotDeleted) {
  TTempDir dir;
  const std::string root = dir.Path() + "kök/";
  const auto step = [&](const std::string& Name) { return root + Name; };
  InProgramProcess(root, [](const std::string& Root) {
    test::TRegisterProgram program(Root, "Ortak");
    program.AddRecord({{"YER", "ilk"}});
  });
  zeltim::test::TChildProcess colleague([&] {
    return test::RunAsProgram(root, [&](const std::string& Root) {
      test::TRegisterProgram program(Root, "");
      program.EnterPeriod("Ortak");
      test::MeetAt(step("içeride"), step("denendi"));
      // The colleague's save after the refused deletion lands in the period still listed.
      program.AddRecord({{"YER", "meslektaş"}});
      EXPECT_EQ(program.Shown(), std::vector<std::string>{});
      program.Leave();
      test::MeetAt(step("çıktı"), step("silindi"));
    });
  });
  InProgramProcess(root, [&](const std::string& Root) {
    test::TRegisterProgram program(Root, "");
    TKRV& window = program.Window();
    const auto remove = [&] {
      ASSERT_TRUE(window.TDONEM->Locate("DONEM_ADI", zplat::TVariant(std::string("Ortak")), 0));
      program.ClickModal(window.RzButton3, [](QDialog*) {
        donem_sil->CheckBox1->setChecked(true);
        donem_sil->RzButton1->click();
      });
    };
    ASSERT_TRUE(window.TDONEM->Locate("DONEM_ADI", zplat::TVariant(std::string("Ortak")), 0));
    const std::string folder =
        Root + std::to_string(window.TDONEM->FieldByName("REF_ID")->AsInteger()) + "/";
    test::MeetAt(step("silecek"), step("içeride"));
    remove();
    EXPECT_EQ(program.Shown(), std::vector<std::string>{IN_USE});
    EXPECT_EQ(window.TDONEM->RecordCount(), 1);
    for (const char* kept : {"Gelen.dat", "Giden.dat", "ggFiles.dat", "ggFiles.idx",
                             "GelenEvrakDosyalar", "GidenEvrakDosyalar"})
      EXPECT_TRUE(fs::exists(folder + kept)) << kept;
    test::MeetAt(step("denendi"), step("çıktı"));
    const std::vector<std::string> expected = {"ilk", "meslektaş"};
    std::vector<std::string> places;
    {
      zeltim::TZELTIMTable reader;
      reader.SetDatabaseName(folder);
      reader.SetTableName("Gelen");
      reader.SetIndexFieldNames("SN");
      reader.Open();
      for (reader.First(); !reader.Eof(); reader.Next())
        places.push_back(reader.FieldByName("YER")->AsString());
    }
    EXPECT_EQ(places, expected);
    remove();
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
    EXPECT_EQ(window.TDONEM->RecordCount(), 0);
    // The colleague's program still has the folder's database open, not its tables: only the
    // engine's lock file of that database may stay until it closes.
    if (fs::exists(folder)) {
      for (const auto& left : fs::recursive_directory_iterator(folder))
        EXPECT_EQ(left.path().filename(), "zeltim.lck");
    }
    test::MeetAt(step("silindi"), step("çıktı"));
  });
  EXPECT_EQ(colleague.Result(), 0);
  colleague.Release();
}

}  // namespace
}  // namespace korvadin
