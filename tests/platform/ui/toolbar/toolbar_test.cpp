/*
 * Checks tool buttons, toggle groups, menu buttons and the status bar by clicking or triggering
 * real Qt widgets and reading back their state. Handlers note their calls in local variables,
 * which the expectations then compare. Error boxes go to a scripted dialog service, so a failing
 * handler can be checked without a window that waits for an answer.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include "platform/rtl/exceptions.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/toolbar/status_bar.h"
#include "platform/ui/toolbar/tool_buttons.h"
#include "tests/platform/ui/support/ui_test_support.h"

namespace zplat {
namespace {

TEST(Toolbar, ButtonsRunTheirHandlersUnderTheGuard) {
  TScriptedDialogs Dialogs;
  TDialogServiceOverride Override(Dialogs);
  QToolBar Bar;
  int Clicks = 0;
  std::function<void()> Handler = [&] { ++Clicks; };
  // The button's lambda holds Handler by reference, so assigning a new function to Handler below
  // changes what the same button runs.
  QToolButton* Button = AddToolButton(Bar, "Yeni", "Yeni kayıt", QIcon(), [&] { Handler(); });
  EXPECT_EQ(Button->text().toStdString(), "Yeni");
  EXPECT_EQ(Button->toolTip().toStdString(), "Yeni kayıt");
  Button->click();
  EXPECT_EQ(Clicks, 1);
  // A failing handler shows the error box; a silent abort shows nothing.
  Handler = [] { throw EDatabaseError("Tablo açılamadı"); };
  Button->click();
  Handler = [] { throw EAbort(); };
  Button->click();
  // Two clicks threw but only one request is there: the database error made it, and EAbort added
  // none.
  ASSERT_EQ(Dialogs.Requests().size(), 1u);
  EXPECT_EQ(Dialogs.Requests()[0].Text, "Tablo açılamadı");
  EXPECT_EQ(Dialogs.Requests()[0].Icon, TMsgBoxIcon::Error);
  EXPECT_EQ(Dialogs.Requests()[0].Caption, ApplicationTitle());
}

TEST(Toolbar, ToggleGroupKeepsOneDownAndMenuButtonGivesTags) {
  QToolBar Bar;
  TToggleGroup Group;
  std::vector<std::string> Ran;
  QToolButton* Gelen = Group.Add(Bar, "Gelen Evrak [F5]", "Gelen Evraklar", QIcon(),
                                 [&] { Ran.push_back("gelen"); });
  AddToolSeparator(Bar);
  QToolButton* Giden = Group.Add(Bar, "Giden Evrak [F6]", "Giden Evraklar", QIcon(),
                                 [&] { Ran.push_back("giden"); });
  Group.SetDown(Gelen);
  EXPECT_EQ(Group.Down(), Gelen);
  Group.SetDown(Giden);
  EXPECT_EQ(Group.Down(), Giden);
  EXPECT_FALSE(Gelen->isChecked());
  // SetDown moves the pressed state without running a handler; only the clicks below do that.
  EXPECT_TRUE(Ran.empty());
  Gelen->click();
  Gelen->click();  // a pressed toggle stays pressed
  EXPECT_EQ(Group.Down(), Gelen);
  // The second click leaves the button down yet still runs its handler, hence two entries.
  EXPECT_EQ(Ran, std::vector<std::string>({"gelen", "gelen"}));

  TMenuButton Menu(Bar, "Raporlar", "Rapor seçimi", QIcon());
  Menu.AddItem("Gelen evrak listesi", 3);
  Menu.AddSeparator();
  Menu.AddItem("Giden evrak listesi", 7);
  std::vector<int> Tags;
  Menu.OnItem = [&](int Tag) { Tags.push_back(Tag); };
  // The separator takes a place among the actions, so the items sit at 0 and 2, and triggering 2
  // before 0 gives the tags 7, 3.
  const QList<QAction*> Items = Menu.Menu()->actions();
  ASSERT_EQ(Items.size(), 3);
  EXPECT_TRUE(Items[1]->isSeparator());
  Items[2]->trigger();
  Items[0]->trigger();
  EXPECT_EQ(Tags, std::vector<int>({7, 3}));
}

TEST(StatusBar, FixedPanelsAndASimplePanelForHints) {
  QMainWindow Window;
  auto* Bar = new TStatusBar(&Window);
  Window.setStatusBar(Bar);
  // The first panel keeps its 150 pixels, while the one given 0 stretches: in a window 600 wide it
  // must get more than 300.
  Bar->SetPanels({150, 0});
  Bar->SetPanelText(0, "Kayıt Sayısı ->");
  Bar->SetPanelText(1, "\"Ekler...\" Bölümü yardımı ile");
  Window.resize(600, 200);
  Window.show();
  uitest::ProcessEvents();
  EXPECT_EQ(Bar->Panel(0)->width(), 150);
  EXPECT_GT(Bar->Panel(1)->width(), 300);
  EXPECT_EQ(Bar->PanelText(0), "Kayıt Sayısı ->");
  Bar->SetSimpleText("Yeni kayıt");
  uitest::ProcessEvents();
  EXPECT_TRUE(Bar->SimplePanel());
  EXPECT_FALSE(Bar->Panel(0)->isVisible());
  // An empty simple text ends the simple mode, and the panels come back with the texts they had.
  Bar->SetSimpleText("");
  uitest::ProcessEvents();
  EXPECT_FALSE(Bar->SimplePanel());
  EXPECT_TRUE(Bar->Panel(0)->isVisible());
  EXPECT_EQ(Bar->PanelText(1), "\"Ekler...\" Bölümü yardımı ile");
}

}  // namespace
}  // namespace zplat
