// The register page as the user works it with keys and toggles: the record-count text, the
// function keys, the record buttons' enabled states, the grids' own keys and the record view,
// and the grids' column layouts kept in their files.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <filesystem>
#include <string>
#include <vector>

#include "app/data/data_layout.h"
#include "app/main_window/krv_window.h"
#include "components/table/zeltim_table.h"
#include "platform/db/types/dataset_state.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/record_view/record_view.h"
#include "platform/ui/toolbar/status_bar.h"
#include "platform/ui/toolbar/tool_buttons.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"

namespace korvadin {
namespace {

namespace fs = std::filesystem;
using test::InProgramProcess;
using test::TRegisterProgram;
using zplat::TDataSetState;

// Panel 0 holds the register's name and the count in one text, so each comparison against it
// catches a wrong register as well as a wrong number.
std::string Panel0(const TKRV& Window) { return Window.dcx->PanelText(0); }

TEST(RegisterKeysTest, TheCountFollowsRegistersFiltersAndPages) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root);
    TKRV& window = program.Window();
    // Two of the three places differ only in case. The filter used further down has to match both
    // of them and leave "İzmir" out.
    for (const char* place : {"Ankara", "ANKARA", "İzmir"}) program.AddRecord({{"YER", place}});
    EXPECT_EQ(Panel0(window), "Gelen Evrak Kayıt Sayısı ->3");
    program.Key(Qt::Key_F6, window.WWGELEN);
    EXPECT_TRUE(window.GIDENX->isChecked());
    EXPECT_EQ(window.RegisterPages->currentWidget(), window.GidenPage);
    EXPECT_EQ(Panel0(window), "Giden Evrak Kayıt Sayısı ->0");
    // AddRecord works on the register being shown: after F6 the outgoing count goes from 0 to 1,
    // and the three incoming records stay as they are.
    program.AddRecord();
    EXPECT_EQ(Panel0(window), "Giden Evrak Kayıt Sayısı ->1");

    // Under a filter the count is the filtered one; the toggle removes the filter and keeps
    // its text.
    window.TGELEN->SetFilter("YER = 'ankara'");
    // The filter goes on the incoming table while the outgoing page is showing, so the F5 that
    // follows both switches the page and has a filter to remove. The kept text lets the test turn
    // the same filter on again without setting it anew.
    window.TGELEN->SetFiltered(true);
    program.Key(Qt::Key_F5, window.WWGIDEN);
    EXPECT_TRUE(window.GELENX->isChecked());
    EXPECT_FALSE(window.TGELEN->Filtered());
    EXPECT_EQ(window.TGELEN->Filter(), "YER = 'ankara'");
    window.TGELEN->SetFiltered(true);
    // Two of the three old rows match the filter and the new one does too, which gives 3. Without
    // the filter the table holds 4.
    program.AddRecord({{"YER", "ankara"}});
    EXPECT_EQ(Panel0(window), "Gelen Evrak Kayıt Sayısı ->3");
    // The incoming toggle is already checked here, yet clicking it still drops the filter: the
    // count goes from 3 to 4 with no change of page.
    program.Click(window.GELENX);
    EXPECT_EQ(Panel0(window), "Gelen Evrak Kayıt Sayısı ->4");
    // The answer is queued before the click because the delete button asks its question during the
    // click. With mrYes one record goes and 4 becomes 3.
    program.Dialogs.Answer(zplat::mrYes);
    program.Click(window.RzToolbarButton9);
    EXPECT_EQ(Panel0(window), "Gelen Evrak Kayıt Sayısı ->3");

    // The reports page leaves the text as it was and the record buttons disabled until a
    // toggle or its key is used.
    const std::vector<QToolButton*> records = {
        window.RzToolbarButton1, window.RzToolbarButton2, window.RzToolbarButton4,
        window.RzToolbarButton9, window.RzToolbarButton5, window.RzToolbarButton6,
        window.RzToolbarButton7, window.RzToolbarButton8, window.RzToolbarButton11,
        window.RzToolbarButton3};
    // These buttons have to stay usable when the record buttons are disabled, since the toggles
    // among them are a way back to a register.
    const std::vector<QToolButton*> always = {window.GELENX, window.GIDENX, static_cast<QToolButton*>(window.RAPORX),
                                              window.BtnAttachFiles, window.RzToolbarButton10};
    // The page is set directly instead of through the RAPORX button, so the test also has to
    // disable the record buttons itself.
    window.RegisterPages->setCurrentWidget(window.RaporlarPage);
    window.enable_record_buttons(false);
    // Reopening a register's table while neither register is on screen must not rewrite the count
    // text, which still reads as it did before the page change.
    window.TGIDEN->Close();
    window.TGIDEN->Open();
    EXPECT_EQ(Panel0(window), "Gelen Evrak Kayıt Sayısı ->3");
    for (QToolButton* button : records) EXPECT_FALSE(button->isEnabled()) << button->toolTip().toStdString();
    for (QToolButton* button : always) EXPECT_TRUE(button->isEnabled()) << button->toolTip().toStdString();
    // The key goes to a toolbar button this time, so F6 has to work without the focus in a grid.
    // It brings back the outgoing count of 1 and enables all ten record buttons.
    program.Key(Qt::Key_F6, window.RzToolbarButton10);
    EXPECT_EQ(Panel0(window), "Giden Evrak Kayıt Sayısı ->1");
    for (QToolButton* button : records) EXPECT_TRUE(button->isEnabled()) << button->toolTip().toStdString();

    // Leaving shows the incoming register at the next entry; on the start page the keys do
    // nothing.
    program.Leave();
    EXPECT_TRUE(window.GELENX->isChecked());
    program.Key(Qt::Key_F6, &window);
    program.Key(Qt::Key_F6, window.wwDBGrid1);
    EXPECT_TRUE(window.GELENX->isChecked());
    EXPECT_EQ(window.RegisterPages->currentWidget(), window.GelenPage);
    program.EnterPeriod("Dönem 2026");
    EXPECT_EQ(Panel0(window), "Gelen Evrak Kayıt Sayısı ->3");
    // The list of dialogs has not been read earlier in this test, so it covers the whole run: the
    // delete question was the only one.
    EXPECT_EQ(program.Shown(), std::vector<std::string>{"Aktif kayıt silinecek.\r\n\r\nişleme devam edilsin mi?"});
  });
}

TEST(RegisterKeysTest, KeysReachThePageOverACellEditorButNotOverADialog) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root);
    TKRV& window = program.Window();
    program.AddRecord({{"YER", "Ankara"}});
    zplat::TDataGrid& grid = *window.WWGELEN;
    grid.setFocus();
    // Column 2 is YER, after filesx and SN.
    const QModelIndex place = grid.model()->index(0, 2);
    grid.setCurrentIndex(place);
    grid.edit(place);
    QApplication::processEvents();
    auto* editor = grid.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    // The key is sent to the line edit itself. The page has to act on it even though the editor is
    // the widget that receives it.
    program.Key(Qt::Key_F6, editor);
    EXPECT_TRUE(window.GIDENX->isChecked());
    EXPECT_EQ(window.RegisterPages->currentWidget(), window.GidenPage);

    // While a modal dialog is up the page hears nothing.
    QDialog dialog(&window);
    // The first function runs while the dialog's exec is blocking. It tries F5 on the dialog and
    // on the grid behind it, then rejects the dialog, without which exec would not return.
    program.WithModal(
        [&](QDialog* shown) {
          program.Key(Qt::Key_F5, shown);
          program.Key(Qt::Key_F5, window.WWGIDEN);
          shown->reject();
        },
        [&] { dialog.exec(); });
    EXPECT_TRUE(window.GIDENX->isChecked());
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
  });
}

TEST(RegisterKeysTest, GridKeysAndTheRecordView) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root);
    TKRV& window = program.Window();
    zeltim::TZELTIMTable& gelen = *window.TGELEN;
    program.AddRecord({{"YER", "Ankara Valiliği"}});
    program.AddRecord({{"YER", "İzmir"}});
    zplat::TDataGrid& grid = *window.WWGELEN;
    // Cell hints on the incoming grid only.
    EXPECT_EQ(grid.model()->index(0, 2).data(Qt::ToolTipRole).toString().toStdString(),
              "Ankara Valiliği");
    EXPECT_FALSE(window.WWGIDEN->model()->index(0, 2).data(Qt::ToolTipRole).isValid());

    // Insert starts a record; untouched, it goes when the grid loses the focus.
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the window is activated first
    // and the events are processed. Otherwise the grid would have no focus to lose below.
    grid.setFocus();
    QApplication::processEvents();
    program.Key(Qt::Key_Insert, &grid);
    EXPECT_EQ(gelen.State(), TDataSetState::dsInsert);
    // Switching to the other register hides the grid and takes the focus from it.
    program.Key(Qt::Key_F6, &grid);
    // F6 cancelled the untouched new record instead of posting it: the table is back to browsing
    // and still has its two rows.
    EXPECT_EQ(gelen.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(gelen.RecordCount(), 2);
    program.Key(Qt::Key_F5);
    grid.setFocus();

    // Ctrl+Delete asks the grid's own question and leaves the attachments.
    gelen.Last();
    const int32_t record = gelen.FieldByName("REF_ID")->AsInteger();
    // The attachment row and the file are put in place directly, so the deletion below has
    // something it could wrongly remove.
    test::ExecIn(program.PeriodFolder(),
                 "INSERT INTO ggFiles (MASTER_ID, EXTENSION, GE1_GI2) VALUES (" +
                     std::to_string(record) + ", '.pdf', 1)");
    const std::string copy = program.PeriodFolder() + "GelenEvrakDosyalar/1.pdf";
    zeltim::test::WriteFileContents(copy, "ek");
    // The grid's question is answered with mrOk, where the toolbar's delete button was answered
    // with mrYes.
    program.Dialogs.Answer(zplat::mrOk);
    program.Key(Qt::Key_Delete, &grid, Qt::ControlModifier);
    EXPECT_EQ(program.Shown().size(), 1u);
    EXPECT_EQ(gelen.RecordCount(), 1);
    EXPECT_TRUE(fs::exists(copy));

    // "Tam Görünüm" and a double click show the record view on the shown register.
    for (int way = 0; way < 2; ++way) {
      std::vector<std::string> titles;
      std::string caption, name, place;
      // This runs while the record view is open. It copies the texts out and closes the view, so
      // the checks below do not touch its widgets.
      auto look = [&](QDialog* view) {
        caption = view->windowTitle().toStdString();
        name = view->objectName().toStdString();
        for (QLabel* label : view->findChildren<QLabel*>())
          titles.push_back(label->text().toStdString());
        // If the editor for YER is not a line edit, place stays empty and the comparison below
        // fails instead of the test crashing.
        auto* editor = qobject_cast<QLineEdit*>(static_cast<zplat::TRecordView*>(view)->Editor("YER"));
        if (editor != nullptr) place = editor->text().toStdString();
        view->reject();
      };
      if (way == 0) {
        program.ClickModal(window.RzToolbarButton3, look);
      } else {
        // The second way calls the grid's double click handler directly, without a mouse event.
        program.WithModal(look, [&] { grid.OnDblClick(&grid); });
      }
      EXPECT_EQ(caption, "Kayıt Gezgini");
      EXPECT_EQ(name, "rww");
      // The "İzmir" record was the last one and has been deleted, so the first record is the one
      // shown.
      EXPECT_EQ(place, "Ankara Valiliği");
      // Labels are looked up by text, in any order. "Geldiği Birim" is the incoming register's
      // wording; the outgoing one has "Gittiği Birim".
      for (const char* title : {"Sıra No", "Geldiği Yer", "No", "Tarihi", "Cinsi", "Eki", "Özü",
                                "Cevap No", "Dosya No", "Geldiği Birim"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
    }
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
  });
}

TEST(RegisterKeysTest, ColumnLayoutsAreKeptInTheirFiles) {
  InProgramProcess([](const std::string& Root) {
    {
      // The inner block destroys the first program before the second one starts, so the second can
      // only know the width from the files.
      TRegisterProgram program(Root, "");
      zplat::TDataGrid& grid = *program.Window().WWGELEN;
      grid.setColumnWidth(2, grid.PixelsForChars(30));
      program.Window().SaveGridLayouts();
    }
    std::string output;
    // Python's own ini parser checks the file independently. Interpolation is off so a percent
    // sign is taken literally, and optionxform keeps the case of the keys, which would otherwise
    // be lowered.
    ASSERT_TRUE(zeltim::test::RunPython(R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read_string(sys.stdin.read())
print(c.sections(), list(c["KRVWWGELEN"].items())[:3])
)",
                                        output,
                                        zeltim::test::ReadFileContents(Root + "gelen.ini")))
        << output;
    // YER carries the 30 characters set above, while filesx and SN keep their width of 10. The
    // section is named after the window and the grid.
    EXPECT_EQ(output,
              "['KRVWWGELEN'] [('filesx', '10;;Ekler;;F'), ('SN', '10;;Sıra No;;F'), ('YER', "
              "'30;;Geldiği Yer;;F')]\n");
    EXPECT_TRUE(fs::exists(Root + "giden.ini"));
    TRegisterProgram again(Root, "");
    // The incoming grid comes back with 30 and the outgoing one still has 55, so a width changed
    // in one register does not reach the other.
    EXPECT_EQ(again.Window().WWGELEN->Columns()[2].DisplayWidth, 30);
    EXPECT_EQ(again.Window().WWGIDEN->Columns()[2].DisplayWidth, 55);
  });
}

}  // namespace
}  // namespace korvadin
