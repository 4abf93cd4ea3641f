#include "platform/ui/grid/data_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <set>

#include "platform/db/db.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "tests/platform/db/memory_dataset.h"
#include "tests/platform/ui/grid/grid_cells.h"
#include "tests/platform/ui/support/ui_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::ReadFileContents;
using zeltim::test::TTempDir;
using zeltim::test::WriteFileContents;

// A register in memory that counts the records it reads, knows record numbers while
// unfiltered, and refuses a serial number another record holds, as a unique index does.
class TGridRegister : public testing::TMemoryDataSet {
 public:
  TGridRegister()
      : TMemoryDataSet({{"SN", ftInteger, 0, false},
                        {"YER", ftString, 60, false},
                        {"OZU", ftString, 60, false},
                        {"EK", ftString, 11, false},
                        {"GRUP", ftInteger, 0, false}}) {
    FilterColumn = "GRUP";
  }

  int Fetches = 0;
  bool RowFiltered = false;
  std::set<int32_t> TakenSN;

  void Fill(int Rows) {
    for (int I = 1; I <= Rows; ++I) {
      AddRow({TVariant(I), TVariant("Ankara Valiliği Şube " + std::to_string(I)),
              TVariant("Öğrenci işleri çağrısı " + std::to_string(I)), TVariant("Dosyalar..."),
              TVariant(I % 3)});
      TakenSN.insert(I);
    }
  }
  void FilterGroup(std::optional<int32_t> Group) {
    RowFiltered = Group.has_value();
    SetRowFilter(Group);
  }

  int RecNo() override {
    if (RowFiltered || State() != TDataSetState::dsBrowse || IsEmpty()) return -1;
    const TBookmark Mark = Bookmark();
    int32_t Id = 0;
    std::memcpy(&Id, Mark.data(), sizeof Id);
    return Id;
  }
  void SetRecNo(int Value) override {
    TBookmark Mark(sizeof(int32_t), '\0');
    std::memcpy(Mark.data(), &Value, sizeof Value);
    GotoBookmark(Mark);
  }

 protected:
  TGetResult FetchRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) override {
    ++Fetches;
    return TMemoryDataSet::FetchRecord(Buffer, Mode, DoCheck);
  }
  void WriteRecordToCursor() override {
    const int32_t SN = FieldByName("SN")->AsInteger();
    const TVariant Old = FieldByName("SN")->OldValue();
    const bool Same = State() == TDataSetState::dsEdit && !Old.IsClear() && Old.AsInteger() == SN;
    if (!Same && TakenSN.count(SN) != 0) throw EDatabaseError("Key violation");
    TMemoryDataSet::WriteRecordToCursor();
    TakenSN.insert(SN);
  }
};

std::vector<TGridColumn> RegisterColumns() {
  return {{"EK", 10, "Ekler", true, true},
          {"SN", 8, "Sıra No", false, false},
          {"YER", 30, "Geldiği Yer", false, false},
          {"OZU", 30, "Özü", false, false}};
}

class DataGridTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(30); }

  void Open(int Rows) {
    Grid = nullptr;
    Window.reset();
    Source.SetDataSet(nullptr);
    Data = std::make_unique<TGridRegister>();
    Data->Fill(Rows);
    Source.SetDataSet(Data.get());
    Data->Open();
    Window = std::make_unique<QWidget>();
    Window->setWindowTitle("KORVADIN");
    auto* Layout = new QVBoxLayout(Window.get());
    Grid = new TDataGrid(Window.get());
    Other = new QLineEdit(Window.get());
    Layout->addWidget(Grid);
    Layout->addWidget(Other);
    Grid->SetDesignedColumns(RegisterColumns());
    Grid->SetDataSource(&Source);
    Window->resize(900, 320);
    Window->show();
    uitest::ProcessEvents();
    Grid->setFocus();
    uitest::ProcessEvents();
  }
  void TearDown() override {
    Grid = nullptr;
    Window.reset();
    Source.SetDataSet(nullptr);
    Data.reset();
  }

  std::string Cell(int Row, int Column) const { return uitest::CellText(*Grid, Row, Column); }
  int32_t CurrentSN() const { return Data->FieldByName("SN")->AsInteger(); }
  int CurrentRow() const { return Grid->currentIndex().row(); }
  void ClickCell(int Row, int Column) { uitest::ClickCell(*Grid, Row, Column); }
  // Types Text over the cell's content and presses Enter.
  void TypeIntoCell(int Row, int Column, const QString& Text) {
    uitest::TypeIntoCell(*Grid, Row, Column, Text);
    // The editor commits and closes through a queued call.
    uitest::ProcessEvents();
  }

  TDataSource Source;
  std::unique_ptr<TGridRegister> Data;
  std::unique_ptr<QWidget> Window;
  TDataGrid* Grid = nullptr;
  QLineEdit* Other = nullptr;
  TScriptedDialogs Dialogs;
  TDialogServiceOverride Override{Dialogs};
};

TEST_F(DataGridTest, ShowsColumnsTitlesAndTextsOfTheRowsThatFit) {
  const int Rows = Grid->model()->rowCount();
  EXPECT_EQ(Rows, Grid->VisibleRows());
  EXPECT_GT(Rows, 3);
  EXPECT_LT(Rows, 30);
  const std::vector<std::string> Titles = {"Ekler", "Sıra No", "Geldiği Yer", "Özü"};
  for (int Column = 0; Column < 4; ++Column)
    EXPECT_EQ(Grid->model()->headerData(Column, Qt::Horizontal).toString().toStdString(),
              Titles[size_t(Column)]);
  EXPECT_EQ(Cell(0, 0), "Dosyalar...");
  EXPECT_EQ(Cell(2, 1), "3");
  EXPECT_EQ(Cell(2, 2), "Ankara Valiliği Şube 3");
  EXPECT_EQ(Cell(Rows - 1, 3), "Öğrenci işleri çağrısı " + std::to_string(Rows));
  // Widths in characters come back as set.
  EXPECT_EQ(Grid->Columns(), RegisterColumns());
  // The link column is never edited; the others are.
  EXPECT_FALSE(Grid->model()->flags(Grid->model()->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_TRUE(Grid->model()->flags(Grid->model()->index(0, 2)) & Qt::ItemIsEditable);
  EXPECT_FALSE(uitest::SaveScreenshot(*Window, "data_grid").empty());
}

TEST_F(DataGridTest, CurrentRowFollowsTheDatasetBothWays) {
  Data->MoveBy(4);
  uitest::ProcessEvents();
  EXPECT_EQ(CurrentRow(), 4);
  ClickCell(2, 2);
  EXPECT_EQ(CurrentSN(), 3);
  EXPECT_EQ(Grid->SelectedField(), "YER");
  // Past the window the rows move and the current row stays on the dataset's record.
  Data->Last();
  uitest::ProcessEvents();
  EXPECT_EQ(CurrentRow(), Grid->model()->rowCount() - 1);
  EXPECT_EQ(Cell(CurrentRow(), 1), "30");
  EXPECT_EQ(Grid->verticalScrollBar()->value(), 29);
  Grid->SetSelectedField("OZU");
  EXPECT_EQ(Grid->currentIndex().column(), 3);
  EXPECT_EQ(CurrentRow(), Grid->model()->rowCount() - 1);
}

TEST_F(DataGridTest, KeysMoveTheDatasetAndEditThroughIt) {
  QTest::keyClick(Grid, Qt::Key_Down);
  QTest::keyClick(Grid, Qt::Key_Down);
  EXPECT_EQ(CurrentSN(), 3);
  QTest::keyClick(Grid, Qt::Key_PageDown);
  EXPECT_EQ(CurrentSN(), 3 + Grid->VisibleRows());
  QTest::keyClick(Grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(CurrentSN(), 30);
  QTest::keyClick(Grid, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(CurrentSN(), 1);

  // Enter goes through the columns, and past the last one to the next record.
  Grid->SetSelectedField("YER");
  QTest::keyClick(Grid, Qt::Key_Return);
  EXPECT_EQ(Grid->SelectedField(), "OZU");
  QTest::keyClick(Grid, Qt::Key_Return);
  EXPECT_EQ(CurrentSN(), 2);
  EXPECT_EQ(Grid->SelectedField(), "EK");

  // A typed cell edits the record, Enter moves on, leaving the row posts.
  TypeIntoCell(CurrentRow(), 2, QString::fromUtf8("İzmir Valiliği"));
  EXPECT_EQ(Data->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Grid->SelectedField(), "OZU");
  QTest::keyClick(Grid, Qt::Key_Down);
  EXPECT_EQ(Data->State(), TDataSetState::dsBrowse);
  Data->Prior();
  EXPECT_EQ(Data->FieldByName("YER")->AsString(), "İzmir Valiliği");

  // Escape drops an edit.
  TypeIntoCell(CurrentRow(), 2, "silinecek");
  EXPECT_EQ(Data->State(), TDataSetState::dsEdit);
  QTest::keyClick(Grid, Qt::Key_Escape);
  EXPECT_EQ(Data->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Data->FieldByName("YER")->AsString(), "İzmir Valiliği");
  EXPECT_EQ(Cell(CurrentRow(), 2), "İzmir Valiliği");
}

TEST_F(DataGridTest, CtrlDeleteAsksAndInsertStartsARecordDroppedOnLeavingUnchanged) {
  Data->MoveBy(5);
  Dialogs.Answer(mrCancel);
  QTest::keyClick(Grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Data->RecordCount(), 30);
  Dialogs.Answer(mrOk);
  QTest::keyClick(Grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Data->RecordCount(), 29);
  ASSERT_EQ(Dialogs.Requests().size(), 2u);
  EXPECT_EQ(Dialogs.Requests()[1].Text, "Delete record?");
  EXPECT_EQ(Dialogs.Requests()[1].Type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(Dialogs.Requests()[1].Buttons, TMsgDlgButtons::mbOKCancel);
  QTest::keyClick(Grid, Qt::Key_Delete);  // without Ctrl nothing is deleted
  EXPECT_EQ(Data->RecordCount(), 29);
  {
    // The question is the platform's: it follows the locale.
    uitest::TLocaleOverride Turkish("tr_TR");
    Dialogs.Answer(mrCancel);
    QTest::keyClick(Grid, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(Dialogs.Requests().size(), 3u);
    EXPECT_EQ(Dialogs.Requests()[2].Text, "Kayıt silinsin mi?");
    EXPECT_EQ(Data->RecordCount(), 29);
  }

  QTest::keyClick(Grid, Qt::Key_Insert);
  EXPECT_EQ(Data->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Grid->model()->headerData(CurrentRow(), Qt::Vertical).toString(), "*");
  Other->setFocus();
  uitest::ProcessEvents();
  EXPECT_EQ(Data->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Data->RecordCount(), 29);

  // A new record with a value stays when the focus leaves, and posts on leaving the row.
  Grid->setFocus();
  QTest::keyClick(Grid, Qt::Key_Insert);
  TypeIntoCell(CurrentRow(), 1, "77");
  Other->setFocus();
  uitest::ProcessEvents();
  EXPECT_EQ(Data->State(), TDataSetState::dsInsert);
  Grid->setFocus();
  QTest::keyClick(Grid, Qt::Key_Up);
  EXPECT_EQ(Data->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Data->RecordCount(), 30);
}

TEST_F(DataGridTest, RefusedPostKeepsRowStateAndTypedText) {
  ClickCell(4, 1);
  TypeIntoCell(4, 1, "2");  // the serial number of another record
  ClickCell(1, 1);
  ASSERT_EQ(Dialogs.Requests().size(), 1u);
  EXPECT_EQ(Dialogs.Requests()[0].Text, "Key violation");
  EXPECT_EQ(Dialogs.Requests()[0].Icon, TMsgBoxIcon::Error);
  EXPECT_EQ(Data->State(), TDataSetState::dsEdit);
  EXPECT_EQ(CurrentRow(), 4);
  EXPECT_EQ(Cell(4, 1), "2");
  EXPECT_EQ(Data->FieldByName("SN")->AsString(), "2");
  // Corrected, the row can be left.
  TypeIntoCell(4, 1, "105");
  ClickCell(1, 1);
  EXPECT_EQ(Data->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(CurrentSN(), 2);
  EXPECT_EQ(Cell(4, 1), "105");
}

TEST_F(DataGridTest, LinkClickMakesItsRowCurrentAndOpensIt) {
  std::vector<int32_t> Opened;
  std::string Field;
  Grid->OnURLOpen = [&](TDataGrid* Sender, TField* Link) {
    EXPECT_EQ(Sender, Grid);
    Field = Link->FieldName();
    Opened.push_back(CurrentSN());
  };
  ClickCell(3, 0);
  ClickCell(3, 2);  // not a link
  EXPECT_EQ(Opened, std::vector<int32_t>({4}));
  EXPECT_EQ(Field, "EK");
  // A handler that fails shows the error box and stops nowhere else.
  Grid->OnURLOpen = [](TDataGrid*, TField*) { throw EDatabaseError("Ek klasörü yok"); };
  ClickCell(1, 0);
  ASSERT_EQ(Dialogs.Requests().size(), 1u);
  EXPECT_EQ(Dialogs.Requests()[0].Text, "Ek klasörü yok");
  Grid->OnURLOpen = [](TDataGrid*, TField*) { throw EAbort(); };
  ClickCell(1, 0);
  EXPECT_EQ(Dialogs.Requests().size(), 1u);
}

TEST_F(DataGridTest, FilteredDatasetShowsOnlyItsRows) {
  Data->FilterGroup(1);
  uitest::ProcessEvents();
  EXPECT_EQ(Cell(0, 1), "1");
  EXPECT_EQ(Cell(1, 1), "4");
  EXPECT_EQ(Cell(2, 1), "7");
  QTest::keyClick(Grid, Qt::Key_Down);
  EXPECT_EQ(CurrentSN(), 4);
  Data->FilterGroup(std::nullopt);
  uitest::ProcessEvents();
  EXPECT_EQ(Cell(1, 1), "2");
}

TEST_F(DataGridTest, ReadsABoundedNumberOfRecordsOfALargeTable) {
  Open(100000);
  const int Rows = Grid->VisibleRows();
  const auto Reads = [&](const std::function<void()>& Step) {
    Data->Fetches = 0;
    Step();
    uitest::ProcessEvents();
    return Data->Fetches;
  };
  EXPECT_LE(Reads([&] { QTest::keyClick(Grid, Qt::Key_End, Qt::ControlModifier); }), 2 * Rows + 4);
  EXPECT_EQ(CurrentSN(), 100000);
  EXPECT_EQ(Cell(CurrentRow(), 1), "100000");
  EXPECT_LE(Reads([&] { QTest::keyClick(Grid, Qt::Key_PageUp); }), 2 * Rows + 4);
  EXPECT_EQ(CurrentSN(), 100000 - Rows);
  EXPECT_LE(Reads([&] { Grid->viewport()->repaint(); }), 0);
  // The scroll bar stands for the record number; dragging it jumps there.
  EXPECT_EQ(Grid->verticalScrollBar()->maximum(), 99999);
  EXPECT_LE(Reads([&] {
              Grid->verticalScrollBar()->setSliderPosition(49999);
              Grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderMove);
            }),
            2 * Rows + 4);
  EXPECT_EQ(CurrentSN(), 50000);
}

// An empty list's scroll bar has no handle to drag, with record numbers or without them (a
// filtered register has none); a list longer than its window has one.
TEST_F(DataGridTest, AnEmptyListsScrollBarHasNoHandle) {
  const auto Handle = [&] {
    uitest::ProcessEvents();
    const QScrollBar* Bar = Grid->verticalScrollBar();
    EXPECT_TRUE(Bar->isVisible());
    return Bar->maximum() > Bar->minimum();
  };
  EXPECT_TRUE(Handle());
  Data->FilterGroup(1);
  EXPECT_TRUE(Handle());
  Data->FilterGroup(7);
  EXPECT_TRUE(Data->IsEmpty());
  EXPECT_FALSE(Handle());
  uitest::SaveScreenshot(*Window, "data_grid_empty_filtered");
  Open(0);
  EXPECT_FALSE(Handle());
  uitest::SaveScreenshot(*Window, "data_grid_empty");
}

TEST_F(DataGridTest, ListOptionsSelectWholeRowsWithoutEditingOrScrollBars) {
  TDataGridOptions List;
  List.Editing = false;
  List.RowSelect = true;
  List.ScrollBars = false;
  List.InsertDeleteKeys = false;
  List.RowHeightPercent = 110;
  List.AlternatingRows = false;
  const int Taller = Grid->verticalHeader()->defaultSectionSize();
  Grid->SetOptions(List);
  uitest::ProcessEvents();
  EXPECT_LT(Grid->verticalHeader()->defaultSectionSize(), Taller);
  EXPECT_EQ(Grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(Grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_FALSE(Grid->model()->flags(Grid->model()->index(0, 2)) & Qt::ItemIsEditable);
  QTest::keyClick(Grid, Qt::Key_Insert);
  QTest::keyClick(Grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Data->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Data->RecordCount(), 30);
  EXPECT_TRUE(Dialogs.Requests().empty());
}

// Layout files: written in the grid's order, read back by Python's configparser, loaded from
// damaged files, and a load followed by a save gives the same bytes.
// The row marker shows another mark while the row is edited or new; the cells beside it stay
// where they are.
TEST_F(DataGridTest, TheMarkerColumnKeepsOneWidthInBrowseEditAndInsert) {
  const auto Place = [&] {
    uitest::ProcessEvents();
    return std::pair(Grid->verticalHeader()->width(),
                     Grid->viewport()->mapTo(Window.get(), QPoint()).x());
  };
  ClickCell(1, 2);
  const auto Browse = Place();
  QTest::keyClicks(QApplication::focusWidget(), "x");
  ASSERT_EQ(Data->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Place(), Browse) << "edit";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_EQ(Data->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Place(), Browse) << "browse again";
  QTest::keyClick(Grid, Qt::Key_Insert);
  ASSERT_EQ(Data->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Place(), Browse) << "insert";
  EXPECT_FALSE(uitest::SaveScreenshot(*Window, "data_grid_marker_insert").empty());
}

// Tab past the last column goes to the next record's first column, Shift+Tab before the first
// one to the prior record's last column: in the middle of the grid and at its edges, where the
// grid scrolls by a record, with typed text posted on the way.
TEST_F(DataGridTest, TabPastTheLastColumnGoesToTheNextRecordAlsoAtTheGridsEdges) {
  const int Bottom = Grid->VisibleRows() - 1;
  const int Last = Grid->model()->columnCount() - 1;
  struct TCase {
    const char* Name;
    bool FromLast;  // the window shows the last records, else the first
    int Row;
    int Column;
    const char* Typed;
    Qt::Key Key;
    int Move;  // records from the start
  };
  const std::vector<TCase> Cases = {
      {"middle row", false, 2, Last, "", Qt::Key_Tab, 1},
      {"bottom row", false, Bottom, Last, "", Qt::Key_Tab, 1},
      {"bottom row, typed", false, Bottom, Last, "yazıldı", Qt::Key_Tab, 1},
      {"top row, back", true, 0, 0, "", Qt::Key_Backtab, -1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Open(30);
    Case.FromLast ? Data->Last() : Data->First();
    uitest::ProcessEvents();
    ClickCell(Case.Row, Case.Column);
    const int32_t Start = CurrentSN();
    if (*Case.Typed != '\0') {
      uitest::TypeIntoCell(*Grid, Case.Row, Case.Column, QString::fromUtf8(Case.Typed), false);
      ASSERT_EQ(Data->State(), TDataSetState::dsEdit);
    }
    QTest::keyClick(QApplication::focusWidget(), Case.Key,
                    Case.Key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    uitest::ProcessEvents();
    EXPECT_EQ(CurrentSN(), Start + Case.Move);
    EXPECT_EQ(Data->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(CurrentRow(), Case.Row == 0 || Case.Row == Bottom ? Case.Row : Case.Row + Case.Move);
    EXPECT_EQ(Grid->currentIndex().column(), Case.Move > 0 ? 0 : Last);
    if (*Case.Typed != '\0') {
      EXPECT_EQ(Cell(CurrentRow() - 1, Last), Case.Typed);
    }
  }
}

// A dataset opened again shows the grid from its first column, not scrolled to the column
// last used.
TEST_F(DataGridTest, AReopenedDatasetShowsItsFirstColumn) {
  Window->resize(360, 320);
  uitest::ProcessEvents();
  ClickCell(1, 2);
  Grid->setCurrentIndex(Grid->model()->index(1, Grid->model()->columnCount() - 1));
  uitest::ProcessEvents();
  ASSERT_GT(Grid->horizontalScrollBar()->value(), 0);
  Data->Close();
  Data->Open();
  uitest::ProcessEvents();
  EXPECT_EQ(Grid->currentIndex().column(), 0);
  EXPECT_EQ(Grid->horizontalScrollBar()->value(), 0);
}

TEST_F(DataGridTest, LayoutsSaveLoadAndSurviveDamage) {
  TTempDir Dir;
  const std::string Name = Dir.File("gelen.ini");
  TIniFile File(Name);
  Grid->setColumnWidth(2, Grid->PixelsForChars(55));
  Grid->SaveLayout(File, "KRVWWGELEN");
  const std::string Saved = ReadFileContents(Name);
  EXPECT_EQ(Saved,
            "[KRVWWGELEN]\nEK=10;;Ekler;;T\nSN=8;;Sıra No;;F\nYER=55;;Geldiği Yer;;F\n"
            "OZU=30;;Özü;;F\n");
  if (!zeltim::test::PythonCommand().empty()) {
    std::string Output;
    ASSERT_TRUE(zeltim::test::RunPython(
        "import configparser, sys\n"
        "p = configparser.RawConfigParser(delimiters=('=',), interpolation=None)\n"
        "p.optionxform = str\n"
        "p.read(sys.stdin.readline().strip(), encoding='utf-8')\n"
        "for k, v in p.items('KRVWWGELEN'):\n"
        "    sys.stdout.buffer.write((k + '|' + '|'.join(v.split(';;')) + '\\n').encode())\n",
        Output, Name + "\n"))
        << Output;
    EXPECT_EQ(Output, "EK|10|Ekler|T\nSN|8|Sıra No|F\nYER|55|Geldiği Yer|F\nOZU|30|Özü|F\n");
  }

  // Loading and saving again changes no byte.
  Grid->SetColumns(RegisterColumns());
  Grid->LoadLayout(File, "krvwwgelen");
  EXPECT_EQ(Grid->Columns()[2].DisplayWidth, 55);
  Grid->SaveLayout(File, "KRVWWGELEN");
  EXPECT_EQ(ReadFileContents(Name), Saved);

  struct TDamaged {
    const char* Name;
    std::string Text;
    std::vector<std::string> Fields;
    std::vector<int> Widths;
  };
  const std::vector<TDamaged> Cases = {
      {"no section", "[BASKA]\nSN=5;;x;;F\n", {"EK", "SN", "YER", "OZU"}, {10, 8, 30, 30}},
      {"reordered, one left out",
       "[KRVWWGELEN]\nYER=20;;Yer;;T\nSN=4;;No;;F\n",
       {"YER", "SN"},
       {20, 4}},
      {"unknown field, bad widths, broken values",
       "[KRVWWGELEN]\nYOK=5;;x;;F\nSN=abc;;x;;F\nYER=0;;x;;F\nEK=-3;;x;;F\ngarbage line\n"
       "=;;\nOZU=9;;Özü;;F\n",
       {"OZU"},
       {9}},
      {"twice listed: the first counts", "[KRVWWGELEN]\nSN=6;;a;;F\nsn=7;;b;;F\n", {"SN"}, {6}},
      {"a flag or a separator missing",
       "[KRVWWGELEN]\nSN=6;;a\nYER=12\nOZU=3;;b;;X\nEK=4;;;;T\n",
       {"EK"},
       {4}},
      {"nothing usable",
       "[KRVWWGELEN]\nSN=;;;;\n\x01\xff\n",
       {"EK", "SN", "YER", "OZU"},
       {10, 8, 30, 30}},
  };
  for (const TDamaged& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteFileContents(Name, Case.Text);
    Grid->LoadLayout(File, "KRVWWGELEN");
    const std::vector<TGridColumn> Columns = Grid->Columns();
    ASSERT_EQ(Columns.size(), Case.Fields.size());
    for (size_t I = 0; I < Columns.size(); ++I) {
      EXPECT_EQ(Columns[I].FieldName, Case.Fields[I]);
      EXPECT_EQ(Columns[I].DisplayWidth, Case.Widths[I]);
    }
  }
  // The link column keeps its link from the design; its title and flag come from the file.
  WriteFileContents(Name, "[KRVWWGELEN]\nEK=12;;Ekler...;;F\n");
  Grid->LoadLayout(File, "KRVWWGELEN");
  EXPECT_EQ(Grid->Columns()[0], (TGridColumn{"EK", 12, "Ekler...", false, true}));

  // Back to the design: every column, its width, title and flags, as after a fresh start.
  Grid->RestoreDesignedColumns();
  EXPECT_EQ(Grid->Columns(), RegisterColumns());
}

}  // namespace
}  // namespace zplat
