#include "platform/ui/date_edit/date_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTest>
#include <string>

#include "platform/rtl/exceptions.h"
#include "tests/platform/ui/support/ui_test_support.h"

namespace zplat {
namespace {

// The box in a window of its own, as a clerk types into it.
class DateEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Box.show();
    Box.activateWindow();
    uitest::ProcessEvents();
    Box.setFocus(Qt::TabFocusReason);
    uitest::ProcessEvents();
  }
  void Type(const char* Text) {
    Box.selectAll();
    if (*Text == '\0') QTest::keyClick(&Box, Qt::Key_Delete);
    QTest::keyClicks(&Box, QString::fromUtf8(Text));
  }

  uitest::TDottedDates Dates;
  TDateEdit Box;
  QSignalSpy Edited{&Box, &QLineEdit::textEdited};
};

TEST_F(DateEditTest, ReadsWhatTheGridsDateCellReadsAndRefusesTheRest) {
  struct TCase {
    const char* Typed;
    QDate Read;           // null: refused, or empty
    const char* Refusal;  // the message, when refused
  };
  const int Year = QDate::currentDate().year();
  const TCase Cases[] = {
      {"05.11.2026", QDate(2026, 11, 5), nullptr},
      {"1.2.26", QDate(2026, 2, 1), nullptr},
      {"15.12", QDate(Year, 12, 15), nullptr},
      {" 29.02.2028 ", QDate(2028, 2, 29), nullptr},
      {"29.02.2027", {}, "'29.02.2027' is not a valid date"},
      {"32.11.2026", {}, "'32.11.2026' is not a valid date"},
      {"05112026", {}, "'05112026' is not a valid date"},
      {"", {}, nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Typed);
    Type(Case.Typed);
    if (Case.Refusal == nullptr) {
      EXPECT_EQ(Box.date(), Case.Read);
    } else {
      try {
        Box.date();
        ADD_FAILURE() << "taken";
      } catch (const EConvertError& Error) {
        EXPECT_STREQ(Error.what(), Case.Refusal);
      }
    }
  }
  // A box that must hold a date refuses an empty one as any other non-date.
  Box.SetEmptyAllowed(false);
  EXPECT_THROW(Box.date(), EConvertError);

  // A date set shows in full and is no change of the user's.
  const qsizetype Typed = Edited.count();
  Box.setDate(QDate(2026, 9, 7));
  EXPECT_EQ(Box.text().toStdString(), "07.09.2026");
  Box.setDate(QDate());
  EXPECT_EQ(Box.text().toStdString(), "");
  EXPECT_EQ(Edited.count(), Typed);
}

TEST_F(DateEditTest, ArrowKeysStepThePartUnderTheCursorAndTheCalendarPicksADay) {
  Box.setDate(QDate(2026, 1, 31));
  struct TStep {
    int Cursor;  // before the key
    int Key;
    const char* Shown;
  };
  const TStep Steps[] = {
      {1, Qt::Key_Up, "01.02.2026"},    // the day, into the next month
      {4, Qt::Key_Down, "01.01.2026"},  // the month
      {9, Qt::Key_Down, "01.01.2025"},  // the year
      {0, Qt::Key_Down, "31.12.2024"},
  };
  for (const TStep& Step : Steps) {
    Box.setCursorPosition(Step.Cursor);
    QTest::keyClick(&Box, Qt::Key(Step.Key));
    EXPECT_EQ(Box.text().toStdString(), Step.Shown);
  }
  EXPECT_EQ(Edited.count(), 4);

  // Alt+Down opens the calendar on the box's day; the keys move in it and Enter takes the day.
  QTest::keyClick(&Box, Qt::Key_Down, Qt::AltModifier);
  QCalendarWidget* Calendar = Box.Calendar();
  ASSERT_NE(Calendar, nullptr);
  EXPECT_EQ(Calendar->selectedDate(), QDate(2024, 12, 31));
  uitest::SaveScreenshot(*Calendar->window(), "date_edit_calendar");
  QWidget* Days = QApplication::focusWidget();
  ASSERT_NE(Days, nullptr);
  QTest::keyClick(Days, Qt::Key_Right);
  QTest::keyClick(Days, Qt::Key_Return);
  uitest::ProcessEvents();
  EXPECT_EQ(Box.Calendar(), nullptr);
  EXPECT_EQ(Box.text().toStdString(), "01.01.2025");
  EXPECT_EQ(Edited.count(), 5);

  // A short form shows in full once the box is left.
  Type("3.4.26");
  Box.clearFocus();
  EXPECT_EQ(Box.text().toStdString(), "03.04.2026");
}

}  // namespace
}  // namespace zplat
