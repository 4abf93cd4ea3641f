// The reminders of a period on real tables with the program's clock set: which records are
// listed at entry for the days set, which tab shows, and how the window and its lists end.
// Each test runs in a child process with its own application object and components.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dates/program_dates.h"
#include "app/dialogs/new_period_dialog.h"
#include "app/main_window/krv_window.h"
#include "app/reminders/reminder_window.h"
#include "app/settings/program_values.h"
#include "app/settings/settings_file.h"
#include "components/engine/components_unit.h"
#include "components/query/zeltim_query.h"
#include "components/table/zeltim_table.h"
#include "platform/db/fields/field.h"
#include "platform/rtl/date_time.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/grid/data_grid.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

namespace fs = std::filesystem;

// Runs SQL in Folder through a query of its own.
void ExecIn(const std::string& Folder, const std::string& SQL) {
  zeltim::TZELTIMQuery query;
  query.SetDatabaseName(Folder);
  query.SQL().SetText(SQL);
  query.ExecSQL();
}

void SaveShot(QWidget& Window, const std::string& Name) {
  const QString folder = QStringLiteral(ZELTIM_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  QApplication::processEvents();
  Window.grab().save(folder + "/" + QString::fromStdString(Name) + ".png");
}

// The main window with the forms reminders use, over a fresh data root, on 15.09.2026.
struct TReminderProgram {
  explicit TReminderProgram(const std::string& Root) {
    program_folder = Root;
    Window = std::make_unique<TKRV>();
    NewPeriod = std::make_unique<Tyeni_donem_>();
    Reminders = std::make_unique<Tuyari_sistemi>();
    Window->show();
    QApplication::processEvents();
  }
  ~TReminderProgram() {
    Reminders.reset();
    NewPeriod.reset();
    Window.reset();
  }

  // Makes a period and returns its folder with "/".
  std::string Make(const std::string& Name) {
    QTimer::singleShot(0, [&] {
      NewPeriod->Edit1->setText(QString::fromStdString(Name));
      NewPeriod->RzButton1->click();
    });
    zplat::RunGuarded([&] { Window->RzButton1Click(); });
    return program_folder + std::to_string(Window->TDONEM->FieldByName("REF_ID")->AsInteger()) +
           "/";
  }
  void Enter(const std::string& Name) {
    ASSERT_TRUE(Window->TDONEM->Locate("DONEM_ADI", zplat::TVariant(Name), 0));
    zplat::RunGuarded([&] { Window->RzButton2Click(); });
  }
  void Leave() {
    zplat::RunGuarded([&] { Window->RzToolbarButton10Click(); });
  }
  // The serial numbers a reminder list holds, in its order; none when it is closed.
  static std::vector<int> Listed(zeltim::TZELTIMQuery& List) {
    std::vector<int> serials;
    if (!List.Active()) return serials;
    for (List.First(); !List.Eof(); List.Next())
      serials.push_back(List.FieldByName("SN")->AsInteger());
    return serials;
  }

  zplat::TScriptedDialogs Dialogs;
  zplat::TDialogServiceOverride Use{Dialogs};
  TProgramClockOverride Clock{[] { return zplat::EncodeDate(2026, 9, 15) + 0.5; }};
  std::unique_ptr<TKRV> Window;
  std::unique_ptr<Tyeni_donem_> NewPeriod;
  std::unique_ptr<Tuyari_sistemi> Reminders;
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
    ApplyProgramDateFormat();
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

TEST(RemindersTest, ListsOnlyTheRecordsDueOnTheReminderDay) {
  InProgramProcess([](const std::string& Root) {
    TReminderProgram program(Root);
    const std::string folder = program.Make("Eylül");
    // Today is 15.09.2026: due today, tomorrow, the day after tomorrow, overdue, never.
    const char* const records[] = {
        "Gelen (SN, YER, UYARI_TARIH) VALUES (1, 'Bugün', '2026-09-15')",
        "Gelen (SN, YER, UYARI_TARIH) VALUES (2, 'Yarın', '2026-09-16')",
        "Gelen (SN, YER, UYARI_TARIH) VALUES (3, 'Öbür gün', '2026-09-17')",
        "Gelen (SN, YER, UYARI_TARIH) VALUES (4, 'Geçmiş', '2026-09-14')",
        "Gelen (SN, YER) VALUES (5, 'Tarihsiz')",
        "Giden (SN, YER, UYARI_TARIH) VALUES (7, 'Öbür gün', '2026-09-17')",
        "Giden (SN, YER, UYARI_TARIH) VALUES (8, 'Üç gün sonra', '2026-09-18')"};
    for (const char* record : records) ExecIn(folder, std::string("INSERT INTO ") + record);
    struct TCase {
      int32_t Days;
      std::vector<int> Incoming, Outgoing;
      QWidget* Tab;  // the tab shown; none when the window stays hidden
    };
    Tuyari_sistemi& window = *program.Reminders;
    // With both lists filled the tab stays as the case before left it.
    const std::vector<TCase> cases = {
        {0, {1}, {}, window.TabSheet1},          {3, {}, {8}, window.TabSheet2},
        {2, {3}, {7}, window.TabSheet2},         {1, {2}, {}, window.TabSheet1},
        {2, {3}, {7}, window.TabSheet1},         {5, {}, {}, nullptr},
        {-1, {4}, {}, window.TabSheet1},         {2147483647, {}, {}, nullptr},
        {-2147483647 - 1, {}, {}, nullptr},
    };
    for (const TCase& due : cases) {
      SCOPED_TRACE(due.Days);
      WriteEarlyWarningDays(due.Days);
      program.Enter("Eylül");
      EXPECT_NE(program.Window->Notebook1->currentWidget(), program.Window->GirisPage);
      EXPECT_EQ(TReminderProgram::Listed(*program.Window->SQL_Gelen), due.Incoming);
      EXPECT_EQ(TReminderProgram::Listed(*program.Window->SQL_Giden), due.Outgoing);
      EXPECT_EQ(window.isVisible(), due.Tab != nullptr);
      if (due.Tab == nullptr) {
        EXPECT_FALSE(program.Window->SQL_Gelen->Active());
        EXPECT_FALSE(program.Window->SQL_Giden->Active());
      } else {
        EXPECT_EQ(window.PageControl1->currentWidget(), due.Tab);
      }
      if (due.Days == 2 && due.Tab == window.TabSheet2) {
        SaveShot(window, "app_reminders_outgoing");
        window.PageControl1->setCurrentWidget(window.TabSheet1);
        SaveShot(window, "app_reminders_incoming");
      }
      // Leaving closes the window with its lists.
      program.Leave();
      EXPECT_FALSE(window.isVisible());
      EXPECT_FALSE(program.Window->SQL_Gelen->Active());
      EXPECT_FALSE(program.Window->SQL_Giden->Active());
    }
    EXPECT_TRUE(program.Dialogs.Requests().size() == 1u) << "only the period's making";

    // "Tamam" closes the window and its lists as the close box does.
    WriteEarlyWarningDays(0);
    program.Enter("Eylül");
    ASSERT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    window.Button1->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(program.Window->SQL_Gelen->Active());
    EXPECT_FALSE(program.Window->SQL_Giden->Active());
    program.Leave();
  });
}

TEST(RemindersTest, TheGridsShowTheRegisterColumnsUnderTheirTitles) {
  InProgramProcess([](const std::string& Root) {
    TReminderProgram program(Root);
    Tuyari_sistemi& window = *program.Reminders;
    EXPECT_EQ(window.windowTitle().toStdString(), "Gelen/Giden Evrak Uyarısı");
    EXPECT_EQ(window.PageControl1->tabText(0).toStdString(), "Gelen Evraklar");
    EXPECT_EQ(window.PageControl1->tabText(1).toStdString(), "Giden Evraklar");
    const auto shown = [](zplat::TDataGrid& Grid) {
      std::vector<std::string> columns;
      for (const zplat::TGridColumn& column : Grid.Columns())
        columns.push_back(column.FieldName + " " + std::to_string(column.DisplayWidth) + " " +
                          column.Title);
      return columns;
    };
    std::vector<std::string> incoming = {
        "UYARI_TARIH 10 Uyarı Tarihi", "SN 10 Sn",       "YER 40 Geldiği Yer",
        "NOSU 20 Nosu",                "TARIH 10 Tarihi", "CINSI 30 Cinsi",
        "EKI 30 Eki",                  "OZU 30 Özü",      "CNO 30 Cevap No",
        "DNO 10 Dosya No",             "BIRIM_ADI 30 Geldiği Birim"};
    EXPECT_EQ(shown(*window.wwDBGrid1), incoming);
    std::vector<std::string> outgoing = incoming;
    outgoing[3] = "NOSU 30 Nosu";
    outgoing[10] = "BIRIM_ADI 30 Gittiği Birim";
    EXPECT_EQ(shown(*window.wwDBGrid2), outgoing);
    // Every register column has its field; the record number is kept hidden.
    zeltim::TZELTIMQuery& list = *program.Window->SQL_Gelen;
    ASSERT_EQ(list.FieldCount(), 12);
    EXPECT_FALSE(list.FieldByName("REF_ID")->Visible());
    EXPECT_TRUE(list.FieldByName("UYARI_TARIH")->Visible());
  });
}

}  // namespace
}  // namespace korvadin
