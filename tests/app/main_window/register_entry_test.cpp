// Entering records as a clerk does, through the real widgets: keys typed into the focused
// cell, Tab and Enter, the toolbar's "Yeni" and "Kaydet" clicked; error boxes that take the
// focus as real ones do; and two program processes on one period, where a colleague's edit
// or change of a record meets this clerk's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/exit/exit_dialog.h"
#include "app/main_window/krv_window.h"
#include "components/table/zeltim_table.h"
#include "platform/db/fields/field.h"
#include "platform/db/types/dataset_state.h"
#include "platform/ui/dialogs/qt_dialogs.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/record_view/record_view.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

namespace fs = std::filesystem;
using test::InProgramProcess;
using test::TRegisterProgram;
using zplat::TDataSetState;

// Records every box as the scripted service does, and shows each as a real message box that
// takes the focus from the window until it is closed, as the user's boxes do.
class TFocusTakingBoxes : public zplat::TScriptedDialogs {
 public:
  zplat::TModalResult MessageBox(const std::string& Text, const std::string& Caption,
                                 zplat::TMsgDlgButtons Buttons, zplat::TMsgBoxIcon Icon,
                                 int DefaultButton) override {
    const zplat::TModalResult Result =
        TScriptedDialogs::MessageBox(Text, Caption, Buttons, Icon, DefaultButton);
    TakeFocus(Text);
    return Result;
  }
  zplat::TModalResult MessageDlg(const std::string& Text, zplat::TMsgDlgType Type,
                                 zplat::TMsgDlgButtons Buttons) override {
    const zplat::TModalResult Result = TScriptedDialogs::MessageDlg(Text, Type, Buttons);
    TakeFocus(Text);
    return Result;
  }
  void ShowMessage(const std::string& Text) override {
    TScriptedDialogs::ShowMessage(Text);
    TakeFocus(Text);
  }

 private:
  static void TakeFocus(const std::string& Text) {
    // The window the box covered is active again when it closes, as a window manager makes it.
    QWidget* covered = QApplication::activeWindow();
    QMessageBox box(covered);
    box.setText(QString::fromStdString(Text));
    // Closed once it is the active window, so the focus has left the window behind it.
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (QApplication::activeWindow() == &box || ++polls > 400) box.done(0);
    });
    poll.start(5);
    box.exec();
    if (covered != nullptr) {
      covered->activateWindow();
      QApplication::processEvents();
    }
  }
};

// The clerk at the keyboard of one program.
class TClerk {
 public:
  explicit TClerk(TRegisterProgram& Program) : FProgram(Program), FUse(Boxes) {
    Program.Window().activateWindow();
    QApplication::processEvents();
  }

  TKRV& Window() const { return FProgram.Window(); }
  zplat::TDataGrid& Grid() const { return Window().ActiveGrid(); }
  zeltim::TZELTIMTable& Register() const { return Window().ActiveRegister(); }

  // Each character as a key press into the focused control.
  void Type(const QString& Text) {
    for (QChar c : Text) {
      const int key = c.unicode() < 128 ? c.toUpper().unicode() : int(Qt::Key_unknown);
      Send(key, QString(c));
    }
  }
  void Press(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    Send(Key, QString(), Modifiers);
  }
  void Click(QWidget* Button) {
    QTest::mouseClick(Button, Qt::LeftButton);
    QApplication::processEvents();
  }
  // The grid's current cell put on Row's Field, as a click there does.
  void PutCell(int Row, const std::string& Field) {
    Grid().setFocus();
    Grid().SetSelectedField(Field);
    Grid().setCurrentIndex(Grid().model()->index(Row, Grid().currentIndex().column()));
    QApplication::processEvents();
  }
  QLineEdit* OpenEditor() const {
    for (QLineEdit* editor : Grid().findChildren<QLineEdit*>())
      if (editor->isVisible()) return editor;
    return nullptr;
  }
  std::string CellText(int Row, const std::string& Field) const {
    zplat::TDataGrid& grid = Grid();
    const std::string current = grid.SelectedField();
    grid.SetSelectedField(Field);
    const int column = grid.currentIndex().column();
    grid.SetSelectedField(current);
    return grid.model()->index(Row, column).data().toString().toStdString();
  }
  // The texts of the boxes shown since the last call.
  std::vector<std::string> Shown() {
    std::vector<std::string> shown;
    for (const zplat::TDialogRequest& request : Boxes.Requests()) shown.push_back(request.Text);
    Boxes.Clear();
    return shown;
  }

  TFocusTakingBoxes Boxes;

 private:
  void Send(int Key, const QString& Text, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget();
    if (to == nullptr) to = &Window();
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers, Text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Modifiers, Text);
    QApplication::sendEvent(to, &release);
    QApplication::processEvents();
  }

  TRegisterProgram& FProgram;
  zplat::TDialogServiceOverride FUse;
};

// The register's rows in serial-number order: place and number.
using TRows = std::vector<std::pair<std::string, std::string>>;

TRows StoredRows(const std::string& Folder, const char* Table) {
  zeltim::TZELTIMTable reader;
  reader.SetDatabaseName(Folder);
  reader.SetTableName(Table);
  reader.SetIndexFieldNames("SN");
  reader.Open();
  TRows rows;
  for (reader.First(); !reader.Eof(); reader.Next())
    rows.emplace_back(reader.FieldByName("YER")->AsString(),
                      reader.FieldByName("NOSU")->AsString());
  return rows;
}

TEST(RegisterEntryTest, EntrySequencesAddRecordsAndNeverChangeAnExistingOne) {
  // A step: "Y" and "K" click "Yeni" and "Kaydet", "Tab" and "Enter" press the key, "R"
  // makes the grid show more rows (a refresh of its rows), any other text is typed.
  struct TCase {
    const char* Name;
    std::vector<const char*> Steps;
    TRows Added;
  };
  const std::vector<TCase> cases = {
      {"Kaydet then Yeni",
       {"Y", "Ankara", "Tab", "12", "K", "Y", "İzmir", "Tab", "13", "K", "Y", "Van", "K"},
       {{"Ankara", "12"}, {"İzmir", "13"}, {"Van", ""}}},
      {"Yeni twice",
       {"Y", "Y", "Bursa", "Tab", "4", "K", "Y", "Y", "Muş", "K"},
       {{"Bursa", "4"}, {"Muş", ""}}},
      {"Enter between cells",
       {"Y", "Rize", "Enter", "7", "Enter", "K", "Y", "Kars", "Enter", "K"},
       {{"Rize", "7"}, {"Kars", ""}}},
      {"Yeni without Kaydet",
       {"Y", "Sivas", "Tab", "1", "Y", "Tokat", "Tab", "2", "K"},
       {{"Sivas", "1"}, {"Tokat", "2"}}},
      {"a refresh while typing",
       {"Y", "Edirne", "R", "Tab", "9", "R", "K", "Y", "Kilis", "K"},
       {{"Edirne", "9"}, {"Kilis", ""}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    InProgramProcess([&](const std::string& Root) {
      TRegisterProgram program(Root);
      program.AddRecord({{"YER", "Gümrük"}, {"NOSU", "G-1"}});
      program.AddRecord({{"YER", "Maliye"}, {"NOSU", "M-2"}});
      TClerk clerk(program);
      TKRV& window = program.Window();
      window.resize(1000, 500);
      QApplication::processEvents();
      for (const std::string step : c.Steps) {
        if (step == "Y") {
          clerk.Click(window.RzToolbarButton1);
          // Always a new empty row with the cursor on the place's column.
          EXPECT_EQ(clerk.Register().State(), TDataSetState::dsInsert) << step;
          EXPECT_EQ(clerk.Grid().SelectedField(), "YER");
        } else if (step == "K") {
          clerk.Click(window.RzToolbarButton2);
          EXPECT_EQ(clerk.OpenEditor(), nullptr) << "Kaydet leaves the editor open";
        } else if (step == "Tab") {
          clerk.Press(Qt::Key_Tab);
        } else if (step == "Enter") {
          clerk.Press(Qt::Key_Return);
        } else if (step == "R") {
          // The grid shows one row, then all again: its rows are read anew, twice.
          const TDataSetState before = clerk.Register().State();
          zplat::TDataGrid& grid = clerk.Grid();
          const QSize size = grid.size();
          grid.resize(size.width(), grid.horizontalHeader()->height() + 40);
          QApplication::processEvents();
          grid.resize(size);
          QApplication::processEvents();
          EXPECT_EQ(clerk.Register().State(), before);
        } else {
          clerk.Type(QString::fromStdString(step));
        }
      }
      EXPECT_EQ(clerk.Shown(), std::vector<std::string>{});
      TRows expected = {{"Gümrük", "G-1"}, {"Maliye", "M-2"}};
      expected.insert(expected.end(), c.Added.begin(), c.Added.end());
      EXPECT_EQ(StoredRows(program.PeriodFolder(), "Gelen"), expected);
      if (std::string(c.Name) == "Kaydet then Yeni") program.Screenshot("app_register_entries");
    });
  }
}

TEST(RegisterEntryTest, ARefusedDateKeepsItsCellAndOneBoxSaysWhy) {
  zeltim::test::TTempDir dir;
  InProgramProcess(dir.Path() + "kök/", "tr_TR", [](const std::string& Root) {
    TRegisterProgram program(Root);
    TClerk clerk(program);
    clerk.Click(program.Window().RzToolbarButton1);
    clerk.Type("Ankara");
    clerk.Press(Qt::Key_Tab);
    clerk.Press(Qt::Key_Tab);
    ASSERT_EQ(clerk.Grid().SelectedField(), "TARIH");
    clerk.Type("31.02.2026");
    clerk.Press(Qt::Key_Return);
    EXPECT_EQ(clerk.Shown(), std::vector<std::string>{"'31.02.2026' geçerli bir tarih değil"});
    // The typed text stays in its cell with the focus, for correction.
    EXPECT_EQ(clerk.Grid().SelectedField(), "TARIH");
    QLineEdit* editor = clerk.OpenEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), "31.02.2026");
    EXPECT_EQ(QApplication::focusWidget(), editor);
    program.Screenshot("app_register_refused_date");
    // "Kaydet" with the refused text saves nothing and says it once more, once.
    clerk.Click(program.Window().RzToolbarButton2);
    EXPECT_EQ(clerk.Shown().size(), 1u);
    EXPECT_EQ(clerk.Register().State(), TDataSetState::dsInsert);
    EXPECT_EQ(program.SerialNumbers(), std::vector<double>{});

    editor = clerk.OpenEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    clerk.Type("28.02.2026");
    clerk.Press(Qt::Key_Return);
    EXPECT_EQ(clerk.Grid().SelectedField(), "CINSI");
    clerk.Type("Yazı");
    clerk.Click(program.Window().RzToolbarButton2);
    EXPECT_EQ(clerk.Shown(), std::vector<std::string>{});
    zeltim::TZELTIMTable& gelen = clerk.Register();
    EXPECT_EQ(gelen.FieldByName("TARIH")->AsString(), "28.02.2026");
    EXPECT_EQ(gelen.FieldByName("CINSI")->AsString(), "Yazı");
    EXPECT_EQ(gelen.FieldByName("YER")->AsString(), "Ankara");
  });
}

TEST(RegisterEntryTest, AFailedSaveShowsOneBox) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root);
    program.AddRecord({{"YER", "Gümrük"}});
    TClerk clerk(program);
    // A serial number typed twice breaks the unique index: one box, the values kept.
    clerk.Click(program.Window().RzToolbarButton1);
    clerk.Press(Qt::Key_Backtab);
    ASSERT_EQ(clerk.Grid().SelectedField(), "SN");
    clerk.Type("1");
    clerk.Press(Qt::Key_Tab);
    clerk.Type("İkinci");
    clerk.Click(program.Window().RzToolbarButton2);
    EXPECT_EQ(clerk.Shown().size(), 1u);
    EXPECT_EQ(clerk.Register().State(), TDataSetState::dsInsert);
    EXPECT_EQ(clerk.Register().FieldByName("YER")->AsString(), "İkinci");
  });
}

TEST(RegisterEntryTest, AReadOnlyPeriodSaysSoInTurkishOnce) {
  zeltim::test::TTempDir dir;
  const std::string root = dir.Path() + "kök/";
  InProgramProcess(root, [](const std::string& Root) {
    TRegisterProgram program(Root, "Arşiv");
    program.AddRecord({{"YER", "Gümrük"}});
    for (const auto& entry : fs::directory_iterator(program.PeriodFolder()))
      if (entry.is_regular_file()) chmod(entry.path().c_str(), 0444);
  });
  InProgramProcess(root, "tr_TR", [](const std::string& Root) {
    TRegisterProgram program(Root, "");
    program.EnterPeriod("Arşiv");
    TClerk clerk(program);
    ASSERT_FALSE(clerk.Register().CanModify());
    clerk.PutCell(0, "YER");
    clerk.Type("x");
    const std::vector<std::string> typed = clerk.Shown();
    clerk.Click(program.Window().RzToolbarButton2);
    const std::vector<std::string> saved = clerk.Shown();
    for (const std::vector<std::string>* shown : {&typed, &saved}) {
      ASSERT_EQ(shown->size(), 1u);
      EXPECT_NE(shown->front().find("Salt okunur bir veri kümesi değiştirilemez"),
                std::string::npos)
          << shown->front();
    }
    EXPECT_EQ(clerk.OpenEditor(), nullptr);
    EXPECT_EQ(clerk.CellText(0, "YER"), "Gümrük");
  });
}

// The exit and leaving a period first save the entry being typed, as "Kaydet" does; a save
// that is refused says why in one box and keeps the clerk where he was, with what he typed,
// until he corrects it or cancels it with Escape.
TEST(RegisterEntryTest, TheExitAndLeavingAPeriodSaveTheEntryBeingTyped) {
  // A step: "Y" clicks "Yeni", "E" puts the cell on the first record's place, "Tab" and
  // "Backtab" press the key, any other text is typed.
  struct TCase {
    const char* Name;
    std::vector<const char*> Steps;
    bool Refused;
    TRows Stored;
  };
  const TRows before = {{"Gümrük", "G-1"}};
  const std::vector<TCase> cases = {
      {"a new entry", {"Y", "Ankara", "Tab", "12"}, false, {{"Gümrük", "G-1"}, {"Ankara", "12"}}},
      {"a changed entry", {"E", "Maliye"}, false, {{"Maliye", "G-1"}}},
      {"an invalid date", {"Y", "Ankara", "Tab", "Tab", "31.02.2026"}, true, before},
      {"a serial number taken", {"Y", "Backtab", "1", "Tab", "İkinci"}, true, before},
  };
  for (const bool exit : {true, false}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(exit ? "the exit, " : "leaving, ") + c.Name);
      InProgramProcess([&](const std::string& Root) {
        TRegisterProgram program(Root);
        program.AddRecord({{"YER", "Gümrük"}, {"NOSU", "G-1"}});
        TKRV& window = program.Window();
        TClerk clerk(program);
        for (const std::string step : c.Steps) {
          if (step == "Y") {
            clerk.Click(window.RzToolbarButton1);
          } else if (step == "E") {
            clerk.PutCell(0, "YER");
          } else if (step == "Tab") {
            clerk.Press(Qt::Key_Tab);
          } else if (step == "Backtab") {
            clerk.Press(Qt::Key_Backtab);
          } else {
            clerk.Type(QString::fromStdString(step));
          }
        }
        ASSERT_NE(clerk.OpenEditor(), nullptr) << "the last text is still being typed";
        // The exit is the window's close box answered with "Evet", without a backup, each
        // time the exit dialog shows.
        int asked = 0;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
          if (!cikis_formu->isVisible()) return;
          ++asked;
          cikis_formu->CheckBox1->setChecked(false);
          cikis_formu->Button1->click();
        });
        answer.start(5);
        const auto leave = [&] {
          if (!exit) return clerk.Click(window.RzToolbarButton10);
          zplat::RunGuarded([&] { window.close(); });
          QApplication::processEvents();
        };
        const auto left = [&] {
          return exit ? !window.isVisible() : window.Notebook1->currentWidget() == window.GirisPage;
        };
        leave();
        if (c.Refused) {
          EXPECT_EQ(clerk.Shown().size(), 1u);
          EXPECT_EQ(asked, 0) << "the exit asked while the entry was refused";
          EXPECT_FALSE(left());
          EXPECT_NE(clerk.Register().State(), TDataSetState::dsBrowse);
          // Escape closes the cell, a second one cancels the entry; then the way is free.
          clerk.Press(Qt::Key_Escape);
          if (clerk.Register().State() != TDataSetState::dsBrowse) clerk.Press(Qt::Key_Escape);
          EXPECT_EQ(clerk.Register().State(), TDataSetState::dsBrowse);
          leave();
        }
        EXPECT_EQ(clerk.Shown(), std::vector<std::string>{});
        EXPECT_EQ(asked, exit ? 1 : 0);
        EXPECT_TRUE(left());
        EXPECT_EQ(StoredRows(program.PeriodFolder(), "Gelen"), c.Stored);
      });
    }
  }
}

// Two clerks on one period, each a program process of its own; Step names a meeting point.
class TTwoClerks {
 public:
  TTwoClerks() : FRoot(FDir.Path() + "kök/") {
    InProgramProcess(FRoot, [](const std::string& Root) {
      TRegisterProgram program(Root, "Ortak");
      for (const char* place : {"Gümrük", "Maliye", "Tapu"}) program.AddRecord({{"YER", place}});
      program.Click(program.Window().GIDENX);
      program.AddRecord({{"YER", "Valilik"}});
    });
  }
  std::string Step(const std::string& Name) const { return FRoot + Name; }
  // A clerk's program process with the period entered.
  int Run(const std::function<void(TRegisterProgram&)>& Body) const {
    return test::RunAsProgram(FRoot, [&](const std::string& Root) {
      TRegisterProgram program(Root, "");
      program.EnterPeriod("Ortak");
      Body(program);
    });
  }
  // Waits for both clerks' processes, then runs Check on the period's folder in a program
  // process of its own.
  void Finish(zeltim::test::TChildProcess& One, zeltim::test::TChildProcess& Other,
              const std::function<void(const std::string& Folder)>& Check) const {
    EXPECT_EQ(One.Result(), 0);
    EXPECT_EQ(Other.Result(), 0);
    One.Release();
    Other.Release();
    InProgramProcess(FRoot, [&](const std::string& Root) {
      TRegisterProgram program(Root, "");
      program.EnterPeriod("Ortak");
      Check(program.PeriodFolder());
    });
  }

 private:
  zeltim::test::TTempDir FDir;
  std::string FRoot;
};

TEST(RegisterEntryTest, AColleaguesKeyOnARecordBeingTypedIsRefusedAndTheFirstSaveStands) {
  TTwoClerks clerks;
  const auto step = [&](const char* Name) { return clerks.Step(Name); };
  zeltim::test::TChildProcess first([&] {
    return clerks.Run([&](TRegisterProgram& program) {
      TClerk clerk(program);
      clerk.PutCell(0, "YER");
      clerk.Type("Gümrük Müdürlüğü");
      EXPECT_EQ(clerk.Register().State(), TDataSetState::dsEdit);
      test::MeetAt(step("yazıyor"), step("reddedildi"));
      clerk.Click(program.Window().RzToolbarButton2);
      EXPECT_EQ(clerk.Shown(), std::vector<std::string>{});
      test::MeetAt(step("kaydetti"), step("kaydetti"));
    });
  });
  zeltim::test::TChildProcess second([&] {
    return clerks.Run([&](TRegisterProgram& program) {
      TClerk clerk(program);
      clerk.PutCell(0, "YER");
      test::MeetAt(step("bakıyor"), step("yazıyor"));
      clerk.Type("Y");
      const std::vector<std::string> shown = clerk.Shown();
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find("Cannot lock record"), std::string::npos) << shown[0];
      EXPECT_EQ(clerk.Register().State(), TDataSetState::dsBrowse);
      EXPECT_EQ(clerk.OpenEditor(), nullptr);
      EXPECT_EQ(clerk.CellText(0, "YER"), "Gümrük");
      program.Screenshot("app_register_colleague_refused");
      test::MeetAt(step("reddedildi"), step("kaydetti"));
    });
  });
  clerks.Finish(first, second, [](const std::string& Folder) {
    EXPECT_EQ(StoredRows(Folder, "Gelen"),
              (TRows{{"Gümrük Müdürlüğü", ""}, {"Maliye", ""}, {"Tapu", ""}}));
  });
}

TEST(RegisterEntryTest, AnEditOfARowAColleagueChangedOrDeletedIsRefusedOnce) {
  TTwoClerks clerks;
  const auto step = [&](const std::string& Name) { return clerks.Step(Name); };
  // The colleague changes a record, deletes the last one, changes another, then deletes the
  // only record of the outgoing register, each while this clerk's grid shows it. The clerk
  // types into the row shown, or presses "Kaydet" on it (the third change).
  const std::vector<const char*> changes = {
      "UPDATE Gelen SET YER = 'Gümrük, düzeltildi' WHERE YER = 'Gümrük'",
      "DELETE FROM Gelen WHERE YER = 'Tapu'",
      "UPDATE Gelen SET YER = 'Maliye, düzeltildi' WHERE YER = 'Maliye'", "DELETE FROM Giden"};
  // What the row shown holds after the refusal: the stored version, or the next record (none
  // in the empty register) where the record was deleted.
  const std::vector<const char*> shownAfter = {"Gümrük, düzeltildi", "", "Maliye, düzeltildi", ""};
  zeltim::test::TChildProcess colleague([&] {
    return clerks.Run([&](TRegisterProgram& program) {
      for (size_t i = 0; i < changes.size(); ++i) {
        test::MeetAt(step("hazır " + std::to_string(i)), step("gösteriyor " + std::to_string(i)));
        test::ExecIn(program.PeriodFolder(), changes[i]);
        test::MeetAt(step("değişti " + std::to_string(i)), step("değişti " + std::to_string(i)));
      }
    });
  });
  zeltim::test::TChildProcess user([&] {
    return clerks.Run([&](TRegisterProgram& program) {
      TClerk clerk(program);
      for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(changes[i]);
        const int row = i == 1 ? 2 : i == 2 ? 1 : 0;
        if (i == 3) clerk.Click(program.Window().GIDENX);
        clerk.PutCell(row, "YER");
        test::MeetAt(step("gösteriyor " + std::to_string(i)), step("değişti " + std::to_string(i)));
        if (i == 2) {
          clerk.Click(program.Window().RzToolbarButton2);
        } else {
          clerk.Type("x");
        }
        const std::vector<std::string> shown = clerk.Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("Record has been changed or deleted"), std::string::npos)
            << shown[0];
        EXPECT_EQ(clerk.Register().State(), TDataSetState::dsBrowse);
        EXPECT_EQ(clerk.OpenEditor(), nullptr);
        // The row now shows what is stored, so the clerk sees the colleague's change and the
        // next key or save works on the current version.
        EXPECT_EQ(clerk.CellText(row, "YER"), shownAfter[i]);
        EXPECT_EQ(clerk.Register().RecordCount(), i == 0 ? 3 : i == 3 ? 0 : 2);
        if (i == 2) {
          clerk.Click(program.Window().RzToolbarButton2);
          EXPECT_EQ(clerk.Shown(), std::vector<std::string>{});
        }
      }
      // The next key edits the stored version of the first row.
      clerk.Click(program.Window().GELENX);
      clerk.PutCell(0, "NOSU");
      clerk.Type("7");
      EXPECT_EQ(clerk.Shown(), std::vector<std::string>{});
      EXPECT_EQ(clerk.Register().State(), TDataSetState::dsEdit);
      clerk.Click(program.Window().RzToolbarButton2);
      EXPECT_EQ(clerk.Shown(), std::vector<std::string>{});
    });
  });
  clerks.Finish(colleague, user, [](const std::string& Folder) {
    EXPECT_EQ(StoredRows(Folder, "Gelen"),
              (TRows{{"Gümrük, düzeltildi", "7"}, {"Maliye, düzeltildi", ""}}));
    EXPECT_EQ(StoredRows(Folder, "Giden"), TRows{});
  });
}

// The error boxes are the real boxes a clerk sees (and are recorded); every question is
// answered by the script. What the box does with keys typed ahead is part of what is tested.
class TRealErrorBoxes : public zplat::TScriptedDialogs {
 public:
  zplat::TModalResult MessageBox(const std::string& Text, const std::string& Caption,
                                 zplat::TMsgDlgButtons Buttons, zplat::TMsgBoxIcon Icon,
                                 int DefaultButton) override {
    if (Icon != zplat::TMsgBoxIcon::Error)
      return TScriptedDialogs::MessageBox(Text, Caption, Buttons, Icon, DefaultButton);
    Errors.push_back(Text);
    // A box no typing closes (a failure elsewhere) is closed at once, so the test goes on.
    if (!FTyping) Post([] { PressEnterOnBox(); });
    return zplat::TQtDialogs().MessageBox(Text, Caption, Buttons, Icon, DefaultButton);
  }
  // The error texts since the last call; cleared.
  std::vector<std::string> TakeErrors() { return std::exchange(Errors, {}); }

  // A fast typist: Start (a click, or nothing) and every key of Ahead are queued before the
  // first of them is handled, as keys wait for a program that is busy. Each key goes to the
  // control that has the focus when its turn comes, in the modal window in front (a box that
  // came up gets the keys, as a window manager gives it the focus), else in Main. Then a box
  // still up is closed by Enter, as the clerk closes it after reading. Returns when all of it
  // was handled.
  void TypeAhead(QWidget& Main, const std::function<void()>& Start, const QString& Ahead) {
    FTyping = true;
    if (Start) Post(Start);
    for (QChar c : Ahead) {
      Post([&Main, c] {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr || !window->isVisible()) window = &Main;
        QWidget* to = window->focusWidget() != nullptr ? window->focusWidget() : window;
        const int key = c.unicode() < 128 ? c.toUpper().unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(to, &release);
      });
    }
    Post([] { PressEnterOnBox(); });
    bool done = false;
    Post([&done] { done = true; });
    while (!done) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    FTyping = false;
  }

 private:
  static void Post(std::function<void()> Call) {
    QMetaObject::invokeMethod(qApp, std::move(Call), Qt::QueuedConnection);
  }
  static void PressEnterOnBox() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      QTest::keyClick(box, Qt::Key_Return);
  }

  std::vector<std::string> Errors;
  bool FTyping = false;
};

// A colleague changes or deletes a record this clerk's window shows; the clerk, not knowing,
// types "Karar yazısı" into it fast, in the grid and in the record view, or presses "Sil". One
// box says the record changed; the keys typed before the clerk saw the stored record never
// reach it, and the next "Sil" deletes the stored version.
TEST(RegisterEntryTest, KeysTypedIntoARowAColleagueChangedNeverReachItAndSilWorksAfterOneBox) {
  TTwoClerks clerks;
  const auto step = [&](const std::string& Name) { return clerks.Step(Name); };
  const std::vector<const char*> changes = {
      "UPDATE Gelen SET YER = 'Gümrük, düzeltildi' WHERE YER = 'Gümrük'",
      "DELETE FROM Gelen WHERE YER = 'Tapu'",
      "UPDATE Gelen SET YER = 'Maliye, düzeltildi' WHERE YER = 'Maliye'",
      "UPDATE Gelen SET NOSU = '12' WHERE YER = 'Gümrük, düzeltildi'"};
  zeltim::test::TChildProcess colleague([&] {
    return clerks.Run([&](TRegisterProgram& program) {
      for (size_t i = 0; i < changes.size(); ++i) {
        test::MeetAt(step("hazır " + std::to_string(i)), step("gösteriyor " + std::to_string(i)));
        test::ExecIn(program.PeriodFolder(), changes[i]);
        test::MeetAt(step("değişti " + std::to_string(i)), step("değişti " + std::to_string(i)));
      }
    });
  });
  zeltim::test::TChildProcess user([&] {
    return clerks.Run([&](TRegisterProgram& program) {
      TClerk clerk(program);
      TRealErrorBoxes boxes;
      zplat::TDialogServiceOverride use(boxes);
      TKRV& window = program.Window();
      const auto meet = [&](size_t i) {
        test::MeetAt(step("gösteriyor " + std::to_string(i)), step("değişti " + std::to_string(i)));
      };
      const auto refusedOnce = [&] {
        const std::vector<std::string> errors = boxes.TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Record has been changed or deleted"), std::string::npos)
            << errors[0];
        EXPECT_EQ(clerk.Register().State(), TDataSetState::dsBrowse);
      };

      // The grid: a changed row, then a deleted one (the count follows it out).
      for (size_t i : {0u, 1u}) {
        SCOPED_TRACE(changes[i]);
        const int row = i == 0 ? 0 : 2;
        clerk.PutCell(row, "YER");
        meet(i);
        boxes.TypeAhead(window, {}, QStringLiteral("Karar yazısı"));
        refusedOnce();
        EXPECT_EQ(clerk.OpenEditor(), nullptr);
        EXPECT_EQ(clerk.Grid().SelectedField(), "YER");
        EXPECT_EQ(clerk.CellText(0, "YER"), "Gümrük, düzeltildi");
        EXPECT_EQ(clerk.Register().RecordCount(), i == 0 ? 3 : 2);
        EXPECT_EQ(clerk.Grid().model()->rowCount(), i == 0 ? 3 : 2);
        EXPECT_EQ(program.CountText(),
                  i == 0 ? "Gelen Evrak Kayıt Sayısı ->3" : "Gelen Evrak Kayıt Sayısı ->2");
        // Where the typing did reach the row, it goes, so the next steps start alike.
        for (int k = 0; k < 3 && clerk.Register().State() != TDataSetState::dsBrowse; ++k)
          clerk.Press(Qt::Key_Escape);
      }
      program.Screenshot("app_register_typed_ahead_refused");

      // The record view on the second record.
      clerk.PutCell(1, "YER");
      program.ClickModal(window.RzToolbarButton3, [&](QDialog* dialog) {
        auto* view = static_cast<zplat::TRecordView*>(dialog);
        auto* place = static_cast<QLineEdit*>(view->Editor("YER"));
        place->setFocus();
        QApplication::processEvents();
        meet(2);
        boxes.TypeAhead(window, {}, QStringLiteral("Karar yazısı"));
        refusedOnce();
        EXPECT_EQ(place->text().toStdString(), "Maliye, düzeltildi");
        EXPECT_EQ(place->cursorPosition(), place->text().size());
        test::SaveScreenshot(*view, "app_record_view_typed_ahead_refused");
        if (clerk.Register().State() != TDataSetState::dsBrowse) clerk.Register().Cancel();
        view->done(QDialog::Rejected);
      });
      EXPECT_EQ(clerk.Register().State(), TDataSetState::dsBrowse);

      // "Sil" on the first record: refused once, then it deletes the stored version.
      clerk.PutCell(0, "YER");
      meet(3);
      boxes.Answer(zplat::mrYes);
      boxes.TypeAhead(window, [&] { window.RzToolbarButton9->click(); }, {});
      refusedOnce();
      EXPECT_EQ(clerk.CellText(0, "NOSU"), "12");
      boxes.Answer(zplat::mrYes);
      boxes.TypeAhead(window, [&] { window.RzToolbarButton9->click(); }, {});
      EXPECT_EQ(boxes.TakeErrors(), std::vector<std::string>{});
      EXPECT_EQ(program.CountText(), "Gelen Evrak Kayıt Sayısı ->1");
    });
  });
  clerks.Finish(colleague, user, [](const std::string& Folder) {
    EXPECT_EQ(StoredRows(Folder, "Gelen"), (TRows{{"Maliye, düzeltildi", ""}}));
  });
}

}  // namespace
}  // namespace korvadin
