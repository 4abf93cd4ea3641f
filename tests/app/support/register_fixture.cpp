/*
 * Runs a test body as the program would run, in a child process with its own application object,
 * and drives the real forms there by clicks, keys and handler calls. The child's exit status
 * carries failures back to the parent. Inside the child, a TRegisterProgram builds the forms,
 * makes and enters a period, and records every dialog in a script. Calls that open a modal dialog
 * go through a polling timer, since they return only once the dialog has closed.
 */
#include "tests/app/support/register_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/dates/program_dates.h"
#include "app/dialogs/new_period_dialog.h"
#include "app/settings/program_values.h"
#include "components/engine/components_unit.h"
#include "components/query/zeltim_query.h"
#include "components/table/zeltim_table.h"
#include "platform/db/types/dataset_state.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/language/user_locale.h"
#include "platform/ui/toolbar/status_bar.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/screenshot_dir.h"
#include "tests/support/temp_dir.h"

namespace korvadin::test {

int RunAsProgram(const std::string& Root,
                 const std::function<void(const std::string& Root)>& Body) {
  return RunAsProgram(Root, "en_US", Body);
}

int RunAsProgram(const std::string& Root, const char* Locale,
                 const std::function<void(const std::string& Root)>& Body) {
  // The offscreen platform, with the settings a test may have given it (a larger screen).
  const char* platform = getenv("QT_QPA_PLATFORM");
  // The search at position 0 tests for a prefix, so "offscreen" followed by options is kept while
  // "xcb" is replaced. Qt reads the variable when the application object is built, so it must be
  // set before that.
  if (platform == nullptr || std::string(platform).rfind("offscreen", 0) != 0)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "korvadin";
  char* argv[] = {name, nullptr};
  // QApplication keeps references to argc and argv, so both are locals that outlive it.
  QApplication application(argc, argv);
  zplat::ApplyUserLocale(QLocale(QString::fromLatin1(Locale)));
  if (!zeltim::EngineInstance()) zeltim::InitializeZELTIMComponents();
  ApplyProgramDateFormat();
  std::filesystem::create_directories(Root);
  // A forked child starts with its parent's results; only its own failures count.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // With 2 results inherited and 4 at the end, only numbers 2 and 3 are looked at below.
  const int inherited = test != nullptr ? test->result()->total_part_count() : 0;
  try {
    // An exception becomes a test failure here, so that it ends up in the exit status instead of
    // ending the child abruptly.
    Body(Root);
  } catch (const std::exception& Error) {
    ADD_FAILURE() << "uncaught: " << Error.what();
  }
  if (test == nullptr) return ::testing::Test::HasFailure() ? 1 : 0;
  for (int i = inherited; i < test->result()->total_part_count(); ++i)
    if (test->result()->GetTestPartResult(i).failed()) return 1;
  return 0;
}

void InProgramProcess(const std::string& Root, const char* Locale,
                      const std::function<void(const std::string& Root)>& Body) {
  // Failures recorded in the child stay in its own memory; the parent learns of them only through
  // this status.
  EXPECT_EQ(zeltim::test::RunInChildProcess([&] { return RunAsProgram(Root, Locale, Body); }), 0);
}

void InProgramProcess(const std::string& Root,
                      const std::function<void(const std::string& Root)>& Body) {
  InProgramProcess(Root, "en_US", Body);
}

// The temporary folder belongs to the parent and lasts until the child has ended.
void InProgramProcess(const std::function<void(const std::string& Root)>& Body) {
  zeltim::test::TTempDir dir;
  InProgramProcess(dir.Path() + "Veri Kök/", Body);
}

// An empty Period stops at the start page and keeps any dialogs recorded so far. Otherwise the
// last call to Shown discards those from making and entering the period.
TRegisterProgram::TRegisterProgram(const std::string& Root, const std::string& Period) {
  program_folder = Root;
  FForms = std::make_unique<TProgramForms>();
  FForms->CreateForms();
  FWindow = static_cast<TKRV*>(FForms->MainWindow());
  FWindow->show();
  QApplication::processEvents();
  if (Period.empty()) return;
  MakePeriod(Period);
  EnterPeriod(Period);
  Shown();
}

// A register left in edit or insert state is cancelled before the forms go. FWindow is owned by
// FForms and is not valid after the reset.
TRegisterProgram::~TRegisterProgram() {
  // Whatever a failed test left open goes without questions.
  for (zeltim::TZELTIMTable* shown : {FWindow->TGELEN.get(), FWindow->TGIDEN.get()})
    if (shown->Active() && shown->State() != zplat::TDataSetState::dsBrowse) shown->Cancel();
  FForms.reset();
}

// The texts are copied out before the list is cleared.
std::vector<std::string> TRegisterProgram::Shown() {
  std::vector<std::string> shown;
  for (const zplat::TDialogRequest& request : Dialogs.Requests()) shown.push_back(request.Text);
  Dialogs.Clear();
  return shown;
}

// Modal windows that are not a QDialog are passed over. When no dialog shows, Act is not run and
// no failure is recorded, so a test that needs the dialog must check for it itself.
void TRegisterProgram::WithModal(const std::function<void(QDialog*)>& Act,
                                 const std::function<void()>& Action) {
  QTimer poll;
  bool done = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (done || dialog == nullptr || !dialog->isVisible()) return;
    done = true;
    poll.stop();
    Act(dialog);
  });
  poll.start(5);
  zplat::RunGuarded(Action);
  QApplication::processEvents();
}

// Not for a button that opens a modal dialog: the click would not return until something closed
// it. ClickModal is for those.
void TRegisterProgram::Click(QAbstractButton* Button) {
  Button->click();
  QApplication::processEvents();
}

void TRegisterProgram::ClickModal(QAbstractButton* Button,
                                  const std::function<void(QDialog*)>& Act) {
  WithModal(Act, [&] { Button->click(); });
}

// The target is looked for in order: the one given, the focus widget of the active window, that of
// the main window, then the main window itself. Events are sent directly, so each is handled
// before the next.
void TRegisterProgram::Key(int Key, QWidget* Target, Qt::KeyboardModifiers Modifiers) {
  // A hidden window keeps its focus widget, so the focus is taken from the window in front.
  QWidget* to = Target;
  if (to == nullptr && QApplication::activeWindow() != nullptr)
    to = QApplication::activeWindow()->focusWidget();
  if (to == nullptr) to = FWindow->focusWidget();
  if (to == nullptr) to = FWindow;
  QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
  QApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, Key, Modifiers);
  QApplication::sendEvent(to, &release);
  QApplication::processEvents();
}

// The handler opens the new-period dialog and blocks. The timer then fills in the name and presses
// the dialog's button, which lets the handler return.
void TRegisterProgram::MakePeriod(const std::string& Name) {
  WithModal(
      [&](QDialog*) {
        yeni_donem_->Edit1->setText(QString::fromStdString(Name));
        yeni_donem_->RzButton1->click();
      },
      [&] { FWindow->RzButton1Click(); });
}

// The row is selected first, as the handler works on the current one. A failed assertion leaves
// only this method, and the caller goes on.
void TRegisterProgram::EnterPeriod(const std::string& Name) {
  ASSERT_TRUE(FWindow->TDONEM->Locate("DONEM_ADI", zplat::TVariant(Name), 0)) << Name;
  zplat::RunGuarded([&] { FWindow->RzButton2Click(); });
  QApplication::processEvents();
}

void TRegisterProgram::Leave() { Click(FWindow->RzToolbarButton10); }

// The register is fetched after the first click, and the values are set in the order given, so a
// later one for the same field wins.
void TRegisterProgram::AddRecord(const std::vector<std::pair<std::string, std::string>>& Values) {
  Click(FWindow->RzToolbarButton1);
  zeltim::TZELTIMTable& shown = FWindow->ActiveRegister();
  for (const auto& [field, text] : Values) shown.FieldByName(field)->SetAsString(text);
  Click(FWindow->RzToolbarButton2);
}

// Reads through a table of its own, so the cursor of the shown register does not move. An empty
// register gives an empty list.
std::vector<double> TRegisterProgram::SerialNumbers() {
  zeltim::TZELTIMTable reader;
  reader.SetDatabaseName(PeriodFolder());
  reader.SetTableName(FWindow->ActiveRegister().TableName());
  reader.Open();
  std::vector<double> numbers;
  for (reader.First(); !reader.Eof(); reader.Next())
    numbers.push_back(reader.FieldByName("SN")->AsFloat());
  return numbers;
}

void TRegisterProgram::Screenshot(const std::string& Name, QWidget* Widget) {
  SaveScreenshot(Widget != nullptr ? *Widget : *FWindow, Name);
}

std::string TRegisterProgram::CountText() const { return FWindow->dcx->PanelText(0); }

void SaveScreenshot(QWidget& Widget, const std::string& Name) {
  const QString folder = QString::fromStdString(zeltim::test::ScreenshotDir());
  QDir().mkpath(folder);
  QApplication::processEvents();
  EXPECT_TRUE(Widget.grab().save(folder + "/" + QString::fromStdString(Name) + ".png")) << Name;
}

// The own file is made before waiting; the other way round, both processes would wait for each
// other. When the time runs out it returns without a failure. The steady clock keeps the limit
// true if the system time is changed.
void MeetAt(const std::string& Mine, const std::string& Other) {
  zeltim::test::WriteFileContents(Mine, "");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(Other) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void ExecIn(const std::string& Folder, const std::string& SQL) {
  zeltim::TZELTIMQuery query;
  query.SetDatabaseName(Folder);
  query.SQL().SetText(SQL);
  query.ExecSQL();
}

}  // namespace korvadin::test
