/*
 * Drives a record view with clicks and key strokes over an in-memory dataset of 25 rows, and
 * checks both ends: the text in the editors and the state and values of the dataset. The fixture
 * links dataset, data source and view, so typing in an editor puts the dataset into edit state,
 * and moving the dataset changes the editors. Message boxes go to scripted dialogs, which record
 * each request; an answer must be given before the click or key that raises the question. Each
 * test gets a new fixture and starts on record 1.
 */
#include "platform/ui/record_view/record_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "platform/db/db.h"
#include "platform/rtl/date_time.h"
#include "platform/ui/date_edit/date_edit.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "tests/platform/db/memory_dataset.h"
#include "tests/platform/ui/support/ui_test_support.h"

namespace zplat {
namespace {

class RecordViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Data = std::make_unique<testing::TMemoryDataSet>(std::vector<testing::TColumn>{
        {"SN", ftInteger, 0, false}, {"YER", ftString, 60, false}, {"TARIH", ftDate, 0, false}});
    // Two values for three columns: TARIH is left null in each row, which the test of empty dates
    // relies on.
    for (int I = 1; I <= 25; ++I)
      Data->AddRow({TVariant(I), TVariant("Gittiği Yer " + std::to_string(I))});
    Source.SetDataSet(Data.get());
    Data->Open();
    View = std::make_unique<TRecordView>(
        &Source, std::vector<TRecordViewField>{
                     {"SN", "Sıra No"}, {"YER", "Geldiği Yer"}, {"TARIH", "Tarihi"}});
    View->show();
    uitest::ProcessEvents();
  }
  void TearDown() override {
    // The view goes first, since it was built on Source; then Source lets go of the dataset before
    // that is destroyed.
    View.reset();
    Source.SetDataSet(nullptr);
    Data.reset();
  }

  QLineEdit* Line(const std::string& Field) const {
    // Null for an editor that is no QLineEdit, and Text and Type use the result unchecked. The
    // date editor passes the cast too, so they work for TARIH.
    return qobject_cast<QLineEdit*>(View->Editor(Field));
  }
  std::string Text(const std::string& Field) const { return Line(Field)->text().toStdString(); }
  // Types over the editor's text as a user would, which starts an edit.
  void Type(const std::string& Field, const char* Text) {
    // With everything selected, the first key replaces the old text instead of adding to it.
    Line(Field)->selectAll();
    QTest::keyClicks(Line(Field), Text);
  }

  // Members are destroyed in reverse order, so Override goes before the Dialogs it was built on.
  uitest::TDottedDates Dates;
  TDataSource Source;
  std::unique_ptr<testing::TMemoryDataSet> Data;
  std::unique_ptr<TRecordView> View;
  TScriptedDialogs Dialogs;
  TDialogServiceOverride Override{Dialogs};
};

TEST_F(RecordViewTest, ShowsTheCurrentRecordAndNavigatesByRecordsAndPages) {
  EXPECT_EQ(View->windowTitle().toStdString(), "Kayıt Gezgini");
  EXPECT_TRUE(View->isModal());
  EXPECT_EQ(Text("SN"), "1");
  EXPECT_EQ(Text("YER"), "Gittiği Yer 1");
  ASSERT_NE(qobject_cast<TDateEdit*>(View->Editor("TARIH")), nullptr);
  EXPECT_FALSE(View->NavigatorButton(TRecordView::nbPrior)->isEnabled());
  struct TStep {
    TRecordView::TNavigateButton Button;
    const char* SN;
  };
  // Each step starts where the one before ended. A page is 10 records: 2 + 10 = 12, 25 - 10 = 15,
  // 1 + 10 = 11. Refresh stays on record 11.
  const std::vector<TStep> Steps = {
      {TRecordView::nbNext, "2"},      {TRecordView::nbNextPage, "12"},
      {TRecordView::nbLast, "25"},     {TRecordView::nbPriorPage, "15"},
      {TRecordView::nbPrior, "14"},    {TRecordView::nbFirst, "1"},
      {TRecordView::nbNextPage, "11"}, {TRecordView::nbRefresh, "11"}};
  for (const TStep& Step : Steps) {
    // A click on a disabled button does nothing, so a button wrongly disabled shows up as an
    // unchanged SN.
    View->NavigatorButton(Step.Button)->click();
    EXPECT_EQ(Text("SN"), Step.SN) << Step.Button;
  }
  // The dataset moved by others shows too.
  Data->Last();
  EXPECT_EQ(Text("YER"), "Gittiği Yer 25");
  EXPECT_FALSE(View->NavigatorButton(TRecordView::nbNext)->isEnabled());
}

TEST_F(RecordViewTest, EditsPostThroughTheDatasetWithDatesTyped) {
  Type("YER", "Izmir");
  EXPECT_EQ(Data->State(), TDataSetState::dsEdit);
  EXPECT_TRUE(View->NavigatorButton(TRecordView::nbPost)->isEnabled());
  // Record 1 has a next one, so it is the pending edit that disables the button.
  EXPECT_FALSE(View->NavigatorButton(TRecordView::nbNext)->isEnabled());
  // A date that is none stops the save with the field's own message, left for correction.
  Type("TARIH", "31.02.2024");
  View->NavigatorButton(TRecordView::nbPost)->click();
  ASSERT_EQ(Dialogs.Requests().size(), 1u);
  // February 2024 has 29 days, so the 31st is refused although the text has the form of a date.
  EXPECT_EQ(Dialogs.Requests()[0].Text, "'31.02.2024' is not a valid date");
  EXPECT_EQ(Data->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Text("TARIH"), "31.02.2024");
  // Day and month without leading zeros and a two-digit year are accepted: 15.3.24 is stored as 15
  // March 2024.
  Type("TARIH", "15.3.24");
  View->NavigatorButton(TRecordView::nbPost)->click();
  EXPECT_EQ(Data->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Data->FieldByName("YER")->AsString(), "Izmir");
  int32_t Year = 0, Month = 0, Day = 0;
  DecodeDate(Data->FieldByName("TARIH")->AsDateTime(), Year, Month, Day);
  EXPECT_EQ(std::vector<int32_t>({Year, Month, Day}), std::vector<int32_t>({2024, 3, 15}));
  // An empty date stays empty until one is picked.
  View->NavigatorButton(TRecordView::nbNext)->click();
  // Record 2 was never given a date; showing it must neither store nor display one.
  EXPECT_TRUE(Data->FieldByName("TARIH")->IsNull());
  EXPECT_EQ(Text("TARIH"), "");

  // Enter moves to the next field.
  Line("SN")->setFocus();
  QTest::keyClick(Line("SN"), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Line("YER"));
  EXPECT_EQ(uitest::SaveScreenshot(*View, "record_view").empty(), false);
}

TEST_F(RecordViewTest, DroppingChangesAsksFirstByCancelAndByClosing) {
  Type("YER", "taslak");
  Dialogs.Answer(mrNo);
  View->NavigatorButton(TRecordView::nbCancel)->click();
  // No leaves both the edit state and the typed text as they were; Yes below brings back the
  // stored value.
  EXPECT_EQ(Data->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Text("YER"), "taslak");
  Dialogs.Answer(mrYes);
  View->NavigatorButton(TRecordView::nbCancel)->click();
  EXPECT_EQ(Data->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Text("YER"), "Gittiği Yer 1");
  ASSERT_EQ(Dialogs.Requests().size(), 2u);
  EXPECT_EQ(Dialogs.Requests()[0].Text, "Cancel changes?");
  EXPECT_EQ(Dialogs.Requests()[0].Buttons, TMsgDlgButtons::mbYesNo);

  // Escape or the close box is a cancel: it asks too, and only Yes closes.
  Type("YER", "yine");
  Dialogs.Answer(mrNo);
  QTest::keyClick(View.get(), Qt::Key_Escape);
  EXPECT_TRUE(View->isVisible());
  EXPECT_EQ(Data->State(), TDataSetState::dsEdit);
  Dialogs.Answer(mrYes);
  View->close();
  EXPECT_FALSE(View->isVisible());
  EXPECT_EQ(Data->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Data->FieldByName("YER")->AsString(), "Gittiği Yer 1");
  // Without changes it closes at once.
  View->show();
  // The view is shown again with the dataset in browse state, so there is nothing to ask about.
  QTest::keyClick(View.get(), Qt::Key_Escape);
  EXPECT_FALSE(View->isVisible());
  // Two questions from the Cancel button, one from Escape and one from closing; the last Escape
  // added none.
  EXPECT_EQ(Dialogs.Requests().size(), 4u);
}

// The record view's own texts (the question before dropping changes, the navigator's buttons)
// are the platform's: Turkish under a Turkish locale, English otherwise.
TEST_F(RecordViewTest, ItsQuestionAndButtonsFollowTheLocale) {
  struct TCase {
    const char* Locale;
    const char* Question;
    std::vector<std::string> Captions;  // of the edit, post, cancel and refresh buttons
    const char* FirstHint;
  };
  const std::vector<TCase> Cases = {
      {"en_US", "Cancel changes?", {"Edit", "Save", "Cancel", "Refresh"}, "First record"},
      {"tr_TR",
       "Değişiklikler iptal edilsin mi?",
       {"Düzenle", "Kaydet", "İptal", "Yenile"},
       "İlk kayıt"}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Locale);
    uitest::TLocaleOverride Locale(Case.Locale);
    // SetUp built its view before this locale was set, so a new one is made while the override is
    // in force.
    View = std::make_unique<TRecordView>(
        &Source, std::vector<TRecordViewField>{{"SN", "Sıra No"}, {"YER", "Geldiği Yer"}});
    View->show();
    uitest::ProcessEvents();
    std::vector<std::string> Captions;
    // Same order as the captions in TCase, as the two lists are compared whole.
    for (TRecordView::TNavigateButton Button :
         {TRecordView::nbEdit, TRecordView::nbPost, TRecordView::nbCancel, TRecordView::nbRefresh})
      Captions.push_back(View->NavigatorButton(Button)->text().toStdString());
    EXPECT_EQ(Captions, Case.Captions);
    EXPECT_EQ(View->NavigatorButton(TRecordView::nbFirst)->toolTip().toStdString(), Case.FirstHint);

    Type("YER", "taslak");
    // Drops the requests of the previous locale, so that exactly one is expected in each round.
    Dialogs.Clear();
    Dialogs.Answer(mrYes);
    View->NavigatorButton(TRecordView::nbCancel)->click();
    ASSERT_EQ(Dialogs.Requests().size(), 1u);
    EXPECT_EQ(Dialogs.Requests()[0].Text, Case.Question);
    // With the edit ended, the next round's view starts on an unchanged record.
    EXPECT_EQ(Data->State(), TDataSetState::dsBrowse);
  }
}

}  // namespace
}  // namespace zplat
