/*
 * Brings up the main window over a data root, makes sure one period exists there and enters it
 * through the window's own handler, so that a test starts with an open period. Dialogs are
 * answered by script and collected until they are asked for. Modal windows block their caller, so
 * they are driven from a timer that fires inside their event loop.
 */
#include "tests/app/support/open_period.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/data/data_layout.h"
#include "app/data/table_creation.h"
#include "app/settings/program_values.h"
#include "components/engine/components_unit.h"
#include "components/query/zeltim_query.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/events/guarded_handler.h"
#include "tests/support/child_process.h"

namespace korvadin::test {

// The root is set before the window is built. The period's row is added only when missing, and is
// posted before REF_ID is read, because the folder follows from that number. Folders and tables
// must exist before the period is entered.
TOpenPeriod::TOpenPeriod(const std::string& Root) {
  program_folder = Root;
  Window = std::make_unique<TKRV>();
  Window->show();
  QApplication::processEvents();
  // The period "Dönem": its row, folders and tables, as the new-period button makes them.
  zeltim::TZELTIMTable& periods = *Window->TDONEM;
  if (!periods.Locate("DONEM_ADI", zplat::TVariant(std::string("Dönem")), 0)) {
    periods.Append();
    periods.FieldByName("DONEM_ADI")->SetAsString("Dönem");
    periods.Post();
  }
  const std::string folder = PeriodFolder(periods.FieldByName("REF_ID")->AsInteger());
  for (const char* attachments : ATTACHMENT_FOLDER_NAMES)
    std::filesystem::create_directories(folder + attachments);
  CreatePeriodTables(*Window->OLUSTUR, folder);
  zplat::RunGuarded([&] { Window->RzButton2Click(); });
  EXPECT_EQ(Window->fullPath_, folder);
  EXPECT_TRUE(Shown().empty());
}

// The window goes first, while the scripted dialogs still stand to answer whatever it may ask on
// closing.
TOpenPeriod::~TOpenPeriod() { Window.reset(); }

std::vector<std::string> TOpenPeriod::Shown() {
  std::vector<std::string> shown;
  for (const zplat::TDialogRequest& request : Dialogs.Requests()) shown.push_back(request.Text);
  Dialogs.Clear();
  return shown;
}

// Act has to close the window, or Action does not return. The flag is set before Act runs, because
// Act may process events itself and the timer must not start it twice.
void TOpenPeriod::WithModal(const std::function<void(QWidget*)>& Act,
                            const std::function<void()>& Action) {
  QTimer poll;
  bool acted = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || acted) return;
    acted = true;
    poll.stop();
    Act(modal);
  });
  // Started before Action, which blocks as long as the modal window is open.
  poll.start(5);
  zplat::RunGuarded(Action);
  EXPECT_TRUE(acted) << "no modal window came up";
}

// No guard here: an exception from the engine goes straight to the calling test.
void TOpenPeriod::Exec(const std::string& SQL) {
  zeltim::TZELTIMQuery query;
  query.SetDatabaseName(Window->fullPath_);
  query.SQL().SetText(SQL);
  query.ExecSQL();
}

void SaveShot(QWidget& Window, const std::string& Name) {
  const QString folder = QStringLiteral(ZELTIM_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  QApplication::processEvents();
  Window.grab().save(folder + "/" + QString::fromStdString(Name) + ".png");
}

}  // namespace korvadin::test
