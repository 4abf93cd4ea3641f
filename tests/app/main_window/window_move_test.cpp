// Which mouse presses move the main window: a press on the bare page area, the register page's
// top panel or its status bar hands the window to the window manager's move; a press on a
// control never does, the red notice that acts as a link included, nor does it reach the page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "app/dialogs/information_window.h"
#include "app/exit/exit_dialog.h"
#include "app/main_window/krv_window.h"
#include "app/search/search_dialog.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/shell/shell.h"
#include "platform/ui/toolbar/status_bar.h"
#include "platform/ui/toolbar/tool_bar.h"
#include "tests/app/support/register_fixture.h"

namespace korvadin {
namespace {

using test::InProgramProcess;
using test::TRegisterProgram;

// Counts the presses that reach a widget. It watches the whole application, as the main
// window does, and is asked first, being installed after it.
class TPressCounter : public QObject {
 public:
  explicit TPressCounter(QWidget& Watched) : FWatched(Watched) { qApp->installEventFilter(this); }
  ~TPressCounter() override { qApp->removeEventFilter(this); }
  int Presses = 0;

 protected:
  bool eventFilter(QObject* Receiver, QEvent* Event) override {
    if (Receiver == &FWatched && Event->type() == QEvent::MouseButtonPress) ++Presses;
    return false;
  }

 private:
  QWidget& FWatched;
};

// A point of Area with no child widget under it.
QPoint BarePoint(QWidget& Area) {
  for (int y = 1; y < Area.height(); y += 2)
    for (int x = Area.width() - 2; x > 0; x -= 2)
      if (Area.childAt(x, y) == nullptr) return QPoint(x, y);
  ADD_FAILURE() << "no bare point in " << Area.objectName().toStdString();
  return QPoint(1, 1);
}

// What the recorder was asked, one "verb target" each.
std::vector<std::string> Asked(const zplat::TShellRecorder& Recorder) {
  std::vector<std::string> asked;
  for (const zplat::TShellRequest& request : Recorder.Requests)
    asked.push_back(request.Verb + " " + request.Target);
  return asked;
}

struct TPress {
  const char* Name;
  QWidget* Target;
  QPoint At;  // inside Target
  bool Moves;
};

// The pointer moved to At over Target with the left button held, as the mouse sends it.
void Drag(QWidget* Target, QPoint At) {
  QMouseEvent move(QEvent::MouseMove, QPointF(At), QPointF(Target->mapToGlobal(At)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &move);
}

// Each press, then the pointer moved by Distance with the button held, then the release
// there, as the mouse gives them; the moves of the window named Window asked for are
// compared with Moves.
void ExpectMoves(const std::vector<TPress>& Presses, int Distance,
                 const std::string& Window = "KRV") {
  for (const TPress& press : Presses) {
    SCOPED_TRACE(press.Name);
    zplat::TShellRecorder recorder;
    QTest::mousePress(press.Target, Qt::LeftButton, Qt::NoModifier, press.At);
    const QPoint to = press.At + QPoint(Distance, 0);
    if (Distance != 0) Drag(press.Target, to);
    QTest::mouseRelease(press.Target, Qt::LeftButton, Qt::NoModifier, to);
    QApplication::processEvents();
    EXPECT_EQ(Asked(recorder), press.Moves ? std::vector<std::string>{"move " + Window}
                                           : std::vector<std::string>{});
  }
}

// Far enough for a drag.
int DragDistance() { return QApplication::startDragDistance() * 2; }

QPoint Middle(const QWidget& Widget) { return Widget.rect().center(); }

TEST(WindowMoveTest, APressAndReleaseOnTheRedNoticeOpensBilgiAndNeverReachesThePage) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root, "");
    TKRV& window = program.Window();
    TPressCounter page(*window.GirisPage);
    zplat::TShellRecorder recorder;
    QTest::mousePress(window.Label1, Qt::LeftButton, Qt::NoModifier, Middle(*window.Label1));
    QTest::mouseRelease(window.Label1, Qt::LeftButton, Qt::NoModifier, Middle(*window.Label1));
    QApplication::processEvents();
    ASSERT_NE(ucretsiz_yazilimlar_icin_bilgi, nullptr);
    EXPECT_TRUE(ucretsiz_yazilimlar_icin_bilgi->isVisible());
    EXPECT_EQ(ucretsiz_yazilimlar_icin_bilgi->windowTitle().toStdString(), "Bilgi:");
    EXPECT_EQ(page.Presses, 0);
    EXPECT_EQ(Asked(recorder), std::vector<std::string>{});
    ucretsiz_yazilimlar_icin_bilgi->close();
    // The next click acts: "Yeni Dönem" opens its dialog.
    program.ClickModal(window.RzButton1, [](QDialog* Dialog) {
      EXPECT_EQ(Dialog->windowTitle().toStdString(), "Yeni Dönem Oluştur");
      Dialog->reject();
    });
  });
}

TEST(WindowMoveTest, OnTheStartPageOnlyTheBarePageMovesTheWindow) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root, "");
    TKRV& window = program.Window();
    auto* heading = window.GirisPage->findChild<QLabel*>();
    ASSERT_NE(heading, nullptr);
    ASSERT_EQ(heading->text().toStdString(), "KAYITLI EVRAK DÖNEMLERİ");
    window.RzButton2->setEnabled(false);
    ExpectMoves(
        {
            {"the bare page", window.GirisPage, BarePoint(*window.GirisPage), true},
            {"the red notice", window.Label1, Middle(*window.Label1), false},
            {"the heading panel", heading, Middle(*heading), false},
            {"the period list", window.wwDBGrid1->viewport(), Middle(*window.wwDBGrid1->viewport()),
             false},
            {"a disabled button", window.RzButton2, Middle(*window.RzButton2), false},
        },
        DragDistance());
    // The presses' windows left nothing open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  });
}

TEST(WindowMoveTest, OnTheRegisterPageTheTopPanelAndTheStatusBarMoveTheWindow) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root);
    TKRV& window = program.Window();
    auto* bar = window.KayitlarPage->findChild<zplat::TToolBar*>();
    ASSERT_NE(bar, nullptr);
    // The record buttons are disabled while the reports page shows.
    window.enable_record_buttons(false);
    ExpectMoves(
        {
            {"the top panel", bar, BarePoint(*bar), true},
            {"the status bar's count", window.dcx->Panel(0), Middle(*window.dcx->Panel(0)), true},
            {"the status bar's help", window.dcx->Panel(1), Middle(*window.dcx->Panel(1)), true},
            {"a disabled record button", window.RzToolbarButton9, Middle(*window.RzToolbarButton9),
             false},
            {"the grid", window.WWGELEN->viewport(), QPoint(5, 5), false},
        },
        DragDistance());
  });
}

// A click with no movement, as a touchpad's tap sends it (press and release at once), or with
// a tremor below the drag distance, never moves the window, and the next click acts.
TEST(WindowMoveTest, AClickWithoutADragNeverMovesTheWindow) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root, "");
    TKRV& window = program.Window();
    const QPoint bare = BarePoint(*window.GirisPage);
    for (const int distance : {0, QApplication::startDragDistance() - 1}) {
      SCOPED_TRACE(distance);
      ExpectMoves({{"the bare page", window.GirisPage, bare, false}}, distance);
      bool made = false;
      program.WithModal(
          [&](QDialog* Dialog) {
            made = Dialog->windowTitle().toStdString() == "Yeni Dönem Oluştur";
            Dialog->reject();
          },
          [&] {
            QTest::mouseClick(window.RzButton1, Qt::LeftButton, Qt::NoModifier,
                              Middle(*window.RzButton1));
          });
      EXPECT_TRUE(made);
    }
    program.Screenshot("app_start_page_after_tap");

    // The register page's top panel and status bar likewise.
    program.MakePeriod("Mart");
    program.EnterPeriod("Mart");
    auto* bar = window.KayitlarPage->findChild<zplat::TToolBar*>();
    ASSERT_NE(bar, nullptr);
    ExpectMoves({{"the top panel", bar, BarePoint(*bar), false},
                 {"the status bar", window.dcx->Panel(0), Middle(*window.dcx->Panel(0)), false}},
                0);

    // The search and the exit question move by their client areas the same way: a drag
    // moves them, a click does not.
    const auto dialogMoves = [&](QDialog* Dialog) {
      const std::string name = Dialog->objectName().toStdString();
      SCOPED_TRACE(name);
      const QPoint at = BarePoint(*Dialog);
      ExpectMoves({{"a click", Dialog, at, false}}, 0, name);
      ExpectMoves({{"a drag", Dialog, at, true}}, DragDistance(), name);
      Dialog->reject();
    };
    int dialogs = 0;
    program.ClickModal(window.RzToolbarButton11, [&](QDialog* Dialog) {
      dialogs += Dialog == sorgu;
      dialogMoves(Dialog);
    });
    program.WithModal(
        [&](QDialog* Dialog) {
          dialogs += Dialog == cikis_formu;
          dialogMoves(Dialog);
        },
        [&] { window.close(); });
    EXPECT_EQ(dialogs, 2);
  });
}

}  // namespace
}  // namespace korvadin
