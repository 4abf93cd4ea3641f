// The data grid over the engine's own dataset: a register table with a unique serial number
// and Turkish texts, read and edited through a cursor of the engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/win/code_page.h"
#include "tests/components/dataset/dataset_fixture.h"
#include "tests/platform/ui/grid/grid_cells.h"
#include "tests/platform/ui/support/ui_test_support.h"

namespace zeltim::dataset_test {
namespace {

// Checks that a grid bound to an engine table shows converted texts, follows clicks to the record,
// and handles a refused and then an accepted key change. The fixture fills the table through a
// cursor, then opens a dataset in code order and connects it through a data source to a grid in a
// shown window. Dialog requests are captured by a scripted service, so the test can inspect an
// error box without a user. The environment finalizes the engine once, after the tests have run,
// and only if an instance exists.
class TEngineGridEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    if (EngineInstance()) FinalizeZELTIMComponents();
  }
};

// The initializer registers the environment before main runs; googletest takes ownership of the
// pointer and deletes it.
const auto* const EngineGridEnvironment =
    ::testing::AddGlobalTestEnvironment(new TEngineGridEnvironment);

class EngineGridTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    CreateStock();
    TDataCursor& cursor = NewCursor();
    std::vector<uint8_t> buffer(cursor.RecordSize());
    // Codes run from 10 to 400 in steps of ten, leaving gaps such as 25 for a test to use.
    for (int32_t i = 1; i <= 40; ++i) {
      const int32_t code = i * 10;
      const std::string name = zplat::Utf8ToAnsi("Öğe çağrı " + std::to_string(i));
      // The one buffer serves every pass, so it is reinitialized before the next record's fields
      // are put in.
      cursor.InitRecord(buffer.data());
      cursor.PutField(2, buffer.data(), &code, false, false);
      cursor.PutField(3, buffer.data(), name.c_str(), false, false);
      cursor.AppendRecord(buffer.data(), false, true, false, false, false);
    }
    FCursors.clear();
    // With rows in code order, row n starts out showing code (n + 1) * 10, so row 3 holds 40.
    Data = &NewDataSet(BY_CODE);
    Data->Open();
    Source.SetDataSet(Data);
    Window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(Window.get());
    Grid = new zplat::TDataGrid(Window.get());
    layout->addWidget(Grid);
    Grid->SetDesignedColumns(
        {{"Code", 10, "Sıra No", false, false}, {"Name", 20, "Geldiği Yer", false, false}});
    Grid->SetDataSource(&Source);
    Window->resize(500, 260);
    Window->show();
    zplat::uitest::ProcessEvents();
  }
  void TearDown() override {
    // Destroying the window also deletes its child grid, so the grid is gone before the source is
    // detached and the base fixture tears down.
    Window.reset();
    Source.SetDataSet(nullptr);
    DataSetTest::TearDown();
  }

  std::string GridCell(int Row, int Column) const {
    return zplat::uitest::CellText(*Grid, Row, Column);
  }
  void ClickGridCell(int Row, int Column) { zplat::uitest::ClickCell(*Grid, Row, Column); }
  void TypeIntoGridCell(int Row, int Column, const QString& Text) {
    zplat::uitest::TypeIntoCell(*Grid, Row, Column, Text);
  }

  TStockDataSet* Data = nullptr;
  zplat::TDataSource Source;
  std::unique_ptr<QWidget> Window;
  zplat::TDataGrid* Grid = nullptr;
  zplat::TScriptedDialogs Dialogs;
  // Declared after Dialogs because it refers to it: members are destroyed in reverse order, so the
  // override ends first.
  zplat::TDialogServiceOverride Override{Dialogs};
};

TEST_F(EngineGridTest, ShowsTurkishTextsAndKeepsATypedDuplicateAfterTheKeyViolation) {
  EXPECT_EQ(GridCell(0, 0), "10");
  EXPECT_EQ(GridCell(0, 1), "Öğe çağrı 1");
  EXPECT_EQ(GridCell(4, 1), "Öğe çağrı 5");
  ClickGridCell(3, 1);
  EXPECT_EQ(Data->FieldByName("Code")->AsInteger(), 40);

  TypeIntoGridCell(3, 0, "20");
  // Leaving row 3 triggers the post; 20 already belongs to row 1, so the click must not move the
  // current row.
  ClickGridCell(1, 0);
  ASSERT_EQ(Dialogs.Requests().size(), 1u);
  EXPECT_EQ(Dialogs.Requests()[0].Kind, "MessageBox");
  EXPECT_EQ(Dialogs.Requests()[0].Icon, zplat::TMsgBoxIcon::Error);
  EXPECT_NE(Dialogs.Requests()[0].Text.find("Duplicate key found in the index 'ByCode'"),
            std::string::npos)
      << Dialogs.Requests()[0].Text;
  EXPECT_EQ(Data->State(), zplat::TDataSetState::dsEdit);
  EXPECT_EQ(Grid->currentIndex().row(), 3);
  EXPECT_EQ(GridCell(3, 0), "20");

  // A free number posts; the record takes its place in the serial-number order.
  TypeIntoGridCell(3, 0, "25");
  ClickGridCell(0, 0);
  EXPECT_EQ(Data->State(), zplat::TDataSetState::dsBrowse);
  // The order is now 10, 20, 25, 30: the edited record moves from row 3 to row 2 with its name
  // unchanged, and 30 shifts down to row 3.
  EXPECT_EQ(GridCell(2, 0), "25");
  EXPECT_EQ(GridCell(2, 1), "Öğe çağrı 4");
  EXPECT_EQ(GridCell(3, 0), "30");
}

}  // namespace
}  // namespace zeltim::dataset_test
