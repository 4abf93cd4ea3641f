// Values typed key by key as a clerk types them under Turkish settings: dates into the record
// view's date box and the reports page's date boxes, taken as the grid's date cell takes them,
// and numbers with the locale's decimal comma in the grid, the record view and the store.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "app/main_window/krv_window.h"
#include "app/reports/reports_page.h"
#include "components/table/zeltim_table.h"
#include "platform/db/types/dataset_state.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/record_view/record_view.h"
#include "platform/ui/toolbar/tool_buttons.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

using test::InProgramProcess;
using test::TRegisterProgram;
using zplat::TRecordView;

// Each character of Text as a key into the control that has the focus in Window at that
// moment (a grid's first key opens its cell editor, which takes the rest); the window need not
// be the active one offscreen.
void TypeKeys(QWidget* Window, const QString& Text) {
  for (const QChar c : Text) {
    QWidget* focused = Window->window()->focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClicks(focused, QString(c));
    QApplication::processEvents();
  }
}

// Brings Box the focus as Tab does (a line's text selected whole) and types Text; an empty
// Text deletes what the box held.
void TypeInto(QWidget* Box, const QString& Text) {
  Box->window()->activateWindow();
  QApplication::processEvents();
  Box->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  if (Text.isEmpty()) {
    QTest::keyClick(Box->window()->focusWidget(), Qt::Key_Delete);
    QApplication::processEvents();
  }
  TypeKeys(Box, Text);
}

// A field of the stored row whose YER is Place, read from the table file by a reader of its
// own.
std::string StoredText(const std::string& Folder, const std::string& Place, const char* Field) {
  zeltim::TZELTIMTable reader;
  reader.SetDatabaseName(Folder);
  reader.SetTableName("Gelen");
  reader.Open();
  for (reader.First(); !reader.Eof(); reader.Next())
    if (reader.FieldByName("YER")->AsString() == Place)
      return reader.FieldByName(Field)->AsString();
  return "(no row)";
}

TEST(TypedValuesTest, DatesTypedIntoTheRecordViewAreStoredAsTyped) {
  zeltim::test::TTempDir dir;
  InProgramProcess(dir.Path() + "kök/", "tr_TR", [](const std::string& Root) {
    TRegisterProgram program(Root);
    TKRV& window = program.Window();
    zeltim::TZELTIMTable& gelen = *window.TGELEN;
    program.AddRecord({{"YER", "Ankara"}, {"TARIH", "17.09.2026"}});
    program.AddRecord({{"YER", "İzmir"}});
    struct TCase {
      const char* Place;
      const char* Typed;
      const char* Stored;
      std::vector<std::string> Shown;
    };
    const TCase cases[] = {
        // An entry without a date, then one with a date, each typed over.
        {"İzmir", "01.11.2026", "01.11.2026", {}},
        {"Ankara", "01.11.2026", "01.11.2026", {}},
        {"Ankara", "15.03.2025", "15.03.2025", {}},
        // The grid's short forms, and a day the calendar lacks refused with its message.
        {"İzmir", "1.2.26", "01.02.2026", {}},
        {"Ankara", "31.02.2026", "15.03.2025", {"'31.02.2026' geçerli bir tarih değil"}},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Typed);
      ASSERT_TRUE(gelen.Locate("YER", zplat::TVariant(std::string(c.Place)), 0));
      zplat::TDataSetState afterFirstKey = zplat::TDataSetState::dsBrowse;
      std::string boxText;
      program.ClickModal(window.RzToolbarButton3, [&](QDialog* dialog) {
        auto* view = static_cast<TRecordView*>(dialog);
        const QString typed = QString::fromUtf8(c.Typed);
        TypeInto(view->Editor("TARIH"), typed.left(1));
        afterFirstKey = gelen.State();
        TypeKeys(view, typed.mid(1));
        if (&c == &cases[3]) program.Screenshot("app_record_view_typed_date", view);
        view->NavigatorButton(TRecordView::nbPost)->click();
        QApplication::processEvents();
        if (auto* box = qobject_cast<QLineEdit*>(view->Editor("TARIH")))
          boxText = box->text().toStdString();
        // A refused save leaves the edit: closing drops it once the clerk agrees.
        if (gelen.State() != zplat::TDataSetState::dsBrowse) program.Dialogs.Answer(zplat::mrYes);
        dialog->reject();
      });
      // The edit starts at the first key.
      EXPECT_EQ(afterFirstKey, zplat::TDataSetState::dsEdit);
      std::vector<std::string> shown = program.Shown();
      if (!c.Shown.empty()) {
        // The refusal, then the question before the typed date is dropped.
        ASSERT_EQ(shown.size(), 2u);
        shown.pop_back();
        EXPECT_EQ(boxText, c.Typed);
      } else {
        EXPECT_EQ(boxText, c.Stored);
      }
      EXPECT_EQ(shown, c.Shown);
      EXPECT_EQ(gelen.State(), zplat::TDataSetState::dsBrowse);
      EXPECT_EQ(StoredText(program.PeriodFolder(), c.Place, "TARIH"), c.Stored);
    }
  });
}

TEST(TypedValuesTest, DatesTypedIntoTheReportsPageMakeItsRange) {
  zeltim::test::TTempDir dir;
  InProgramProcess(dir.Path() + "kök/", "tr_TR", [](const std::string& Root) {
    TRegisterProgram program(Root);
    TKRV& window = program.Window();
    for (QAction* item : window.RAPORX->Menu()->actions())
      if (item->text() == QStringLiteral("Diğer Raporlama Seçenekleri")) item->trigger();
    QApplication::processEvents();
    TReportsPage& page = *window.RaporlarContent;
    TypeInto(page.BA_TA, QStringLiteral("05.11.2026"));
    TypeInto(page.BI_TA, QStringLiteral("30.11.2026"));
    QTest::mouseClick(page.DateReport, Qt::LeftButton);
    QApplication::processEvents();
    // No record lies in that November: the filter the range made stays on the register.
    EXPECT_EQ(program.Shown(), std::vector<std::string>{"KAYIT BULUNAMADI."});
    EXPECT_EQ(window.TGELEN->Filter(), "TARIH >= '2026-11-05' AND TARIH <= '2026-11-30'");
    program.Screenshot("app_reports_typed_dates");

    // A date that is none, or none at all, makes no report and says so as the grid does.
    struct TCase {
      const char* Typed;
      const char* Shown;
    };
    for (const TCase& c : {TCase{"32.11.2026", "'32.11.2026' geçerli bir tarih değil"},
                           TCase{"", "'' geçerli bir tarih değil"}}) {
      window.TGELEN->SetFilter("");
      TypeInto(page.BA_TA, QString::fromUtf8(c.Typed));
      QTest::mouseClick(page.DateReport, Qt::LeftButton);
      QApplication::processEvents();
      EXPECT_EQ(program.Shown(), std::vector<std::string>{c.Shown});
      EXPECT_EQ(window.TGELEN->Filter(), "");
    }
  });
}

// "Sıra No" under the locale's decimal separator: typed into the grid's cell, stored as the
// number, shown so in the grid and the record view.
TEST(TypedValuesTest, NumbersTakeAndShowTheLocalesDecimalSeparator) {
  struct TCase {
    const char* Locale;
    const char* Typed;
  };
  for (const TCase& c : {TCase{"tr_TR", "12,5"}, TCase{"en_US", "12.5"}}) {
    SCOPED_TRACE(c.Locale);
    zeltim::test::TTempDir dir;
    InProgramProcess(dir.Path() + "kök/", c.Locale, [&](const std::string& Root) {
      TRegisterProgram program(Root);
      TKRV& window = program.Window();
      program.Click(window.RzToolbarButton1);
      zplat::TDataGrid& grid = *window.WWGELEN;
      grid.SetSelectedField("YER");
      TypeInto(&grid, QStringLiteral("Ankara"));
      grid.SetSelectedField("SN");
      TypeInto(&grid, QString::fromUtf8(c.Typed));
      QTest::keyClick(grid.window()->focusWidget(), Qt::Key_Return);
      program.Click(window.RzToolbarButton2);
      EXPECT_EQ(program.Shown(), std::vector<std::string>{});
      EXPECT_EQ(program.SerialNumbers(), std::vector<double>{12.5});
      grid.SetSelectedField("SN");
      EXPECT_EQ(grid.currentIndex().data().toString(), QString::fromUtf8(c.Typed));
      std::string shownInView;
      program.ClickModal(window.RzToolbarButton3, [&](QDialog* dialog) {
        auto* box = qobject_cast<QLineEdit*>(static_cast<TRecordView*>(dialog)->Editor("SN"));
        if (box != nullptr) shownInView = box->text().toStdString();
        dialog->reject();
      });
      EXPECT_EQ(shownInView, c.Typed);
    });
  }
}

}  // namespace
}  // namespace korvadin
