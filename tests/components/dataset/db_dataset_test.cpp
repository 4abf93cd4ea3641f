// Binding datasets to their databases by name: the use flags, opening and handing back the
// database through its session (folders, database components, named sessions), the name
// properties, and what a failure of opening or closing leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/dataset/zeltim_db_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "platform/win/code_page.h"
#include "tests/components/components_fixture.h"

namespace zeltim::db_dataset_test {
namespace {

// A dataset on one table of the directory its database opens.
class TBoundTable : public TZELTIMDBDataSet {
 public:
  explicit TBoundTable(std::string Table, zplat::TComponent* AOwner = nullptr)
      : TZELTIMDBDataSet(AOwner), TableName(std::move(Table)) {}
  ~TBoundTable() override {
    Destroying();
    Close();
  }

  using TZELTIMDBDataSet::MarkDatabaseUse;

  std::string TableName;
  // How often the dataset was asked to let go of what it prepared.
  int ReleaseCount = 0;

 protected:
  TDataCursor* CreateCursor() override {
    auto cursor = std::make_unique<TDataCursor>(DBHandle());
    cursor->SetTableName(zplat::Utf8ToAnsi(TableName));
    cursor->OpenCursor(false);
    return cursor.release();
  }
  void ReleasePrepared() override { ++ReleaseCount; }
};

std::string WithBackslashes(std::string Path) {
  std::replace(Path.begin(), Path.end(), '/', '\\');
  return Path;
}

class DBDataSetTest : public test::ComponentsTest {
 protected:
  void TearDown() override {
    MainSession()->SetKeepConnections(true);
    MainSession()->DropConnections();
    test::ComponentsTest::TearDown();
  }

  // A folder holding the sample table "Gelen" with Records records.
  std::string FolderWithTable(const std::string& Name, int Records) {
    const std::string folder = NewFolder(Name);
    TZELTIMDatabase maker(nullptr);
    maker.SetDatabaseName("maker");
    maker.SetDirectory(folder);
    maker.Open();
    test::CreateTable(maker, "Gelen");
    TDataCursor cursor(maker.Handle());
    cursor.SetTableName("Gelen");
    cursor.OpenCursor(false);
    std::vector<uint8_t> buffer(size_t(cursor.RecordSize()));
    for (int32_t id = 1; id <= Records; ++id) {
      cursor.InitRecord(buffer.data());
      cursor.PutField(1, buffer.data(), &id, false, false);
      cursor.AppendRecord(buffer.data(), false, true, false, false, false);
    }
    cursor.CloseCursor(true);
    return folder;
  }

  static int CountRecords(zplat::TDataSet& Data) {
    int count = 0;
    for (Data.First(); !Data.Eof(); Data.Next()) ++count;
    return count;
  }

  static constexpr uint16_t OPEN_BIT = 1u << DBFLAG_OPEN;
  static constexpr uint16_t TABLE_BIT = 1u << DBFLAG_TABLE_OPERATION;
};

// A folder name opens a temporary database of the default session at the first flag and
// hands it back at the last; the session's KeepConnections decides whether it stays.
TEST_F(DBDataSetTest, FolderDatabaseHeldWhileFlagsAreHeld) {
  const std::string folder = FolderWithTable("data", 3);
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "connections kept" : "connections not kept");
    MainSession()->SetKeepConnections(keep);
    TBoundTable gelen("Gelen");
    gelen.SetDatabaseName(WithBackslashes(folder));
    EXPECT_EQ(gelen.DatabaseName(), folder);
    EXPECT_EQ(gelen.DBSession(), MainSession());
    EXPECT_EQ(gelen.DBHandle(), nullptr);

    gelen.Open();
    EXPECT_EQ(gelen.DBFlags(), OPEN_BIT);
    TZELTIMDatabase* database = gelen.Database();
    ASSERT_NE(database, nullptr);
    EXPECT_TRUE(database->Temporary());
    EXPECT_EQ(database->Session(), MainSession());
    EXPECT_EQ(database->RefCount(), 1);
    EXPECT_EQ(database->DataSetCount(), 1);
    EXPECT_EQ(gelen.DBHandle(), database->Handle());
    EXPECT_EQ(CountRecords(gelen), 3);

    // A table-level operation of an open dataset holds the database past its closing.
    EXPECT_FALSE(gelen.MarkDatabaseUse(DBFLAG_TABLE_OPERATION, true));
    EXPECT_TRUE(gelen.MarkDatabaseUse(DBFLAG_TABLE_OPERATION, true));
    EXPECT_EQ(database->RefCount(), 1);
    gelen.Close();
    EXPECT_EQ(gelen.DBFlags(), TABLE_BIT);
    EXPECT_EQ(gelen.Database(), database);
    EXPECT_TRUE(gelen.MarkDatabaseUse(DBFLAG_TABLE_OPERATION, false));
    EXPECT_FALSE(gelen.MarkDatabaseUse(DBFLAG_TABLE_OPERATION, false));
    EXPECT_EQ(gelen.DBFlags(), 0);
    EXPECT_EQ(gelen.Database(), nullptr);
    EXPECT_EQ(gelen.DBHandle(), nullptr);
    ASSERT_EQ(MainSession()->DatabaseCount(), keep ? 1 : 0);
    if (keep) {
      EXPECT_EQ(MainSession()->Databases(0), database);
      EXPECT_TRUE(database->Connected());
      EXPECT_EQ(database->RefCount(), 0);
      EXPECT_EQ(database->DataSetCount(), 0);
    }

    // A table-level operation of a closed dataset leaves the database as it was.
    EXPECT_FALSE(gelen.MarkDatabaseUse(DBFLAG_TABLE_OPERATION, true));
    EXPECT_EQ(gelen.Database()->RefCount(), 1);
    if (keep) {
      EXPECT_EQ(gelen.Database(), database);
    }
    gelen.MarkDatabaseUse(DBFLAG_TABLE_OPERATION, false);
    EXPECT_EQ(MainSession()->DatabaseCount(), keep ? 1 : 0);
    if (keep) {
      EXPECT_EQ(database->RefCount(), 0);
    }

    // Flags above the sixteen change nothing.
    EXPECT_FALSE(gelen.MarkDatabaseUse(DBFLAG_LAST + 1, true));
    EXPECT_FALSE(gelen.MarkDatabaseUse(DBFLAG_LAST + 1, true));
    EXPECT_FALSE(gelen.MarkDatabaseUse(-1, true));
    EXPECT_EQ(gelen.DBFlags(), 0);
    EXPECT_EQ(gelen.Database(), nullptr);

    // A dataset freed while an operation holds its database gives the use back.
    {
      TBoundTable cut("Gelen");
      cut.SetDatabaseName(folder);
      cut.MarkDatabaseUse(DBFLAG_FIELD_DEFS, true);
      EXPECT_EQ(cut.Database()->RefCount(), 1);
    }
    EXPECT_EQ(MainSession()->DatabaseCount(), keep ? 1 : 0);
    if (keep) {
      EXPECT_EQ(database->RefCount(), 0);
    }
    MainSession()->DropConnections();
  }
}

// Two datasets on one folder share one temporary database; datasets naming a database
// component use it and the folder of its Directory.
TEST_F(DBDataSetTest, DatasetsShareTheirDatabase) {
  const std::string first = FolderWithTable("first", 2);
  const std::string second = FolderWithTable("second", 5);
  TBoundTable a("Gelen"), b("Gelen");
  a.SetDatabaseName(first);
  b.SetDatabaseName(first + "/");
  a.Open();
  b.Open();
  EXPECT_EQ(a.Database(), b.Database());
  EXPECT_EQ(a.Database()->RefCount(), 2);
  EXPECT_EQ(a.Database()->DataSetCount(), 2);
  EXPECT_EQ(MainSession()->DatabaseCount(), 1);
  a.Close();
  b.Close();

  zplat::TComponent form;
  auto* korvadin = new TZELTIMDatabase(&form);
  korvadin->SetDatabaseName("korvadin");
  korvadin->SetDirectory(second);
  TBoundTable c("Gelen"), d("gelen");
  c.SetDatabaseName("korvadin");
  d.SetDatabaseName("KORVADIN");
  c.Open();
  d.Open();
  EXPECT_EQ(c.Database(), korvadin);
  EXPECT_EQ(d.Database(), korvadin);
  EXPECT_EQ(korvadin->RefCount(), 2);
  EXPECT_EQ(CountRecords(c), 5);
  EXPECT_EQ(c.DBSession(), MainSession());
  c.Close();
  d.Close();
  EXPECT_TRUE(korvadin->Connected());
  EXPECT_EQ(korvadin->RefCount(), 0);
}

// The name properties: delimiters and the code page, the closed-dataset and open-database
// checks, values read from a form, and the change notification.
TEST_F(DBDataSetTest, NameProperties) {
  const struct {
    const char* Written;
    const char* Read;
  } names[] = {
      {"\\home\\u\\reg", "/home/u/reg"},
      {"C:\\Dönem\\ığ", "C:/Dönem/ığ"},
      {"korvadin", "korvadin"},
      {"\xe6\x97\xa5\\x", "?/x"},  // a character the engine's code page lacks
  };
  for (const auto& n : names) {
    TBoundTable data("Gelen");
    data.FieldDefs().SetUpdated(true);
    data.SetDatabaseName(n.Written);
    EXPECT_EQ(data.DatabaseName(), n.Read) << n.Written;
    EXPECT_FALSE(data.FieldDefs().Updated());
    EXPECT_EQ(data.ReleaseCount, 1);
  }

  const std::string folder = FolderWithTable("data", 1);
  TZELTIMSession session(nullptr);
  session.SetSessionName("bses");
  TBoundTable data("Gelen");
  data.SetDatabaseName(folder);
  data.SetSessionName("bses");
  data.Open();
  EXPECT_EQ(data.DBSession(), &session);
  const int released = data.ReleaseCount;
  // Unchanged values pass on an open dataset; changed ones are refused.
  EXPECT_EQ(test::DatabaseErrorOf([&] { data.SetDatabaseName(WithBackslashes(folder)); }), "");
  EXPECT_EQ(test::DatabaseErrorOf([&] { data.SetSessionName("bses"); }), "");
  EXPECT_EQ(test::DatabaseErrorOf([&] { data.SetDatabaseName(folder + "x"); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(test::DatabaseErrorOf([&] { data.SetSessionName("Default"); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(data.ReleaseCount, released);
  EXPECT_EQ(data.DatabaseName(), folder);
  EXPECT_EQ(data.SessionName(), "bses");

  // Closed, but an operation holds the database: only the database name is refused.
  data.Close();
  data.MarkDatabaseUse(DBFLAG_TABLE_OPERATION, true);
  EXPECT_EQ(test::DatabaseErrorOf([&] { data.SetDatabaseName("other"); }),
            "Cannot perform this operation on an open database");
  EXPECT_EQ(data.DatabaseName(), folder);
  data.SetSessionName("");
  EXPECT_EQ(data.DBSession(), &session);  // the database's session while it is held
  data.MarkDatabaseUse(DBFLAG_TABLE_OPERATION, false);
  EXPECT_EQ(data.DBSession(), MainSession());
  data.SetDatabaseName("other");
  EXPECT_EQ(data.DatabaseName(), "other");

  // Values read from a form are stored as read.
  zplat::TComponent form;
  auto* loaded = new TBoundTable("Gelen", &form);
  form.BeginLoading();
  loaded->SetDatabaseName("\\as\\read");
  form.EndLoading();
  EXPECT_EQ(loaded->DatabaseName(), "\\as\\read");
}

// Named sessions: an unknown one holds nothing; a database component attached to the default
// session before its named session existed moves there at the first use.
TEST_F(DBDataSetTest, NamedSessions) {
  const std::string folder = FolderWithTable("data", 4);
  TBoundTable data("Gelen");
  data.SetDatabaseName(folder);
  data.SetSessionName("nope");
  EXPECT_EQ(data.DBSession(), MainSession());
  EXPECT_EQ(test::DatabaseErrorOf([&] { data.Open(); }), "Session name 'nope' is not valid");
  EXPECT_FALSE(data.Active());
  EXPECT_EQ(data.DBFlags(), 0);
  EXPECT_EQ(data.Database(), nullptr);
  EXPECT_EQ(MainSession()->DatabaseCount(), 0);

  zplat::TComponent form;
  auto* korvadin = new TZELTIMDatabase(&form);
  korvadin->SetDatabaseName("korvadin");
  korvadin->SetDirectory(folder);
  korvadin->SetSessionName("bses");
  ASSERT_EQ(korvadin->Session(), MainSession());  // no such session yet
  auto* session = new TZELTIMSession(&form);
  session->SetSessionName("bses");
  EXPECT_FALSE(session->Active());
  data.SetSessionName("BSES");
  data.SetDatabaseName("korvadin");
  data.Open();
  EXPECT_EQ(data.Database(), korvadin);
  EXPECT_EQ(korvadin->Session(), session);
  EXPECT_TRUE(session->Active());
  EXPECT_EQ(MainSession()->DatabaseCount(), 0);
  EXPECT_EQ(CountRecords(data), 4);
  EXPECT_EQ(data.DBSession(), session);
  data.Close();
  EXPECT_EQ(korvadin->RefCount(), 0);
}

// A failed open holds no flag and no database and gives the database's use back.
TEST_F(DBDataSetTest, FailedOpenHoldsNothing) {
  const std::string folder = FolderWithTable("data", 1);
  zplat::TComponent form;
  auto* korvadin = new TZELTIMDatabase(&form);
  korvadin->SetDatabaseName("korvadin");
  korvadin->SetDirectory(folder);
  const struct {
    const char* Case;
    std::string DatabaseName;
    const char* Table;
    bool Keep;
  } cases[] = {
      {"missing folder, kept", FDir.File("missing"), "Gelen", true},
      {"missing folder, not kept", FDir.File("missing"), "Gelen", false},
      {"missing table, kept", folder, "Giden", true},
      {"missing table, not kept", folder, "Giden", false},
      {"missing table of a component", "korvadin", "Giden", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    MainSession()->SetKeepConnections(c.Keep);
    TBoundTable data(c.Table);
    data.SetDatabaseName(c.DatabaseName);
    EXPECT_THROW(data.Open(), zplat::EDatabaseError);
    EXPECT_FALSE(data.Active());
    EXPECT_EQ(data.DBFlags(), 0);
    EXPECT_EQ(data.Database(), nullptr);
    EXPECT_EQ(data.Handle(), nullptr);
    EXPECT_EQ(korvadin->RefCount(), 0);
    EXPECT_EQ(korvadin->DataSetCount(), 0);
    const int temporaries = MainSession()->DatabaseCount() - 1;
    EXPECT_EQ(temporaries, c.Keep ? 1 : 0);
    if (c.Keep) {
      TZELTIMDatabase* temporary = MainSession()->FindDatabase(c.DatabaseName);
      ASSERT_NE(temporary, nullptr);
      EXPECT_EQ(temporary->RefCount(), 0);
    }
    MainSession()->DropConnections();
  }
}

// When handing the database back fails (its AfterDisconnect raises), the dataset has let go
// of it already: no flag, no database, not its client, and its name can change.
TEST_F(DBDataSetTest, FailedHandBackLeavesNothingHeld) {
  const std::string folder = FolderWithTable("data", 1);
  zplat::TComponent form;
  auto* korvadin = new TZELTIMDatabase(&form);
  korvadin->SetDatabaseName("korvadin");
  korvadin->SetDirectory(folder);
  korvadin->SetKeepConnection(false);
  int disconnects = 0;
  korvadin->AfterDisconnect = [&](zplat::TCustomConnection*) {
    ++disconnects;
    throw std::runtime_error("disconnect failed");
  };
  TBoundTable data("Gelen");
  data.SetDatabaseName("korvadin");
  const struct {
    const char* Case;
    void (*Use)(TBoundTable&);
    void (*Release)(TBoundTable&);
  } uses[] = {
      {"open dataset", [](TBoundTable& D) { D.Open(); }, [](TBoundTable& D) { D.Close(); }},
      {"table operation", [](TBoundTable& D) { D.MarkDatabaseUse(DBFLAG_TABLE_OPERATION, true); },
       [](TBoundTable& D) { D.MarkDatabaseUse(DBFLAG_TABLE_OPERATION, false); }},
  };
  for (const auto& u : uses) {
    SCOPED_TRACE(u.Case);
    u.Use(data);
    ASSERT_EQ(data.Database(), korvadin);
    EXPECT_THROW(u.Release(data), std::runtime_error);
    EXPECT_EQ(data.DBFlags(), 0);
    EXPECT_EQ(data.Database(), nullptr);
    EXPECT_EQ(data.DBHandle(), nullptr);
    EXPECT_FALSE(data.Active());
    EXPECT_EQ(korvadin->DataSetCount(), 0);
    EXPECT_EQ(korvadin->RefCount(), 0);
    EXPECT_FALSE(korvadin->Connected());
  }
  EXPECT_EQ(disconnects, 2);
  data.SetDatabaseName(folder);
  korvadin->AfterDisconnect = nullptr;
  data.Open();
  EXPECT_EQ(CountRecords(data), 1);
}

// A database closed under its open datasets closes each through CloseByDatabase and releases
// its directory once, with connections kept or not; also when its session deactivates, and
// when it is freed.
TEST_F(DBDataSetTest, DatabaseClosedUnderOpenDatasets) {
  const std::string folder = FolderWithTable("data", 2);
  TZELTIMSession session(nullptr);
  session.SetSessionName("bses");
  session.SetKeepConnections(false);
  TZELTIMDatabase named(&session);
  named.SetDatabaseName("named");
  named.SetDirectory(folder);
  named.SetKeepConnection(false);
  int disconnects = 0;
  named.AfterDisconnect = [&](zplat::TCustomConnection*) { ++disconnects; };
  std::vector<std::unique_ptr<TBoundTable>> tables;
  for (const char* name : {"named", "named", "named", "", ""}) {
    tables.push_back(std::make_unique<TBoundTable>("Gelen"));
    tables.back()->SetSessionName("bses");
    tables.back()->SetDatabaseName(*name ? std::string(name) : folder);
    tables.back()->Open();
    tables.back()->ReleaseCount = 0;
  }
  TZELTIMDatabase* temporary = tables[3]->Database();
  ASSERT_TRUE(temporary->Temporary());
  EXPECT_EQ(temporary->RefCount(), 2);
  EXPECT_EQ(named.RefCount(), 3);

  named.Close();
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(named.RefCount(), 0);
  EXPECT_EQ(named.DataSetCount(), 0);
  for (size_t i = 0; i < tables.size(); ++i) {
    SCOPED_TRACE(i);
    const bool onNamed = i < 3;
    EXPECT_EQ(tables[i]->Active(), !onNamed);
    EXPECT_EQ(tables[i]->ReleaseCount, onNamed ? 1 : 0);
    EXPECT_EQ(tables[i]->Database() == nullptr, onNamed);
  }

  // Deactivating the session frees the temporary database under its datasets.
  session.Close();
  EXPECT_EQ(session.DatabaseCount(), 1);
  for (auto& table : tables) {
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(table->DBFlags(), 0);
    EXPECT_EQ(table->Database(), nullptr);
  }
  EXPECT_EQ(tables[4]->ReleaseCount, 1);

  // The datasets open again on both databases and outlive neither.
  for (auto& table : tables) table->Open();
  EXPECT_EQ(CountRecords(*tables[4]), 2);
  tables.clear();
  EXPECT_EQ(session.DatabaseCount(), 1);
  EXPECT_FALSE(named.Connected());

  // A database freed while an operation of a closed dataset holds it: the dataset lets go.
  auto* freed = new TZELTIMDatabase(&session);
  freed->SetDatabaseName("freed");
  freed->SetDirectory(folder);
  TBoundTable cut("Gelen");
  cut.SetSessionName("bses");
  cut.SetDatabaseName("freed");
  cut.MarkDatabaseUse(DBFLAG_INDEX_DEFS, true);
  ASSERT_EQ(cut.Database(), freed);
  delete freed;
  EXPECT_EQ(cut.DBFlags(), 0);
  EXPECT_EQ(cut.Database(), nullptr);
  EXPECT_FALSE(cut.MarkDatabaseUse(DBFLAG_INDEX_DEFS, false));
}

}  // namespace
}  // namespace zeltim::db_dataset_test
