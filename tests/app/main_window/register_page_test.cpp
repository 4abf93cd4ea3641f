// The register page of the main window on a period made and entered through the start page:
// its texts and controls, the toggles, the record-count text and the function keys.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <string>
#include <vector>

#include "app/main_window/krv_window.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/toolbar/status_bar.h"
#include "platform/ui/toolbar/tool_buttons.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

using test::InProgramProcess;
using test::TRegisterProgram;

TEST(RegisterPageTest, ToolbarGridsAndStatusBarCarryTheirTexts) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root);
    TKRV& window = program.Window();
    // The toolbar in order, separators as "|": caption, hint.
    struct TTool {
      // A null Button marks a separator, and the loop below then checks only that the action is
      // one.
      QToolButton* Button;
      const char* Caption;
      const char* Hint;
    };
    const std::vector<TTool> tools = {
        {window.GELENX, "Gelen Evrak [F5]", "Gelen Evraklar"},
        {window.GIDENX, "Giden Evrak [F6]", "Giden Evraklar"},
        {window.RAPORX, "Raporlar", "Gelen / Giden Evrak Raporları"},
        {nullptr, "|", ""},
        {window.RzToolbarButton1, "Yeni", "Yeni"},
        {window.RzToolbarButton2, "Kaydet", "Kaydet"},
        {window.BtnAttachFiles, "Evrak Dosyaları",
         "Aktif Evrak'a dosya(lar) eklemek veya ekli dosyaları görmek için tıklayın [ F1 ]"},
        {nullptr, "|", ""},
        {window.RzToolbarButton4, "İptal", "Değişiklik İptali"},
        {window.RzToolbarButton9, "Sil", "Akti Kaydı Sil"},
        {nullptr, "|", ""},
        {window.RzToolbarButton5, "", "İlk kayıt"},
        {window.RzToolbarButton6, "", "Önceki Kayıt"},
        {window.RzToolbarButton7, "", "Sonraki kayıt"},
        {window.RzToolbarButton8, "", "Son Kayıt"},
        {nullptr, "|", ""},
        {window.RzToolbarButton11, "Bul", "Kayıt Arama [F3]"},
        {nullptr, "|", ""},
        {window.RzToolbarButton3, "Tam Görünüm", "Tam görünüm"},
        {nullptr, "|", ""},
        {window.RzToolbarButton10, "Giriş Sayfası", "Giriş sayfasına dön"}};
    // A toolbar lists its separators among its actions, so the 21 entries of the table, 15 buttons
    // and 6 separators, line up with them one to one.
    QToolBar* bar = window.KayitlarPage->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> actions = bar->actions();
    // The loop uses the same index for both lists, so a difference in size has to end the test
    // here.
    ASSERT_EQ(actions.size(), qsizetype(tools.size()));
    for (size_t i = 0; i < tools.size(); ++i) {
      const TTool& tool = tools[i];
      if (tool.Button == nullptr) {
        EXPECT_TRUE(actions[qsizetype(i)]->isSeparator()) << i;
        continue;
      }
      // Comparing the widget itself, and not just its texts, pins each button to its place in the
      // bar.
      EXPECT_EQ(bar->widgetForAction(actions[qsizetype(i)]), tool.Button) << tool.Hint;
      EXPECT_EQ(tool.Button->text().toStdString(), tool.Caption) << tool.Hint;
      EXPECT_EQ(tool.Button->toolTip().toStdString(), tool.Hint);
      // A button without a caption shows a glyph.
      if (*tool.Caption == '\0') {
        EXPECT_FALSE(tool.Button->icon().isNull()) << tool.Hint;
      }
    }
    EXPECT_TRUE(window.GELENX->isChecked());
    EXPECT_FALSE(window.GIDENX->isChecked());

    // The grids: titles and widths in characters, "Ekler" the link.
    struct TColumn {
      const char* Field;
      int Width;
      const char* Incoming;
      const char* Outgoing;
    };
    // Both grids share fields, order and widths. Only the titles of YER and BIRIM_ADI differ,
    // "Geldiği" for incoming and "Gittiği" for outgoing.
    const std::vector<TColumn> columns = {{"filesx", 10, "Ekler", "Ekler"},
                                          {"SN", 10, "Sıra No", "Sıra No"},
                                          {"YER", 55, "Geldiği Yer", "Gittiği Yer"},
                                          {"NOSU", 13, "No", "No"},
                                          {"TARIH", 10, "Tarihi", "Tarihi"},
                                          {"CINSI", 20, "Cinsi", "Cinsi"},
                                          {"EKI", 20, "Eki", "Eki"},
                                          {"OZU", 50, "Özü", "Özü"},
                                          {"CNO", 10, "Cevap No", "Cevap No"},
                                          {"DNO", 10, "Dosya No", "Dosya No"},
                                          {"BIRIM_ADI", 35, "Geldiği Birim", "Gittiği Birim"},
                                          {"UYARI_TARIH", 10, "Uyarı Tarihi", "Uyarı Tarihi"}};
    for (zplat::TDataGrid* grid : {window.WWGELEN, window.WWGIDEN}) {
      const bool incoming = grid == window.WWGELEN;
      const std::vector<zplat::TGridColumn> shown = grid->Columns();
      ASSERT_EQ(shown.size(), columns.size());
      for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(shown[i].FieldName, columns[i].Field);
        EXPECT_EQ(shown[i].DisplayWidth, columns[i].Width) << columns[i].Field;
        EXPECT_EQ(shown[i].Title, incoming ? columns[i].Incoming : columns[i].Outgoing);
        EXPECT_EQ(shown[i].Link, i == 0) << columns[i].Field;
      }
      // Cell hints are the one option checked here that differs between the grids: on for
      // incoming, off for outgoing.
      EXPECT_EQ(grid->Options().CellHints, incoming);
      EXPECT_TRUE(grid->Options().Editing);
      EXPECT_TRUE(grid->Options().InsertDeleteKeys);
      EXPECT_EQ(grid->Options().RowHeightPercent, 120);
    }

    // The registers' fields in order with their labels; both say "Geldiği Yer".
    const std::vector<std::pair<const char*, const char*>> fields = {
        {"REF_ID", "REF_ID"},
        {"filesx", "filesx"},
        {"SN", "SN"},
        {"YER", "Geldiği Yer"},
        {"NOSU", "NOSU"},
        {"TARIH", "Tarihi"},
        {"CINSI", "Cinsi"},
        {"EKI", "Eki"},
        {"OZU", "Özü"},
        {"CNO", "Cevap No"},
        {"DNO", "Dosya No"},
        {"BIRIM_ADI", ""},
        {"UYARI_TARIH", "Uyarı Tarihi"}};
    // The tables have 13 fields and the grids 12 columns: REF_ID is a field but is not shown as a
    // column.
    for (zeltim::TZELTIMTable* shown : {window.TGELEN.get(), window.TGIDEN.get()}) {
      ASSERT_EQ(shown->FieldCount(), int(fields.size()));
      // This option is what lets a filter such as YER = 'ankara' also match "ANKARA".
      EXPECT_EQ(shown->FilterOptions(), zplat::foCaseInsensitive);
      for (size_t i = 0; i < fields.size(); ++i) {
        zplat::TField* field = shown->Fields()[int(i)];
        EXPECT_EQ(field->FieldName(), fields[i].first);
        // An empty label in the list stands for the one that depends on the register, which is the
        // case for BIRIM_ADI alone.
        const std::string unit = shown == window.TGELEN.get() ? "Geldiği Birim" : "Gittiği Birim";
        EXPECT_EQ(field->DisplayLabel(), *fields[i].second ? fields[i].second : unit);
      }
    }

    // The register area's pages and the status bar.
    std::vector<std::string> pages;
    for (int i = 0; i < window.RegisterPages->count(); ++i)
      pages.push_back(window.RegisterPages->widget(i)->objectName().toStdString());
    // The order matters as well as the names, since the pages are read by index. The object names
    // keep the Turkish capital, as in "GİDEN".
    EXPECT_EQ(pages, (std::vector<std::string>{"GELEN", "GİDEN", "RAPORLAR", "RAP"}));
    EXPECT_EQ(window.RaporlarPage->objectName().toStdString(), "RAPORLAR");
    EXPECT_EQ(program.CountText(), "Gelen Evrak Kayıt Sayısı ->0");
    // 150 pixels, widened so the count always shows whole.
    QLabel* count = window.dcx->Panel(0);
    EXPECT_GE(count->width(), 150);
    EXPECT_GE(count->width(), count->sizeHint().width());
    EXPECT_EQ(window.dcx->PanelText(1),
              "\"Ekler...\" Bölümü yardımı ile mevcut evrak'a istediğiniz kadar yazı, "
              "dosya,..... ekleyebilirsiniz.");
  });
}

TEST(RegisterPageTest, ShowsBothRegistersWithRows) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root);
    TKRV& window = program.Window();
    window.resize(1280, 520);
    program.AddRecord({{"YER", "Ankara Valiliği"},
                       {"NOSU", "2026/17"},
                       {"TARIH", "17.09.2026"},
                       {"CINSI", "Resmi Yazı"},
                       {"OZU", "Öğrenci işleri çağrısı hakkında"},
                       {"BIRIM_ADI", "İnsan Kaynakları"}});
    // The second record fills in only two fields, with a place longer than the 55 characters of
    // its column.
    program.AddRecord(
        {{"YER", "İzmir Büyükşehir Belediyesi Çevre Koruma Daire Başkanlığı"}, {"OZU", "Çağrı"}});
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
    EXPECT_EQ(program.CountText(), "Gelen Evrak Kayıt Sayısı ->2");
    program.Screenshot("app_register_incoming");
    // After the toggle, AddRecord writes to the outgoing register, so its count is 1 and not 3.
    program.Click(window.GIDENX);
    program.AddRecord({{"YER", "Şırnak İl Milli Eğitim Müdürlüğü"}, {"OZU", "Cevap yazısı"}});
    EXPECT_EQ(program.CountText(), "Giden Evrak Kayıt Sayısı ->1");
    program.Screenshot("app_register_outgoing");
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
  });
}

// A date the calendar lacks, typed into the grid, is refused in the user's language; the
// record keeps its other values.
TEST(RegisterPageTest, ADateThatDoesNotExistIsRefusedInTheUsersLanguage) {
  struct TCase {
    const char* Locale;
    const char* Shown;
  };
  for (const TCase& c : {TCase{"en_US", "'31.02.2026' is not a valid date"},
                         TCase{"tr_TR", "'31.02.2026' geçerli bir tarih değil"}}) {
    SCOPED_TRACE(c.Locale);
    // Each locale gets its own folder, so the second round starts without the data of the first.
    // The "ö" in the root also takes the program through a path that is not plain ASCII.
    zeltim::test::TTempDir dir;
    InProgramProcess(dir.Path() + "kök/", c.Locale, [&](const std::string& Root) {
      TRegisterProgram program(Root);
      TKRV& window = program.Window();
      program.Click(window.RzToolbarButton1);
      // The place is set before the bad date, so the checks below can tell whether the refusal
      // lost anything already entered.
      window.TGELEN->FieldByName("YER")->SetAsString("Ankara");
      zplat::TDataGrid& grid = *window.WWGELEN;
      const std::vector<zplat::TGridColumn> columns = grid.Columns();
      // The column is found by its field, so the test does not depend on the order. The search
      // needs a TARIH column to be there; in the default layout it is at index 4.
      int column = 0;
      while (columns[size_t(column)].FieldName != "TARIH") ++column;
      // The text goes in through the grid's model in the current row, which is the new record. It
      // has the form of a date, but February has no 31st day.
      grid.model()->setData(grid.model()->index(grid.currentIndex().row(), column),
                            QStringLiteral("31.02.2026"));
      // The next lines read the first request, so there has to be exactly one.
      ASSERT_EQ(program.Requests().size(), 1u);
      EXPECT_EQ(program.Requests()[0].Text, c.Shown);
      EXPECT_EQ(program.Requests()[0].Icon, zplat::TMsgBoxIcon::Error);
      EXPECT_EQ(window.TGELEN->FieldByName("YER")->AsString(), "Ankara");
      // The refused date leaves the field null, neither the old text nor a neighbouring day such
      // as 3 March.
      EXPECT_TRUE(window.TGELEN->FieldByName("TARIH")->IsNull());
      // The record is still being edited, so it is cancelled before the program closes.
      program.Click(window.RzToolbarButton4);
    });
  }
}

// A window narrower than its toolbar: the buttons that do not fit are hidden, and the "»"
// button drops a menu with an entry for each of them (its caption, or its hint when it has
// none) that does what the button does.
// Entering a period shows the register from its first column, also when the last visit ended
// on the far right column, scrolled there, with that layout saved.
TEST(RegisterPageTest, EnteringAPeriodShowsTheGridAtItsFirstColumn) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root);
    program.AddRecord({{"YER", "Gümrük"}});
    TKRV& window = program.Window();
    zplat::TDataGrid& grid = *window.WWGELEN;
    grid.setFocus();
    // UYARI_TARIH is the last column, so selecting it makes the grid scroll to the right.
    grid.SetSelectedField("UYARI_TARIH");
    QApplication::processEvents();
    // Without this the test could pass for the wrong reason: if everything fitted in the window,
    // the scroll bar would be at 0 from the start.
    ASSERT_GT(grid.horizontalScrollBar()->value(), 0);
    // The layout is saved while the grid is scrolled and loaded again after leaving, so the next
    // entry starts from the layout of the last visit. Saving after the entry would not test this.
    window.SaveGridLayouts();
    program.Leave();
    window.LoadGridLayouts();
    program.EnterPeriod("Dönem 2026");
    // Pending events are handled first, so a late scroll or layout change would show up in the
    // checks below.
    QApplication::processEvents();
    EXPECT_EQ(grid.SelectedField(), "filesx");
    EXPECT_EQ(grid.horizontalScrollBar()->value(), 0);
    program.Screenshot("app_register_entered_at_first_column");
  });
}

TEST(RegisterPageTest, TheToolbarsOverflowMenuReachesEveryHiddenButton) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root);
    TKRV& window = program.Window();
    for (const char* place : {"bir", "iki", "üç"}) program.AddRecord({{"YER", place}});
    // The button goes to the first record, "bir". Choosing "Son Kayıt" from the menu then has a
    // visible effect, as the current record changes to "üç".
    program.Click(window.RzToolbarButton5);
    // The window is put in its normal state first, so that the small size is applied to a window
    // that is not maximized.
    window.showNormal();
    window.resize(200, 500);
    QApplication::processEvents();
    auto* bar = window.findChild<QToolBar*>(QStringLiteral("RzToolbar1"));
    ASSERT_NE(bar, nullptr);
    ASSERT_LT(bar->width(), bar->sizeHint().width());
    // The buttons are gathered in toolbar order, because the menu's entries are later compared as
    // a list and not as a set. Separators drop out, as they are not tool buttons.
    std::vector<QToolButton*> hidden;
    for (QAction* action : bar->actions())
      if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
          button != nullptr && !button->isVisible())
        hidden.push_back(button);
    // These four sit at the end of the bar. Requiring them to be hidden also keeps the later
    // comparison from passing with two empty lists.
    for (QToolButton* needed : {window.RzToolbarButton8, window.RzToolbarButton11,
                                window.RzToolbarButton3, window.RzToolbarButton10})
      EXPECT_NE(std::find(hidden.begin(), hidden.end(), needed), hidden.end())
          << needed->toolTip().toStdString();

    // The menu the "»" button drops when clicked: its entries are read while it shows, then
    // Entry is chosen with the keyboard.
    const auto choose = [&](const char* Entry, const std::string& Shot) {
      std::vector<std::string> entries;
      // This is the object name Qt itself gives to a toolbar's extension button.
      auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
      if (more == nullptr || !more->isVisible()) return entries;
      // The click below may not return while the menu is open, so the work on the menu is done
      // from a timer, which keeps firing in the menu's own event loop.
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible()) return;
        // The timer stops as soon as the menu is found, so the entries are read once even if a
        // later step lets events run.
        poll.stop();
        for (QAction* item : menu->actions())
          if (!item->isSeparator()) entries.push_back(item->text().toStdString());
        test::SaveScreenshot(*menu, Shot);
        for (QAction* item : menu->actions())
          if (item->text() == QString::fromUtf8(Entry)) menu->setActiveAction(item);
        // If no entry is active, Escape closes the menu, so a missing entry leads to a failed
        // check and not to a menu that stays open.
        QTest::keyClick(menu, menu->activeAction() != nullptr ? Qt::Key_Return : Qt::Key_Escape);
      });
      poll.start(5);
      QTest::mouseClick(more, Qt::LeftButton);
      QApplication::processEvents();
      return entries;
    };
    std::vector<std::string> expected;
    // RzToolbarButton11 is expected as "Bul", its caption, while RzToolbarButton8 has no caption
    // and is expected as "Son Kayıt", its hint.
    for (QToolButton* button : hidden)
      expected.push_back(
          (button->text().isEmpty() ? button->toolTip() : button->text()).toStdString());
    program.Screenshot("app_register_toolbar_overflow");
    // The first choice checks both the list and the effect: the menu entry moves the table to its
    // last record, as the hidden button would.
    EXPECT_EQ(choose("Son Kayıt", "app_register_toolbar_overflow_menu"), expected);
    EXPECT_EQ(window.TGELEN->FieldByName("YER")->AsString(), "üç");
    // The menu is opened a second time to see that it still lists the same buttons after use. This
    // choice comes last because it leaves the register for the start page.
    EXPECT_EQ(choose("Giriş Sayfası", "app_register_toolbar_overflow_menu_2"), expected);
    EXPECT_EQ(window.Notebook1->currentWidget(), window.GirisPage);
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
  });
}

}  // namespace
}  // namespace korvadin
