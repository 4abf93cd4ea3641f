// The reminders of a period on real tables with the program's clock set: which records are
// listed at entry for the days set, which tab shows, and how the window and its lists end.
// Each test runs the program's forms in a child process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "app/attachments/attachments_window.h"
#include "app/dates/program_dates.h"
#include "app/exit/exit_dialog.h"
#include "app/main_window/krv_window.h"
#include "app/reminders/reminder_window.h"
#include "app/settings/settings_file.h"
#include "components/query/zeltim_query.h"
#include "components/table/zeltim_table.h"
#include "platform/db/fields/field.h"
#include "platform/rtl/date_time.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/record_view/record_view.h"
#include "tests/app/support/register_fixture.h"

namespace korvadin {
namespace {

using test::ExecIn;
using test::InProgramProcess;
using test::TRegisterProgram;

// The serial numbers a reminder list holds, in its order; none when it is closed.
std::vector<int> Listed(zeltim::TZELTIMQuery& List) {
  std::vector<int> serials;
  if (!List.Active()) return serials;
  for (List.First(); !List.Eof(); List.Next())
    serials.push_back(List.FieldByName("SN")->AsInteger());
  return serials;
}

zplat::TDateTime Today() { return zplat::EncodeDate(2026, 9, 15) + 0.5; }

TEST(RemindersTest, ListsOnlyTheRecordsDueOnTheReminderDay) {
  InProgramProcess([](const std::string& Root) {
    TProgramClockOverride clock(Today);
    TRegisterProgram program(Root, "Eylül");
    const std::string folder = program.PeriodFolder();
    program.Leave();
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
    Tuyari_sistemi& window = *uyari_sistemi;
    // With both lists filled the tab stays as the case before left it.
    const std::vector<TCase> cases = {
        {0, {1}, {}, window.TabSheet1},     {3, {}, {8}, window.TabSheet2},
        {2, {3}, {7}, window.TabSheet2},    {1, {2}, {}, window.TabSheet1},
        {2, {3}, {7}, window.TabSheet1},    {5, {}, {}, nullptr},
        {-1, {4}, {}, window.TabSheet1},    {2147483647, {}, {}, nullptr},
        {-2147483647 - 1, {}, {}, nullptr},
    };
    for (const TCase& due : cases) {
      SCOPED_TRACE(due.Days);
      WriteEarlyWarningDays(due.Days);
      program.EnterPeriod("Eylül");
      EXPECT_NE(program.Window().aktif_kullanici, -1);
      EXPECT_EQ(Listed(*program.Window().SQL_Gelen), due.Incoming);
      EXPECT_EQ(Listed(*program.Window().SQL_Giden), due.Outgoing);
      EXPECT_EQ(window.isVisible(), due.Tab != nullptr);
      if (due.Tab == nullptr) {
        EXPECT_FALSE(program.Window().SQL_Gelen->Active());
        EXPECT_FALSE(program.Window().SQL_Giden->Active());
      } else {
        EXPECT_EQ(window.PageControl1->currentWidget(), due.Tab);
      }
      if (due.Days == 2 && due.Tab == window.TabSheet2) {
        program.Screenshot("app_reminders_outgoing", &window);
        window.PageControl1->setCurrentWidget(window.TabSheet1);
        program.Screenshot("app_reminders_incoming", &window);
      }
      // Leaving closes the window with its lists.
      program.Leave();
      EXPECT_FALSE(window.isVisible());
      EXPECT_FALSE(program.Window().SQL_Gelen->Active());
      EXPECT_FALSE(program.Window().SQL_Giden->Active());
    }
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});

    // "Tamam", and Escape wherever the focus is in the window, close the window and its lists
    // as the close box does.
    WriteEarlyWarningDays(0);
    for (const bool escape : {false, true}) {
      SCOPED_TRACE(escape);
      program.EnterPeriod("Eylül");
      ASSERT_TRUE(window.isVisible());
      if (escape) {
        program.Key(Qt::Key_Escape, window.wwDBGrid1);
      } else {
        program.Click(window.Button1);
      }
      EXPECT_FALSE(window.isVisible());
      EXPECT_FALSE(program.Window().SQL_Gelen->Active());
      EXPECT_FALSE(program.Window().SQL_Giden->Active());
      program.Leave();
    }
  });
}

TEST(RemindersTest, TheGridsShowTheRegisterColumnsUnderTheirTitles) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root, "");
    Tuyari_sistemi& window = *uyari_sistemi;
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
    std::vector<std::string> incoming = {"UYARI_TARIH 10 Uyarı Tarihi",
                                         "SN 10 Sn",
                                         "YER 40 Geldiği Yer",
                                         "NOSU 20 Nosu",
                                         "TARIH 10 Tarihi",
                                         "CINSI 30 Cinsi",
                                         "EKI 30 Eki",
                                         "OZU 30 Özü",
                                         "CNO 30 Cevap No",
                                         "DNO 10 Dosya No",
                                         "BIRIM_ADI 30 Geldiği Birim"};
    EXPECT_EQ(shown(*window.wwDBGrid1), incoming);
    std::vector<std::string> outgoing = incoming;
    outgoing[3] = "NOSU 30 Nosu";
    outgoing[10] = "BIRIM_ADI 30 Gittiği Birim";
    EXPECT_EQ(shown(*window.wwDBGrid2), outgoing);
    // Every register column has its field; the record number is kept hidden.
    zeltim::TZELTIMQuery& list = *program.Window().SQL_Gelen;
    ASSERT_EQ(list.FieldCount(), 12);
    EXPECT_FALSE(list.FieldByName("REF_ID")->Visible());
    EXPECT_TRUE(list.FieldByName("UYARI_TARIH")->Visible());
  });
}

TEST(RemindersTest, AttachmentsOpenForTheListedRecordWhileItExists) {
  InProgramProcess([](const std::string& Root) {
    TProgramClockOverride clock(Today);
    TRegisterProgram program(Root, "Kasım");
    const std::string folder = program.PeriodFolder();
    program.Leave();
    for (const char* record : {"Gelen (SN, YER) VALUES (1, 'Bugün değil')",
                               "Gelen (SN, YER, UYARI_TARIH) VALUES (2, 'Bugün', '2026-09-15')",
                               "Giden (SN, YER, UYARI_TARIH) VALUES (1, 'Bugün', '2026-09-15')"})
      ExecIn(folder, std::string("INSERT INTO ") + record);
    WriteEarlyWarningDays(0);
    program.EnterPeriod("Kasım");
    Tuyari_sistemi& window = *uyari_sistemi;
    ASSERT_TRUE(window.isVisible());
    TKRV& main = program.Window();
    // The register's grid shows another record than the reminder's.
    ASSERT_TRUE(main.TGELEN->Locate("SN", zplat::TVariant(1.0), 0));
    const auto record = [&](const char* Table, double Serial) {
      zeltim::TZELTIMTable reader;
      reader.SetDatabaseName(folder);
      reader.SetTableName(Table);
      reader.Open();
      EXPECT_TRUE(reader.Locate("SN", zplat::TVariant(Serial), 0));
      return reader.FieldByName("REF_ID")->AsInteger();
    };
    struct TOpened {
      bool Shown = false;
      int32_t Register = 0, Record = 0;
    };
    // Opens the current tab's attachments through Open and closes whatever window shows.
    const auto open = [&](QWidget* Tab, const std::function<void()>& Open) {
      TOpened opened;
      window.PageControl1->setCurrentWidget(Tab);
      program.WithModal(
          [&](QDialog* Shown) {
            opened = {Shown == gg_dosyalar, gg_dosyalar->gelen1_giden2, gg_dosyalar->master_id};
            Shown->reject();
          },
          Open);
      return opened;
    };
    const TOpened incoming = open(window.TabSheet1, [&] { program.Click(window.Button2); });
    EXPECT_TRUE(incoming.Shown);
    EXPECT_EQ(incoming.Register, 1);
    EXPECT_EQ(incoming.Record, record("Gelen", 2));
    const TOpened outgoing =
        open(window.TabSheet2, [&] { window.wwDBGrid2->OnDblClick(window.wwDBGrid2); });
    EXPECT_TRUE(outgoing.Shown);
    EXPECT_EQ(outgoing.Register, 2);
    EXPECT_EQ(outgoing.Record, record("Giden", 1));

    // A listed record deleted since entry, here or by another process, opens nothing: files
    // attached to it could never be reached again.
    ExecIn(folder, "DELETE FROM Gelen WHERE SN = 2");
    EXPECT_FALSE(open(window.TabSheet1, [&] { program.Click(window.Button2); }).Shown);
    ExecIn(folder, "DELETE FROM Giden WHERE SN = 1");
    EXPECT_FALSE(open(window.TabSheet2, [&] { program.Click(window.Button2); }).Shown);
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
  });
}

// The shown windows a window manager keeps above Dialog: those that stay on top when it does
// not, and those tied to it as their transient parent's chain shows.
std::vector<std::string> KeptAbove(QWidget& Dialog) {
  const auto onTop = [](const QWidget& Window) {
    return Window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  };
  std::vector<std::string> above;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == &Dialog || !window->isVisible()) continue;
    bool tied = false;
    if (QWindow* handle = window->windowHandle()) {
      for (QWindow* parent = handle->transientParent(); parent != nullptr;
           parent = parent->transientParent())
        tied = tied || parent == Dialog.windowHandle();
    }
    if ((onTop(*window) && !onTop(Dialog)) || tied)
      above.push_back(window->objectName().toStdString());
  }
  return above;
}

// The reminder window stays above the main window as its tool window; the record view and
// the exit question open above the reminder, are the window in front and take the click.
TEST(RemindersTest, TheProgramsDialogsOpenAboveTheReminderWindowAndTakeTheClick) {
  InProgramProcess([](const std::string& Root) {
    TProgramClockOverride clock(Today);
    TRegisterProgram program(Root, "Aralık");
    const std::string folder = program.PeriodFolder();
    program.Leave();
    for (const char* record : {"Gelen (SN, YER, UYARI_TARIH) VALUES (1, 'Bir', '2026-09-15')",
                               "Gelen (SN, YER, UYARI_TARIH) VALUES (2, 'İki', '2026-09-15')"})
      ExecIn(folder, std::string("INSERT INTO ") + record);
    WriteEarlyWarningDays(0);
    program.EnterPeriod("Aralık");
    Tuyari_sistemi& reminders = *uyari_sistemi;
    ASSERT_TRUE(reminders.isVisible());
    TKRV& window = program.Window();
    EXPECT_EQ(reminders.windowType(), Qt::Tool);
    ASSERT_NE(reminders.windowHandle(), nullptr);
    EXPECT_EQ(reminders.windowHandle()->transientParent(), window.windowHandle());
    ASSERT_TRUE(window.TGELEN->Locate("SN", zplat::TVariant(1.0), 0));

    bool viewed = false;
    program.ClickModal(window.RzToolbarButton3, [&](QDialog* Dialog) {
      viewed = true;
      EXPECT_NE(dynamic_cast<zplat::TRecordView*>(Dialog), nullptr);
      EXPECT_EQ(KeptAbove(*Dialog), std::vector<std::string>{});
      // The activation the dialog's showing asked for is handled first.
      QApplication::processEvents();
      EXPECT_EQ(QApplication::activeWindow(), Dialog);
      program.Screenshot("app_reminders_under_record_view", Dialog);
      auto& view = *static_cast<zplat::TRecordView*>(Dialog);
      QToolButton* last = view.NavigatorButton(zplat::TRecordView::nbLast);
      QTest::mouseClick(last, Qt::LeftButton, Qt::NoModifier, last->rect().center());
      EXPECT_EQ(window.TGELEN->FieldByName("SN")->AsInteger(), 2);
      Dialog->reject();
    });
    EXPECT_TRUE(viewed);

    bool asked = false;
    program.WithModal(
        [&](QDialog* Dialog) {
          asked = Dialog == cikis_formu;
          EXPECT_EQ(KeptAbove(*Dialog), std::vector<std::string>{});
          QApplication::processEvents();
          EXPECT_EQ(QApplication::activeWindow(), Dialog);
          QPushButton* no = cikis_formu->Button2;
          QTest::mouseClick(no, Qt::LeftButton, Qt::NoModifier, no->rect().center());
          EXPECT_FALSE(Dialog->isVisible());
        },
        [&] { window.close(); });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(reminders.isVisible());
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
  });
}

}  // namespace
}  // namespace korvadin
