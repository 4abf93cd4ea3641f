// The data grid (and the record view beside it) over the incoming register as the program keeps
// it: a table component on a folder with the register's columns, a unique index on the serial
// number, Turkish texts stored in the engine's code page, and the calculated link text of the
// attachments column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/database/zeltim_database.h"
#include "engine/cursor/core/data_cursor.h"
#include "platform/db/dataset/data_source.h"
#include "platform/db/fields/field_classes.h"
#include "platform/rtl/date_time.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/record_view/record_view.h"
#include "platform/win/code_page.h"
#include "tests/components/table/table_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/platform/ui/grid/grid_cells.h"
#include "tests/platform/ui/support/ui_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"

namespace zeltim::table_test {
namespace {

struct TRegisterColumn {
  const char* Name;
  zplat::TFieldType Type;
  int Size;
};

// The register's columns in table order; field numbers follow it from 1.
const std::vector<TRegisterColumn>& RegisterTableColumns() {
  static const std::vector<TRegisterColumn> columns = {
      {"REF_ID", zplat::ftAutoInc, 0},    {"SN", zplat::ftFloat, 0},
      {"YER", zplat::ftString, 100},      {"NOSU", zplat::ftString, 50},
      {"TARIH", zplat::ftDate, 0},        {"CINSI", zplat::ftString, 50},
      {"EKI", zplat::ftString, 50},       {"OZU", zplat::ftString, 90},
      {"CNO", zplat::ftString, 50},       {"DNO", zplat::ftString, 50},
      {"BIRIM_ADI", zplat::ftString, 35}, {"UYARI_TARIH", zplat::ftDate, 0}};
  return columns;
}

// The incoming register's grid columns: field, width in characters, title, read-only, link.
std::vector<zplat::TGridColumn> IncomingColumns() {
  return {{"filesx", 10, "Ekler", false, true},
          {"SN", 10, "Sıra No", false, false},
          {"YER", 55, "Geldiği Yer", false, false},
          {"NOSU", 13, "No", false, false},
          {"TARIH", 10, "Tarihi", false, false},
          {"CINSI", 20, "Cinsi", false, false},
          {"EKI", 20, "Eki", false, false},
          {"OZU", 50, "Özü", false, false},
          {"CNO", 10, "Cevap No", false, false},
          {"DNO", 10, "Dosya No", false, false},
          {"BIRIM_ADI", 35, "Geldiği Birim", false, false},
          {"UYARI_TARIH", 10, "Uyarı Tarihi", false, false}};
}

std::string PlaceOf(int32_t No) { return "Ankara Valiliği Şube " + std::to_string(No); }
std::string SummaryOf(int32_t No) { return "Öğrenci işleri çağrısı " + std::to_string(No); }

// The register table component as the program sets it up: a persistent field per column and
// the calculated link text, counting the records it reads from its cursor.
class TCountingRegister : public TZELTIMTable {
 public:
  int Fetches = 0;

 protected:
  zplat::TGetResult FetchRecord(zplat::TRecordBuffer Buffer, zplat::TGetMode Mode,
                                bool DoCheck) override {
    ++Fetches;
    return TZELTIMTable::FetchRecord(Buffer, Mode, DoCheck);
  }
};

class RegisterGridTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    auto maker = NewTable("Gelen");
    for (const TRegisterColumn& column : RegisterTableColumns())
      maker->FieldDefs().Add(column.Name, column.Type, column.Size);
    maker->IndexDefs().Add("", "REF_ID", zplat::ixPrimary);
    maker->IndexDefs().Add("SNX", "SN", zplat::ixUnique);
    maker->CreateTable();
  }

  void TearDown() override {
    Grid = nullptr;
    Window.reset();
    Source.SetDataSet(nullptr);
    Register.reset();
    TableTest::TearDown();
  }

  // Rows 1 to Rows through a plain table component, as typed records would be stored.
  void FillThroughComponent(int32_t Rows) {
    auto table = NewTable("Gelen");
    table->Open();
    for (int32_t no = 1; no <= Rows; ++no) {
      table->Append();
      table->FieldByName("SN")->SetAsInteger(no);
      table->FieldByName("YER")->SetAsString(PlaceOf(no));
      table->FieldByName("OZU")->SetAsString(SummaryOf(no));
      table->FieldByName("TARIH")->SetAsDateTime(zplat::EncodeDate(2026, 9, 1 + no % 28));
      table->Post();
    }
    table->Close();
  }

  // Rows 1 to Rows straight through an engine cursor under one write lock: fast enough for a
  // large register.
  void FillThroughCursor(int32_t Rows) {
    TZELTIMDatabase maker(nullptr);
    maker.SetDatabaseName("doldur");
    maker.SetDirectory(FFolder);
    maker.Open();
    TDataCursor cursor(maker.Handle());
    cursor.SetTableName("Gelen");
    cursor.SetExclusive(true);
    cursor.OpenCursor(false);
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.WriteLockTable();
    for (int32_t no = 1; no <= Rows; ++no) {
      const double sn = no;
      const std::string place = zplat::Utf8ToAnsi(PlaceOf(no));
      cursor.InitRecord(record.data());
      cursor.PutField(2, record.data(), &sn, false, false);
      cursor.PutField(3, record.data(), place.c_str(), false, false);
      cursor.AppendRecord(record.data(), false, true, false, false, false);
    }
    cursor.FlushBuffers(true, false, true, true, true);
    cursor.WriteUnlockTable();
    cursor.CloseCursor(false);
  }

  // Opens the register with its fields and shows it in a grid beside a line edit and a save
  // button that takes no focus, as a toolbar button does not.
  void Show() {
    Register = std::make_unique<TCountingRegister>();
    Register->SetDatabaseName(FFolder);
    Register->SetTableName("Gelen");
    for (const TRegisterColumn& column : RegisterTableColumns()) {
      zplat::TField* field = zplat::DefaultFieldClass(column.Type)(Register.get());
      field->SetFieldName(column.Name);
      if (column.Size > 0) field->SetSize(column.Size);
      field->SetDataSet(Register.get());
      if (std::string(column.Name) == "SN") {
        zplat::TField* link = zplat::DefaultFieldClass(zplat::ftString)(Register.get());
        link->SetFieldName("filesx");
        link->SetSize(11);
        link->SetFieldKind(zplat::TFieldKind::fkCalculated);
        link->SetDataSet(Register.get());
      }
    }
    Register->OnCalcFields = [](zplat::TDataSet* Data) {
      Data->FieldByName("filesx")->SetAsString("Dosyalar...");
    };
    Register->Open();
    Source.SetDataSet(Register.get());

    Window = std::make_unique<QWidget>();
    Window->setWindowTitle(QString::fromUtf8("KORVADIN - Gelen Evrak"));
    auto* layout = new QVBoxLayout(Window.get());
    Grid = new zplat::TDataGrid(Window.get());
    Other = new QLineEdit(Window.get());
    Save = new QPushButton(QString::fromUtf8("Kaydet"), Window.get());
    Save->setFocusPolicy(Qt::NoFocus);
    QObject::connect(Save, &QPushButton::clicked, [this] {
      zplat::RunGuarded([this] {
        Register->Edit();
        Register->Post();
      });
    });
    layout->addWidget(Grid);
    layout->addWidget(Other);
    layout->addWidget(Save);
    Grid->SetDesignedColumns(IncomingColumns());
    Grid->SetDataSource(&Source);
    Window->resize(1000, 340);
    Window->show();
    zplat::uitest::ProcessEvents();
    Grid->setFocus();
    zplat::uitest::ProcessEvents();
  }

  std::string Cell(int Row, int Column) const {
    return zplat::uitest::CellText(*Grid, Row, Column);
  }
  int CurrentRow() const { return Grid->currentIndex().row(); }
  int32_t CurrentSN() const { return Register->FieldByName("SN")->AsInteger(); }
  void ClickCell(int Row, int Column) { zplat::uitest::ClickCell(*Grid, Row, Column); }
  void TypeIntoCell(int Row, int Column, const QString& Text, bool Enter = true) {
    zplat::uitest::TypeIntoCell(*Grid, Row, Column, Text, Enter);
  }
  // The stored place of the record with serial number SN, read by a table component of its
  // own; empty when there is none.
  std::string StoredPlace(int32_t SN) {
    auto table = NewTable("Gelen");
    table->Open();
    std::string place;
    for (table->First(); !table->Eof(); table->Next())
      if (table->FieldByName("SN")->AsInteger() == SN)
        place = table->FieldByName("YER")->AsString();
    return place;
  }
  // A colleague on the same register saves Place into the record with serial number SN, or
  // deletes the record without a place: through a table component of this process, or through
  // an engine cursor of another process.
  void ColleagueSaves(int32_t SN, const char* Place, bool OtherProcess = false) {
    if (OtherProcess) {
      const std::string folder = FFolder;
      const int result = test::RunInChildProcess([&] {
        test::ForgetInheritedFiles();
        TDataSession* session = nullptr;
        GetDataEngine()->StartDataSession(session);
        TDataCursor cursor(session->OpenDataDirectory("Main", folder, false, false, true));
        cursor.SetTableName("Gelen");
        cursor.OpenCursor(false);
        std::vector<uint8_t> record(cursor.RecordSize());
        for (cursor.SetToBegin(); cursor.GetNextRecord(record.data()) == 0;) {
          double sn = 0;
          bool blank = true;
          cursor.GetField(2, record.data(), &sn, blank);
          if (blank || sn != SN) continue;
          if (Place == nullptr) {
            cursor.DeleteRecord(record.data(), false);
            return 0;
          }
          if (cursor.GetCurrentRecord(record.data(), true) != 0) return 2;
          const std::string place = zplat::Utf8ToAnsi(Place);
          cursor.PutField(3, record.data(), place.c_str(), false, false);
          cursor.ModifyRecord(record.data(), true, false, false);
          return 0;
        }
        return 1;
      });
      ASSERT_EQ(result, 0);
      return;
    }
    auto colleague = NewTable("Gelen");
    colleague->Open();
    ASSERT_TRUE(colleague->Locate("SN", SN, 0));
    if (Place == nullptr) {
      colleague->Delete();
      return;
    }
    colleague->Edit();
    colleague->FieldByName("YER")->SetAsString(Place);
    colleague->Post();
  }
  // The program's session setting while it lives, so that reads see other writers' changes.
  struct TStrictDetection {
    TStrictDetection() { MainSession()->SetStrictChangeDetection(true); }
    ~TStrictDetection() { MainSession()->SetStrictChangeDetection(false); }
  };
  size_t StoredCount() {
    auto table = NewTable("Gelen");
    table->Open();
    return size_t(table->RecordCount());
  }

  std::unique_ptr<TCountingRegister> Register;
  zplat::TDataSource Source;
  std::unique_ptr<QWidget> Window;
  zplat::TDataGrid* Grid = nullptr;
  QLineEdit* Other = nullptr;
  QPushButton* Save = nullptr;
  zplat::TScriptedDialogs Dialogs;
  zplat::TDialogServiceOverride Override{Dialogs};
};

TEST_F(RegisterGridTest, ShowsTheRegisterColumnsTitlesAndTurkishTexts) {
  FillThroughComponent(30);
  Show();
  const std::vector<zplat::TGridColumn> designed = IncomingColumns();
  ASSERT_EQ(Grid->model()->columnCount(), int(designed.size()));
  for (int column = 0; column < int(designed.size()); ++column)
    EXPECT_EQ(Grid->model()->headerData(column, Qt::Horizontal).toString().toStdString(),
              designed[size_t(column)].Title);
  const int rows = Grid->model()->rowCount();
  EXPECT_EQ(rows, Grid->VisibleRows());
  EXPECT_GT(rows, 3);
  EXPECT_EQ(Cell(0, 0), "Dosyalar...");
  EXPECT_EQ(Cell(2, 1), "3");
  EXPECT_EQ(Cell(2, 2), PlaceOf(3));
  EXPECT_EQ(Cell(2, 4), "9/4/2026");
  EXPECT_EQ(Cell(rows - 1, 7), SummaryOf(rows));
  EXPECT_EQ(Cell(2, 3), "");  // NULL shows empty
  // The link column and nothing else is closed to editing.
  EXPECT_FALSE(Grid->model()->flags(Grid->model()->index(0, 0)) & Qt::ItemIsEditable);
  for (int column = 1; column < int(designed.size()); ++column)
    EXPECT_TRUE(Grid->model()->flags(Grid->model()->index(0, column)) & Qt::ItemIsEditable);
  EXPECT_EQ(Grid->Columns(), designed);
  // A column of N characters shows a date of N characters and the link text whole, beside
  // the cell's margins and its grid line.
  const QFontMetrics metrics = Grid->fontMetrics();
  EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("12/31/2026")) + 7, Grid->columnWidth(4));
  EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Dosyalar...")) + 7, Grid->columnWidth(0));
  // The texts are stored in the engine's code page, not as UTF-8.
  const std::string stored = test::ReadFileContents(FilePath("Gelen.dat"));
  EXPECT_NE(stored.find(zplat::Utf8ToAnsi(PlaceOf(3))), std::string::npos);
  EXPECT_EQ(stored.find(PlaceOf(3)), std::string::npos);
  EXPECT_FALSE(zplat::uitest::SaveScreenshot(*Window, "register_grid").empty());
}

TEST_F(RegisterGridTest, CurrentRowFollowsTheTableBothWays) {
  FillThroughComponent(30);
  Show();
  Register->MoveBy(4);
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(CurrentRow(), 4);
  ClickCell(2, 2);
  EXPECT_EQ(CurrentSN(), 3);
  EXPECT_EQ(Grid->SelectedField(), "YER");
  Register->Last();
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(CurrentRow(), Grid->model()->rowCount() - 1);
  EXPECT_EQ(Cell(CurrentRow(), 1), "30");
  EXPECT_EQ(Grid->verticalScrollBar()->value(), 29);
  ClickCell(0, 1);
  EXPECT_EQ(CurrentSN(), 31 - Grid->model()->rowCount());
  Register->First();
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(CurrentRow(), 0);
  EXPECT_EQ(Cell(0, 1), "1");
  EXPECT_EQ(Grid->verticalScrollBar()->value(), 0);
}

TEST_F(RegisterGridTest, AFilteredRegisterShowsOnlyItsRowsAndTheCurrentRowFollows) {
  FillThroughComponent(30);
  Show();
  Register->MoveBy(12);
  Register->SetFilter("[SN]>=5 AND [SN]<=9 OR YER LIKE '%ube 20'");
  Register->SetFiltered(true);
  zplat::uitest::ProcessEvents();
  ASSERT_EQ(Grid->model()->rowCount(), 6);
  std::vector<std::string> shown;
  for (int row = 0; row < 6; ++row) shown.push_back(Cell(row, 1));
  EXPECT_EQ(shown, (std::vector<std::string>{"5", "6", "7", "8", "9", "20"}));
  EXPECT_EQ(CurrentRow(), 0);
  EXPECT_EQ(CurrentSN(), 5);
  Register->MoveBy(2);
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(CurrentRow(), 2);
  ClickCell(5, 2);
  EXPECT_EQ(CurrentSN(), 20);
  QTest::keyClick(Grid, Qt::Key_Up);
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(CurrentSN(), 9);
  ASSERT_TRUE(Register->Locate("SN", 7, 0));
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(CurrentRow(), 2);
  // Switched off, every row is back and the first is current.
  Register->SetFiltered(false);
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(Grid->model()->rowCount(), Grid->VisibleRows());
  EXPECT_EQ(CurrentRow(), 0);
  EXPECT_EQ(Cell(0, 1), "1");
  EXPECT_EQ(Cell(1, 1), "2");
}

TEST_F(RegisterGridTest, KeysMoveEditPostAndDelete) {
  FillThroughComponent(30);
  Show();
  QTest::keyClick(Grid, Qt::Key_Down);
  QTest::keyClick(Grid, Qt::Key_Down);
  EXPECT_EQ(CurrentSN(), 3);
  QTest::keyClick(Grid, Qt::Key_PageDown);
  EXPECT_EQ(CurrentSN(), 3 + Grid->VisibleRows());
  QTest::keyClick(Grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(CurrentSN(), 30);
  QTest::keyClick(Grid, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(CurrentSN(), 1);

  // Enter past the last column goes to the first column of the next record.
  Grid->SetSelectedField("BIRIM_ADI");
  QTest::keyClick(Grid, Qt::Key_Return);
  EXPECT_EQ(Grid->SelectedField(), "UYARI_TARIH");
  QTest::keyClick(Grid, Qt::Key_Return);
  EXPECT_EQ(CurrentSN(), 2);
  EXPECT_EQ(Grid->SelectedField(), "filesx");

  // A typed text is stored once the row is left.
  TypeIntoCell(CurrentRow(), 2, QString::fromUtf8("İzmir Büyükşehir Belediyesi"));
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsEdit);
  QTest::keyClick(Grid, Qt::Key_Down);
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(StoredPlace(2), "İzmir Büyükşehir Belediyesi");

  // Ctrl+Delete asks first; Cancel keeps the record, OK deletes it from the table.
  Dialogs.Answer(zplat::mrCancel);
  QTest::keyClick(Grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(StoredCount(), 30u);
  Dialogs.Answer(zplat::mrOk);
  QTest::keyClick(Grid, Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(Dialogs.Requests().size(), 2u);
  EXPECT_EQ(Dialogs.Requests()[1].Text, "Delete record?");
  EXPECT_EQ(Dialogs.Requests()[1].Buttons, zplat::TMsgDlgButtons::mbOKCancel);
  EXPECT_EQ(StoredCount(), 29u);
  EXPECT_EQ(StoredPlace(3), "");
  EXPECT_EQ(CurrentSN(), 4);
  EXPECT_EQ(Cell(CurrentRow(), 1), "4");
}

TEST_F(RegisterGridTest, LeavingTheGridKeepsTypedTextAndDropsAnUntouchedNewRecord) {
  FillThroughComponent(10);
  Show();
  // A text typed without Enter goes into the record when the focus leaves the grid; the
  // toolbar's save, which takes no focus, stores it.
  ClickCell(4, 2);
  TypeIntoCell(4, 2, QString::fromUtf8("Çorum İl Müdürlüğü"), false);
  Other->setFocus();
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsEdit);
  EXPECT_EQ(Register->FieldByName("YER")->AsString(), "Çorum İl Müdürlüğü");
  QTest::mouseClick(Save, Qt::LeftButton);
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(StoredPlace(5), "Çorum İl Müdürlüğü");

  // Typed while the editor stays open, the save takes the text from the editor.
  Grid->setFocus();
  TypeIntoCell(CurrentRow(), 7, QString::fromUtf8("Görüş isteği"), false);
  QTest::mouseClick(Save, Qt::LeftButton);
  zplat::uitest::ProcessEvents();
  EXPECT_TRUE(Dialogs.Requests().empty());
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(Register->FieldByName("OZU")->AsString(), "Görüş isteği");
  Other->setFocus();
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);

  // A cancel drops the typed text with the rest of the edit, also from the open editor.
  Grid->setFocus();
  TypeIntoCell(CurrentRow(), 2, QString::fromUtf8("Yozgat"));
  TypeIntoCell(CurrentRow(), 7, QString::fromUtf8("Vazgeçilen özet"), false);
  Register->Cancel();
  zplat::uitest::ProcessEvents();
  Other->setFocus();
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(Register->FieldByName("YER")->AsString(), "Çorum İl Müdürlüğü");
  EXPECT_EQ(Register->FieldByName("OZU")->AsString(), "Görüş isteği");

  // An untouched new record is dropped when the focus leaves; one with a value stays.
  Grid->setFocus();
  QTest::keyClick(Grid, Qt::Key_Insert);
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsInsert);
  Other->setFocus();
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
  Grid->setFocus();
  QTest::keyClick(Grid, Qt::Key_Insert);
  TypeIntoCell(CurrentRow(), 1, "77");
  Other->setFocus();
  zplat::uitest::ProcessEvents();
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsInsert);
  Grid->setFocus();
  QTest::keyClick(Grid, Qt::Key_Up);
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(StoredCount(), 11u);
}

// A new period starts with an empty register: the first record is typed into the grid.
TEST_F(RegisterGridTest, FirstRecordOfAnEmptyRegister) {
  Show();
  EXPECT_EQ(Grid->model()->rowCount(), 0);
  QTest::keyClick(Grid, Qt::Key_Delete, Qt::ControlModifier);  // nothing to delete, no question
  EXPECT_TRUE(Dialogs.Requests().empty());
  QTest::keyClick(Grid, Qt::Key_Insert);
  ASSERT_EQ(Grid->model()->rowCount(), 1);
  EXPECT_EQ(Grid->model()->headerData(0, Qt::Vertical).toString(), "*");
  TypeIntoCell(0, 1, "1");
  TypeIntoCell(0, 2, QString::fromUtf8("Kırşehir Valiliği"));
  EXPECT_EQ(Grid->SelectedField(), "NOSU");
  QTest::keyClick(Grid, Qt::Key_Up);
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(StoredPlace(1), "Kırşehir Valiliği");
  EXPECT_EQ(Cell(0, 0), "Dosyalar...");
  EXPECT_EQ(Cell(0, 2), "Kırşehir Valiliği");
  EXPECT_EQ(Grid->model()->headerData(0, Qt::Vertical).toString(), QString(QChar(0x25B6)));
}

TEST_F(RegisterGridTest, LinkClickMakesItsRowCurrentAndOpensTheAttachments) {
  FillThroughComponent(10);
  Show();
  std::vector<int32_t> opened;
  Grid->OnURLOpen = [&](zplat::TDataGrid* Sender, zplat::TField* Field) {
    EXPECT_EQ(Sender, Grid);
    EXPECT_EQ(Field->FieldName(), "filesx");
    opened.push_back(Register->FieldByName("REF_ID")->AsInteger());
  };
  ClickCell(3, 0);
  ClickCell(5, 2);  // not a link
  ClickCell(1, 0);
  EXPECT_EQ(opened, std::vector<int32_t>({4, 2}));
  EXPECT_EQ(CurrentSN(), 2);
}

// A serial number another record holds is refused by the unique index when the row is left:
// the error box shows the key violation and the record stays as typed, in its state, current.
TEST_F(RegisterGridTest, DuplicateSerialNumberShowsTheKeyViolationAndKeepsTheRecord) {
  FillThroughComponent(10);
  Show();
  const auto expectRefused = [&](zplat::TDataSetState State, int Row, const std::string& SN) {
    ASSERT_EQ(Dialogs.Requests().size(), 1u);
    EXPECT_EQ(Dialogs.Requests()[0].Kind, "MessageBox");
    EXPECT_EQ(Dialogs.Requests()[0].Icon, zplat::TMsgBoxIcon::Error);
    EXPECT_NE(Dialogs.Requests()[0].Text.find("Duplicate key found in the index 'SNX'"),
              std::string::npos)
        << Dialogs.Requests()[0].Text;
    EXPECT_EQ(Register->State(), State);
    EXPECT_EQ(CurrentRow(), Row);
    EXPECT_EQ(Cell(Row, 1), SN);
    EXPECT_EQ(Register->FieldByName("SN")->AsString(), SN);
    Dialogs.Clear();
  };

  ClickCell(4, 1);
  TypeIntoCell(4, 1, "2");
  EXPECT_EQ(Grid->SelectedField(), "YER");
  ClickCell(1, 1);
  expectRefused(zplat::TDataSetState::dsEdit, 4, "2");
  QTest::keyClick(Grid, Qt::Key_Down);
  expectRefused(zplat::TDataSetState::dsEdit, 4, "2");
  Grid->SetSelectedField("UYARI_TARIH");
  QTest::keyClick(Grid, Qt::Key_Return);  // past the last column
  expectRefused(zplat::TDataSetState::dsEdit, 4, "2");
  EXPECT_EQ(Grid->SelectedField(), "UYARI_TARIH");
  // Corrected, the row can be left and the record takes its place in the table.
  TypeIntoCell(4, 1, "15");
  ClickCell(1, 1);
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_TRUE(Dialogs.Requests().empty());
  EXPECT_EQ(StoredPlace(15), PlaceOf(5));
  EXPECT_EQ(StoredCount(), 10u);

  // A new record with a taken number stays new, with its typed values.
  QTest::keyClick(Grid, Qt::Key_Insert);
  const int row = CurrentRow();
  TypeIntoCell(row, 1, "7");
  TypeIntoCell(row, 2, QString::fromUtf8("Sivas Valiliği"));
  QTest::keyClick(Grid, Qt::Key_Up);
  expectRefused(zplat::TDataSetState::dsInsert, row, "7");
  EXPECT_EQ(Cell(row, 2), "Sivas Valiliği");
  EXPECT_EQ(StoredCount(), 10u);
}

// A clerk whose grid still shows a row a colleague has since saved or deleted is refused at
// the first key, with one box; the grid then shows the record as it is stored (a
// deleted one is gone), and the next keys edit that version and save.
TEST_F(RegisterGridTest, AnEditRefusedForAColleaguesChangeShowsTheStoredRecord) {
  struct TCase {
    const char* Name;
    bool Delete;          // the colleague deletes the row, else saves a new place
    bool OtherProcess;    // the colleague's program is another process
    int32_t EditedSN;     // the record the clerk's next keys edit
    const char* ShownSN;  // the serial number the clerk's row shows after the refusal
  };
  const std::vector<TCase> cases = {{"changed", false, false, 4, "4"},
                                    {"deleted", true, false, 5, "5"},
                                    {"changed by another process", false, true, 4, "4"},
                                    {"deleted by another process", true, true, 5, "5"}};
  TStrictDetection strict;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FillThroughComponent(10);
    Show();
    ClickCell(3, 2);
    ASSERT_EQ(CurrentSN(), 4);
    ColleagueSaves(4, c.Delete ? nullptr : "Sinop Valiliği", c.OtherProcess);
    ASSERT_EQ(Cell(3, 2), PlaceOf(4));  // the grid has not read the table since

    Grid->setFocus();
    zplat::uitest::TypeKeys("K");
    ASSERT_EQ(Dialogs.Requests().size(), 1u);
    EXPECT_NE(Dialogs.Requests()[0].Text.find("Record has been changed or deleted by another user"),
              std::string::npos)
        << Dialogs.Requests()[0].Text;
    EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
    EXPECT_EQ(CurrentRow(), 3);
    EXPECT_EQ(Cell(3, 1), c.ShownSN);
    EXPECT_EQ(Cell(3, 2), c.Delete ? PlaceOf(5) : "Sinop Valiliği");
    for (int row = 0; row < Grid->model()->rowCount(); ++row)
      EXPECT_TRUE(!c.Delete || Cell(row, 1) != "4") << row;
    if (!c.Delete) {
      EXPECT_FALSE(
          zplat::uitest::SaveScreenshot(*Window, "register_grid_colleague_change").empty());
    }

    // The next keys edit the stored version, with no further box, and the row saves.
    zplat::uitest::TypeKeys(QString::fromUtf8("Kastamonu İl Özel İdaresi"));
    EXPECT_EQ(Register->State(), zplat::TDataSetState::dsEdit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(Grid, Qt::Key_Up);
    zplat::uitest::ProcessEvents();
    EXPECT_EQ(Dialogs.Requests().size(), 1u);
    EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
    EXPECT_EQ(StoredPlace(c.EditedSN), "Kastamonu İl Özel İdaresi");
    EXPECT_EQ(StoredCount(), c.Delete ? 9u : 10u);

    Dialogs.Clear();
    Grid = nullptr;
    Window.reset();
    Source.SetDataSet(nullptr);
    Register.reset();
    auto table = NewTable("Gelen");
    table->EmptyTable();
  }
}

// The record view over the register (a double click opens it) does the same: its boxes show
// the stored record after the refusal, and the next keys edit and save it.
TEST_F(RegisterGridTest, TheRecordViewShowsTheStoredRecordAfterARefusedEdit) {
  TStrictDetection strict;
  FillThroughComponent(10);
  Show();
  ClickCell(3, 2);
  ColleagueSaves(4, "Sinop Valiliği");
  zplat::TRecordView view(&Source, {{"SN", "Sıra No"}, {"YER", "Geldiği Yer"}}, Window.get());
  view.show();
  zplat::uitest::ProcessEvents();
  auto* place = qobject_cast<QLineEdit*>(view.Editor("YER"));
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->text().toStdString(), PlaceOf(4));

  place->selectAll();
  zplat::uitest::TypeKeys("K", place);
  ASSERT_EQ(Dialogs.Requests().size(), 1u);
  EXPECT_NE(Dialogs.Requests()[0].Text.find("Record has been changed or deleted by another user"),
            std::string::npos)
      << Dialogs.Requests()[0].Text;
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(place->text().toStdString(), "Sinop Valiliği");
  EXPECT_EQ(Cell(3, 2), "Sinop Valiliği");

  place->selectAll();
  zplat::uitest::TypeKeys(QString::fromUtf8("Kastamonu Valiliği"), place);
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsEdit);
  view.NavigatorButton(zplat::TRecordView::nbPost)->click();
  EXPECT_EQ(Dialogs.Requests().size(), 1u);
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(StoredPlace(4), "Kastamonu Valiliği");

  // The navigator's edit button likewise: one box, the stored record, then the edit.
  ColleagueSaves(4, "Rize Valiliği", true);
  view.NavigatorButton(zplat::TRecordView::nbEdit)->click();
  ASSERT_EQ(Dialogs.Requests().size(), 2u);
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(place->text().toStdString(), "Rize Valiliği");
  view.NavigatorButton(zplat::TRecordView::nbEdit)->click();
  EXPECT_EQ(Dialogs.Requests().size(), 2u);
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsEdit);
}

// A cell editor and a record-view box take no more characters than their string field holds,
// so nothing a clerk sees typed is cut silently when the record is saved.
TEST_F(RegisterGridTest, EditorsTakeNoMoreCharactersThanTheFieldHolds) {
  FillThroughComponent(3);
  Show();
  struct TCase {
    const char* Field;
    int Size;
  };
  const std::vector<TCase> cases = {{"YER", 100}, {"OZU", 90}, {"CNO", 50}};
  const QString typed = QString::fromUtf8("Çanakkale İl Müdürlüğü ").repeated(6).left(130);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Field);
    Grid->SetSelectedField(c.Field);
    Grid->setFocus();
    zplat::uitest::TypeKeys(typed);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), typed.left(c.Size).toStdString());
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(Register->FieldByName(c.Field)->AsString(), typed.left(c.Size).toStdString());
  }
  QTest::keyClick(Grid, Qt::Key_Down);
  EXPECT_EQ(Register->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(StoredPlace(1), typed.left(100).toStdString());

  zplat::TRecordView view(&Source, {{"YER", "Geldiği Yer"}, {"OZU", "Özü"}, {"CNO", "Cevap No"}},
                          Window.get());
  view.show();
  zplat::uitest::ProcessEvents();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Field);
    auto* box = qobject_cast<QLineEdit*>(view.Editor(c.Field));
    ASSERT_NE(box, nullptr);
    box->selectAll();
    zplat::uitest::TypeKeys(typed, box);
    EXPECT_EQ(box->text().toStdString(), typed.left(c.Size).toStdString());
  }
}

TEST_F(RegisterGridTest, LastAndPagingReadABoundedNumberOfRecordsOfALargeRegister) {
  FillThroughCursor(100000);
  Show();
  const int rows = Grid->VisibleRows();
  const auto reads = [&](const std::function<void()>& Step) {
    Register->Fetches = 0;
    Step();
    zplat::uitest::ProcessEvents();
    return Register->Fetches;
  };
  EXPECT_LE(reads([&] { QTest::keyClick(Grid, Qt::Key_End, Qt::ControlModifier); }), 2 * rows + 4);
  EXPECT_EQ(CurrentSN(), 100000);
  EXPECT_EQ(Cell(CurrentRow(), 2), PlaceOf(100000));
  EXPECT_LE(reads([&] { QTest::keyClick(Grid, Qt::Key_PageUp); }), 2 * rows + 4);
  EXPECT_EQ(CurrentSN(), 100000 - rows);
  EXPECT_LE(reads([&] { QTest::keyClick(Grid, Qt::Key_PageDown); }), 2 * rows + 4);
  EXPECT_EQ(CurrentSN(), 100000);
  EXPECT_EQ(reads([&] { Grid->viewport()->repaint(); }), 0);
  EXPECT_EQ(Grid->verticalScrollBar()->maximum(), 99999);
  EXPECT_LE(reads([&] {
              Grid->verticalScrollBar()->setSliderPosition(49999);
              Grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderMove);
            }),
            2 * rows + 4);
  EXPECT_EQ(CurrentSN(), 50000);
  EXPECT_EQ(Cell(CurrentRow(), 1), "50000");
  EXPECT_LE(reads([&] { QTest::keyClick(Grid, Qt::Key_Home, Qt::ControlModifier); }), 2 * rows + 4);
  EXPECT_EQ(CurrentSN(), 1);
}

}  // namespace
}  // namespace zeltim::table_test
