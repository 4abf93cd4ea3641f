// The table maintenance window on a data root made by the program's own SQL: the files it
// lists (attachment folders, links and hidden folders left out), the verify report read back
// by Python, a damaged index found and repaired, optimising, and the runs an engine failure
// stops.
#include "app/maintenance/maintenance_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data/data_layout.h"
#include "app/data/table_creation.h"
#include "app/maintenance/maintenance_report.h"
#include "app/maintenance/show_maintenance_window.h"
#include "app/settings/program_values.h"
#include "components/database/zeltim_database.h"
#include "components/engine/components_unit.h"
#include "components/engine/zeltim_engine.h"
#include "components/query/zeltim_query.h"
#include "components/session/zeltim_session.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/shell/shell.h"
#include "tests/app/maintenance/maintenance_test_support.h"
#include "tests/app/support/opened_files.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"
#include "tests/support/screenshot_dir.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

namespace fs = std::filesystem;
using zeltim::test::ReadFileContents;
using zeltim::test::TTempDir;
using zeltim::test::WriteFileContents;

// Each test gets its own folder with the periods table and the tables of periods 1 and 2. The
// engine, the session and the folder globals belong to the process, so TearDown has to undo what
// SetUp did or the next test would start on the former one's state.
class MaintenanceWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt picks its platform when the application object is made, so this has to come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) Application = std::make_unique<QApplication>(Argc, Argv);
  }
  static void TearDownTestSuite() { Application.reset(); }

  void SetUp() override {
    if (!zeltim::EngineInstance()) zeltim::InitializeZELTIMComponents();
    program_folder = FDir.Path();
    data_folder = program_folder;
    zeltim::TZELTIMQuery query;
    CreatePeriodsTable(query);
    for (int period : {1, 2}) {
      fs::create_directories(PeriodFolder(period));
      CreatePeriodTables(query, PeriodFolder(period));
    }
  }
  void TearDown() override {
    // The window goes before the connections and the engine. FDir, a member, is destroyed after
    // TearDown has returned, when the tables have been let go.
    FWindow.reset();
    zeltim::MainSession()->SetKeepConnections(true);
    zeltim::MainSession()->DropConnections();
    zeltim::EngineComponent()->SetActive(false);
    data_folder.clear();
    ClearProgramValues();
  }

  // Made at the first call, so a test can put its files in place beforehand. The list itself is
  // filled when the window is shown.
  Tzeltim_bakimformu& Window() {
    if (!FWindow) FWindow = std::make_unique<Tzeltim_bakimformu>();
    return *FWindow;
  }
  // Showing a visible window does nothing in Qt, so it is hidden first. The new show scans the
  // folders again and ends the state a failed run leaves.
  void ShowAgain() {
    Window().hide();
    Window().show();
  }
  // Keeps the order of the rows, so a position in the result can be compared with currentRow().
  std::vector<std::string> Listed() {
    std::vector<std::string> files;
    for (int i = 0; i < Window().DATLIST->count(); ++i)
      files.push_back(Window().DATLIST->item(i)->text().toStdString());
    return files;
  }
  // click() runs the connected handler before it returns, so callers can check the report and the
  // dialogs straight after.
  void Run(TMaintenanceOperation Operation) {
    Window().SetOperation(Operation);
    Window().lblstart->click();
  }

  // The tables in the order the window lists them.
  static std::vector<std::string> Tables() {
    // One periods table and three tables for each of two periods make seven paths. The tests
    // compare by position, so this order matters.
    std::vector<std::string> files = {PeriodsDataFile()};
    for (int period : {1, 2})
      for (const char* table : {INCOMING_TABLE, ATTACHMENTS_TABLE, OUTGOING_TABLE})
        files.push_back(TableDataFile(PeriodFolder(period), table));
    return files;
  }

  // QApplication keeps referring to argc and argv for as long as it lives, so they are static
  // rather than locals of SetUpTestSuite.
  static int Argc;
  static char Name[];
  static char* Argv[];
  static std::unique_ptr<QApplication> Application;

  TTempDir FDir;
  // Catches what the window hands the desktop to open.
  test::TOpenedFiles FOpened;
  // Has to stand before FUseDialogs, which is built from it and has to be destroyed first.
  zplat::TScriptedDialogs FDialogs;
  zplat::TDialogServiceOverride FUseDialogs{FDialogs};
  std::unique_ptr<Tzeltim_bakimformu> FWindow;
};

int MaintenanceWindowTest::Argc = 1;
char MaintenanceWindowTest::Name[] = "test_app";
char* MaintenanceWindowTest::Argv[] = {Name, nullptr};
std::unique_ptr<QApplication> MaintenanceWindowTest::Application;

TEST_F(MaintenanceWindowTest, ListsEveryTableAndVerifiesThemIntoTheReport) {
  // Copies of users' files in the attachment folders (in any case), a hidden folder, a link
  // back up to the root and a pipe named like a table: none of them is entered or listed.
  fs::create_directories(AttachmentFolder(1, TRegister::Incoming));
  WriteFileContents(AttachmentFolder(1, TRegister::Incoming) + "5.dat", "kullanıcının dosyası");
  fs::create_directories(PeriodFolder(2) + "gidenevrakdosyalar");
  WriteFileContents(PeriodFolder(2) + "gidenevrakdosyalar/7.DAT", "ek");
  fs::create_directories(program_folder + ".gizli");
  WriteFileContents(program_folder + ".gizli/a.dat", "gizli");
  // Followed, this link would lead the scan round in a circle and list the same tables again.
  fs::create_directory_symlink(program_folder, PeriodFolder(1) + "geri");
  // Opening a pipe that has no writer for reading would block, so treating it as a table could
  // hang the run.
  ASSERT_EQ(mkfifo((PeriodFolder(2) + "boru.dat").c_str(), 0600), 0);

  Window().show();
  EXPECT_EQ(Listed(), Tables());
  EXPECT_EQ(Window().windowTitle().toStdString(), ".: Veri Tabanı Bakım Formu :.");
  EXPECT_EQ(Window().lbldrm->text().toStdString(), "İşleme tabi tutulacak dosya listesi");
  EXPECT_EQ(Window().lblstart->text().toStdString(), "İŞLEME BAŞLA");
  EXPECT_EQ(Window().SECENEK->title().toStdString(), "İşlem Türü");
  EXPECT_EQ(Window().Operation(), moVerify);

  Run(moVerify);
  EXPECT_EQ(islem_suruyor, 0);
  // A complete run ends on the first row, whereas a failed one stays on the row of the file that
  // stopped it.
  EXPECT_EQ(Window().DATLIST->currentRow(), 0);
  EXPECT_TRUE(FDialogs.Requests().empty());
  // The whole list is compared, so the report must have been opened exactly once.
  EXPECT_EQ(FOpened.Files(), std::vector<std::string>{MaintenanceReportFile()});
  EXPECT_EQ(fs::status(MaintenanceReportFile()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  // Python reads the bytes: UTF-8 lines ended by CR LF, the heading, its dashes and one verdict
  // per table, nothing else.
  std::string expected = MaintenanceReportFile() + "\n" + REPORT_HEADING + "\n";
  std::string dashes;
  // The first dash has no space before it and the other 30 do, which gives 1 + 30 * 2 = 61
  // characters.
  for (int i = 0; i < 31; ++i) dashes += i ? " -" : "-";
  expected += dashes + "\n";
  for (const std::string& table : Tables()) expected += REPORT_SOUND + table + "\n";
  // Python splits the input at "\n"; a trailing one would yield an empty last line and so an extra
  // CR LF in the wanted bytes.
  expected.pop_back();
  std::string output;
  // The first input line names the report and the rest are its wanted lines. On a difference the
  // script prints the report itself, which then appears in the failure message.
  ASSERT_TRUE(zeltim::test::RunPython(R"(
import sys
lines = sys.stdin.buffer.read().decode("utf-8").split("\n")
with open(lines[0], "rb") as report:
    text = report.read()
wanted = "".join(line + "\r\n" for line in lines[1:]).encode("utf-8")
print("same" if text == wanted else text.decode("utf-8", "replace"))
)",
                                      output, expected))
      << output;
  EXPECT_EQ(output, "same\n");

  const QString shots = QString::fromStdString(zeltim::test::ScreenshotDir());
  fs::create_directories(shots.toStdString());
  // Lets pending layout and paint events run before the picture is taken.
  QApplication::processEvents();
  EXPECT_TRUE(Window().grab().save(shots + "/maintenance_window.png"));

  // The report lives only as long as the window.
  Window().reject();
  EXPECT_FALSE(fs::exists(MaintenanceReportFile()));
}

TEST_F(MaintenanceWindowTest, ADamagedIndexIsFoundRepairedAndTheTablesOptimised) {
  zeltim::TZELTIMQuery query;
  // The table needs a record, otherwise its index would hold no key to drop. The query is closed
  // before the index is changed beneath it.
  query.SetDatabaseName(PeriodFolder(1));
  query.SQL().SetText("INSERT INTO Gelen (SN, YER) VALUES (1, 'Ankara')");
  query.ExecSQL();
  query.Close();
  const std::string damaged = TableDataFile(PeriodFolder(1), INCOMING_TABLE);
  test::DropFirstKey(PeriodFolder(1), INCOMING_TABLE, 1);

  Window().show();
  // A file gone between the scan and its turn gets no line.
  const std::string gone = TableDataFile(PeriodFolder(2), OUTGOING_TABLE);
  // Removed after show() has filled the list, so the run still comes to this name and finds no
  // file.
  fs::remove(gone);
  std::vector<std::string> tables = Tables();
  // The removed table is the last of the seven, so six verdicts are expected and each report has
  // eight lines.
  tables.erase(std::find(tables.begin(), tables.end(), gone));

  struct Case {
    TMaintenanceOperation Operation;
    const char* Verdict;
  };
  // The order matters, as each run works on what the former one left: verifying reports the damage
  // without mending it, repairing mends it, and the second verifying finds the table sound.
  const Case cases[] = {
      {moVerify, REPORT_DAMAGED},
      {moRepair, REPORT_REPAIRED},
      {moVerify, REPORT_SOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Verdict);
    Run(c.Operation);
    const std::vector<std::string> lines = test::MaintenanceReportLines();
    // The heading, its dashes and the verdicts: the engine's own log stays out of the report.
    ASSERT_EQ(lines.size(), tables.size() + 2);
    // The verdicts start after two lines. The damaged table is tables[1], so lines[3] carries the
    // case's verdict and the others stay sound.
    for (size_t i = 0; i < tables.size(); ++i)
      EXPECT_EQ(lines[2 + i], (tables[i] == damaged ? c.Verdict : REPORT_SOUND) + tables[i]);
  }
  // One opening for each of the three runs.
  EXPECT_EQ(FOpened.Files().size(), 3u);

  // Optimising shows its message alone and keeps the former files beside the table.
  DeleteMaintenanceReport();
  FDialogs.Clear();
  Run(moOptimize);
  ASSERT_EQ(FDialogs.Requests().size(), 1u);
  EXPECT_EQ(FDialogs.Requests()[0].Kind, "MessageDlg");
  EXPECT_EQ(FDialogs.Requests()[0].Text, OPTIMIZE_DONE);
  EXPECT_EQ(FDialogs.Requests()[0].Type, zplat::TMsgDlgType::mtInformation);
  EXPECT_FALSE(fs::exists(MaintenanceReportFile()));
  // Still three: optimising opened no report.
  EXPECT_EQ(FOpened.Files().size(), 3u);
  for (const char* extension : {".dbk", ".ibk"})
    EXPECT_TRUE(fs::exists(PeriodFolder(1) + INCOMING_TABLE + extension)) << extension;
  EXPECT_EQ(islem_suruyor, 0);
}

// Each case goes through a failing run, a second start that must do nothing, and a full run after
// the window is shown again with the obstacle gone.
TEST_F(MaintenanceWindowTest, AnEngineFailureStopsTheRunUntilTheWindowIsShownAgain) {
  const std::string held = TableDataFile(PeriodFolder(1), OUTGOING_TABLE);
  const std::string junk = PeriodFolder(1) + "x.dat";
  struct Case {
    std::string Failing;
    const char* Error;
  };
  const Case cases[] = {
      {held, "ZELTIM Engine Error # 11013 Access denied to table or backup file 'Giden'"},
      {junk, "ZELTIM Engine Error # 9217 Error reading from the table or backup file 'x'"},
  };
  for (const Case& c : cases) {
    const std::string& failing = c.Failing;
    SCOPED_TRACE(failing);
    // The former case ends with a good report, which would spoil the check that a failing run
    // leaves none.
    DeleteMaintenanceReport();
    // Declared outside the branch so that the table stays held during the run below, until holder
    // is reset.
    std::unique_ptr<zeltim::test::TChildProcess> holder;
    if (failing == held) {
      const std::string folder = PeriodFolder(1);
      holder = std::make_unique<zeltim::test::TChildProcess>([folder] {
        // The child sets the engine up afresh before it starts a session of its own.
        zeltim::TDataEngine& engine = *zeltim::GetDataEngine();
        engine.Reset();
        engine.Initialize("zeltim.lck");
        zeltim::TDataSession* session = nullptr;
        engine.StartDataSession(session);
        // Nothing deletes the cursor here, so the table is still open when the function returns.
        auto* cursor =
            new zeltim::TDataCursor(session->OpenDataDirectory("Main", folder, false, false, true));
        cursor->SetTableName(OUTGOING_TABLE);
        cursor->SetExclusive(true);
        cursor->OpenCursor(false);
        return 0;
      });
      // The result comes after OpenCursor, so the table is already held when the run starts.
      ASSERT_EQ(holder->Result(), 0);
    } else {
      // The ".dat" name gets the file listed, and its text makes the engine fail on reading it.
      WriteFileContents(junk, "bu bir tablo değil");
    }
    FDialogs.Clear();
    ShowAgain();
    const std::vector<std::string> listed = Listed();
    // A name that is missing gives at == listed.size(), which the next check refuses.
    const int at = int(std::find(listed.begin(), listed.end(), failing) - listed.begin());
    ASSERT_LT(at, int(listed.size()));

    Run(moVerify);
    ASSERT_EQ(FDialogs.Requests().size(), 1u);
    EXPECT_EQ(FDialogs.Requests()[0].Kind, "MessageBox");
    EXPECT_EQ(FDialogs.Requests()[0].Icon, zplat::TMsgBoxIcon::Error);
    EXPECT_EQ(FDialogs.Requests()[0].Text, c.Error);
    EXPECT_FALSE(fs::exists(MaintenanceReportFile()));
    EXPECT_EQ(Window().DATLIST->currentRow(), at);
    EXPECT_EQ(islem_suruyor, 1);
    // The start button is dead: nothing runs, nothing is shown.
    Run(moRepair);
    // Still the one message of the failed run.
    EXPECT_EQ(FDialogs.Requests().size(), 1u);
    EXPECT_FALSE(fs::exists(MaintenanceReportFile()));

    // Both steps suit either case: resetting an empty holder does nothing, and removing a file
    // that does not exist is no error.
    holder.reset();
    fs::remove(junk);
    ShowAgain();
    EXPECT_EQ(islem_suruyor, 0);
    Run(moVerify);
    // The requests were not cleared, so an unchanged count shows that the good run put up no
    // message.
    EXPECT_EQ(FDialogs.Requests().size(), 1u);
    const std::vector<std::string> lines = test::MaintenanceReportLines();
    ASSERT_EQ(lines.size(), Tables().size() + 2);
    for (size_t i = 0; i < Tables().size(); ++i)
      EXPECT_EQ(lines[2 + i], REPORT_SOUND + Tables()[i]);
  }
}

TEST_F(MaintenanceWindowTest, TheMainWindowShowsItModallyOverTheDataRoot) {
  // Emptied so that the listing cannot rest on the value SetUp gave it.
  data_folder.clear();
  std::vector<std::string> listed;
  // ShowMaintenanceWindow does not return while the window is up, so the check is queued
  // beforehand and runs from the modal loop.
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    // Any other dialog leaves the list empty but is still closed below, so the test fails on the
    // comparison instead of hanging.
    if (auto* maintenance = dynamic_cast<Tzeltim_bakimformu*>(window)) {
      for (int i = 0; i < maintenance->DATLIST->count(); ++i)
        listed.push_back(maintenance->DATLIST->item(i)->text().toStdString());
    }
    // Ends the modal loop and lets ShowMaintenanceWindow return.
    window->reject();
  });
  ShowMaintenanceWindow(nullptr);
  EXPECT_EQ(listed, Tables());
}

// When nothing shows the report (no desktop opener on the PATH, or one that ends in failure as
// the desktop's does with 3 for a type it has no program for), the report is shown in a text
// window of the program's own, where it stays readable after the maintenance window, and with
// it the file, has gone.
TEST(MaintenanceReportTest, WhenNothingShowsTheReportTheProgramShowsItsText) {
  for (const int status : {-1, 3}) {  // -1: no opener at all
    SCOPED_TRACE(status);
    TTempDir dir;
    fs::create_directories(dir.File("boş"));
    test::InProgramProcess(dir.Path() + "kök/", "tr_TR", [&](const std::string& Root) {
      test::TRegisterProgram program(Root);
      program.Leave();
      // Filled only for status 3, and kept out here so that what it recorded can still be read
      // after the window has closed.
      std::optional<test::TOpenedFiles> opener;
      if (status < 0) {
        // The folder is empty, so no opener can be found by name.
        setenv("PATH", dir.File("boş").c_str(), 1);
      } else {
        opener.emplace(status);
      }
      program.ClickModal(program.Window().RzButton6, [&](QDialog* Dialog) {
        auto& maintenance = *static_cast<Tzeltim_bakimformu*>(Dialog);
        maintenance.SetOperation(moVerify);
        maintenance.lblstart->click();
        maintenance.reject();
      });
      // An opener's failure is known only once it has ended, by which time the window has been
      // closed. The waiting has to come before the requests are checked.
      zplat::WaitForOpeners();
      EXPECT_FALSE(fs::exists(MaintenanceReportFile()));
      if (opener) {
        EXPECT_EQ(opener->Files(), std::vector<std::string>{MaintenanceReportFile()});
      }
      // This root has one period, so the heading and the dashes are followed by four verdicts: the
      // periods table and three others.
      std::string expected = std::string(REPORT_HEADING) + "\r\n" + ReportDashLine() + "\r\n";
      expected += REPORT_SOUND + PeriodsDataFile() + "\r\n";
      for (const char* table : {INCOMING_TABLE, ATTACHMENTS_TABLE, OUTGOING_TABLE})
        expected += REPORT_SOUND + TableDataFile(PeriodFolder(1), table) + "\r\n";
      // Stops here unless there is exactly one request, since the next line takes the first.
      ASSERT_EQ(program.Requests().size(), 1u);
      const zplat::TDialogRequest shown = program.Requests()[0];
      EXPECT_EQ(shown.Kind, "ShowText");
      EXPECT_EQ(shown.Caption, MaintenanceReportFile());
      EXPECT_EQ(shown.Text, expected);
    });
  }
}

}  // namespace
}  // namespace korvadin
