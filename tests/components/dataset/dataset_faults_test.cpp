// The engine dataset when things go wrong: posts refused by a unique key keep the user's
// state, values and record lock under both lock protocols; a cancel frees the lock for
// another process at once; a read failure inside a resynchronisation reaches the caller as
// raised; a record another process deleted keeps its row when an edit of it fails; a bookmark
// of another order is never read; records near the largest size with a calculated field and a
// long key's bookmark fit their buffers.
#include <functional>
#include <utility>

#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "platform/db/fields/string_field.h"
#include "tests/components/dataset/dataset_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/table_definitions.h"

namespace zeltim::dataset_test {
namespace {

using namespace zplat;

using TRecordAction = std::function<int(TDataCursor& Cursor, std::vector<uint8_t>& Buffer)>;

// Run in a forked process with a session of its own (LockProtocol as given): Action on the
// stock record whose Id is Id. Its result, the engine code it raised, or -1 when there is no
// such record. The child's objects stay until it exits.
int OnRecordInChild(const std::string& Folder, int32_t Id, uint8_t LockProtocol,
                    const TRecordAction& Action) {
  return test::RunInChildProcess([&] {
    test::ForgetInheritedFiles();
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    session->SetLockRetries(2);
    session->SetLockWait(1);
    session->SetLockProtocol(LockProtocol);
    auto* cursor = new TDataCursor(session->OpenDataDirectory("Main", Folder, false, false, true));
    cursor->SetTableName(STOCK_TABLE);
    cursor->OpenCursor(false);
    cursor->SetIndexPos(PHYSICAL_INDEX_POS);
    cursor->SetToBegin();
    std::vector<uint8_t> buffer(cursor->RecordSize());
    while (cursor->GetNextRecord(buffer.data()) == 0) {
      int32_t id = 0;
      bool blank = true;
      cursor->GetField(1, buffer.data(), &id, blank);
      if (id != Id) continue;
      try {
        return Action(*cursor, buffer);
      } catch (const EZELTIMEngineError& E) {
        return int(E.ErrorCode());
      }
    }
    return -1;
  });
}

// 0 when another process can take the record's lock for an edit, else its failure.
int LockInChild(const std::string& Folder, int32_t Id) {
  return OnRecordInChild(Folder, Id, 0, [](TDataCursor& Cursor, std::vector<uint8_t>& Buffer) {
    const int32_t code = Cursor.GetCurrentRecord(Buffer.data(), true);
    if (code == 0) Cursor.CancelRecord();
    return int(code);
  });
}

class DataSetFaultsTest : public DataSetTest {};

TEST_F(DataSetFaultsTest, RefusedPostsKeepStateValuesAndLockUnderBothProtocols) {
  CreateStock();
  FillStock(20);
  const std::string folder = FDir.Path();
  for (uint8_t protocol : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE("lock protocol " + std::to_string(protocol));
    const bool pessimistic = protocol == 0;
    FSession->SetLockProtocol(protocol);
    TStockDataSet& data = NewDataSet(BY_CODE);
    data.Open();
    const std::vector<TStockRow> rows = FModel.InOrder(BY_CODE);
    const int32_t freshCode = 500000 + protocol * 10;

    data.Insert();
    data.FieldByName("Code")->SetAsInteger(rows[3].Code);
    data.FieldByName("Name")->SetAsString("dup");
    EXPECT_EQ(test::ErrorCodeOf([&] { data.Post(); }), ZELTIM_KEYVIOL);
    EXPECT_EQ(data.State(), TDataSetState::dsInsert);
    EXPECT_EQ(data.FieldByName("Code")->AsInteger(), rows[3].Code);
    EXPECT_EQ(data.FieldByName("Name")->AsString(), "dup");
    EXPECT_TRUE(data.FieldByName("Id")->IsNull());
    data.FieldByName("Code")->SetAsInteger(freshCode);
    data.Post();
    EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(data.FieldByName("Code")->AsInteger(), freshCode);
    EXPECT_FALSE(data.FieldByName("Id")->IsNull());

    data.First();
    const int32_t id = IdOf(data);
    data.Edit();
    data.FieldByName("Code")->SetAsInteger(rows[5].Code);
    EXPECT_EQ(test::ErrorCodeOf([&] { data.Post(); }), ZELTIM_KEYVIOL);
    EXPECT_EQ(data.State(), TDataSetState::dsEdit);
    EXPECT_EQ(data.FieldByName("Code")->AsInteger(), rows[5].Code);
    EXPECT_EQ(IdOf(data), id);
    if (pessimistic) {
      EXPECT_NE(LockInChild(folder, id), 0);
    }
    data.FieldByName("Code")->SetAsInteger(freshCode + 1);
    data.Post();
    EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(LockInChild(folder, id), 0);
    EXPECT_EQ(StoredCode(id), freshCode + 1);

    // A cancel lets go of the record at once.
    data.Edit();
    if (pessimistic) {
      EXPECT_NE(LockInChild(folder, id), 0);
    }
    data.Cancel();
    EXPECT_EQ(LockInChild(folder, id), 0);
    data.Close();
    FDataSets.clear();
  }
}

TEST_F(DataSetFaultsTest, AReadFailureInsideAResynchronisationReachesTheCaller) {
  CreateStock();
  FillStock(20);
  FSession->SetStrictChangeDetection(true);
  TStockDataSet& data = NewDataSet(PHYSICAL_INDEX_POS);
  TStockWindow window(data, 3);
  data.Open();
  data.MoveBy(4);
  const int32_t id = IdOf(data);
  const std::string folder = FDir.Path();
  // Another process holds the table's write lock: every read of this cursor times out.
  test::TChildProcess writer([folder] {
    test::ForgetInheritedFiles();
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    auto* cursor = new TDataCursor(session->OpenDataDirectory("Main", folder, false, false, true));
    cursor->SetTableName(STOCK_TABLE);
    cursor->OpenCursor(false);
    cursor->WriteLockTable();
    return 0;
  });
  ASSERT_EQ(writer.Result(), 0);
  uint16_t code = 0;
  std::string table;
  try {
    data.Resync(0);
  } catch (const EZELTIMEngineError& E) {
    code = E.ErrorCode();
    table = E.ErrorTableName();
  }
  EXPECT_NE(code, 0);
  EXPECT_NE(code, ZELTIM_BOF);
  EXPECT_NE(code, ZELTIM_EOF);
  EXPECT_NE(code, ZELTIM_NOCURRREC);
  EXPECT_EQ(table, STOCK_TABLE);
  writer.Release();
  data.Resync(0);
  EXPECT_FALSE(data.IsEmpty());
  EXPECT_EQ(IdOf(data), id);
}

TEST_F(DataSetFaultsTest, AnEditOfARecordAnotherProcessDeletedKeepsTheRow) {
  CreateStock();
  FillStock(20);
  const std::string folder = FDir.Path();
  FSession->SetStrictChangeDetection(true);
  // A window of one record keeps the cursor on the row shown; a larger one puts it back there.
  struct TCase {
    bool Last;
    int Buffers;
  };
  for (const TCase& c : {TCase{true, 1}, TCase{true, 3}, TCase{false, 3}}) {
    SCOPED_TRACE(std::string(c.Last ? "the last record" : "a record in the middle") + ", " +
                 std::to_string(c.Buffers) + " buffers");
    TStockDataSet& data = NewDataSet(PHYSICAL_INDEX_POS);
    TStockWindow window(data, c.Buffers);
    data.Open();
    if (c.Last) {
      data.Last();
    } else {
      data.MoveBy(5);
    }
    const int32_t id = IdOf(data);
    const int32_t code = data.FieldByName("Code")->AsInteger();
    const std::string name = data.FieldByName("Name")->AsString();
    ASSERT_EQ(OnRecordInChild(folder, id, 0,
                              [](TDataCursor& Cursor, std::vector<uint8_t>& Buffer) {
                                Cursor.DeleteRecord(Buffer.data(), false);
                                return 0;
                              }),
              0);
    EXPECT_NE(test::ErrorCodeOf([&] { data.Edit(); }), 0);
    EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(IdOf(data), id);
    EXPECT_EQ(data.FieldByName("Code")->AsInteger(), code);
    EXPECT_EQ(data.FieldByName("Name")->AsString(), name);
    FModel.Rows.erase(std::find_if(FModel.Rows.begin(), FModel.Rows.end(),
                                   [id](const TStockRow& Row) { return Row.Id == id; }));
    // The next record's lock was not taken by the failed start.
    data.Resync(0);
    EXPECT_EQ(LockInChild(folder, IdOf(data)), 0);
    data.Close();
    FDataSets.clear();
  }
}

TEST_F(DataSetFaultsTest, ABookmarkOfAnotherOrderIsNeverRead) {
  CreateStock();
  FillStock(30);
  TStockDataSet& data = NewDataSet(PHYSICAL_INDEX_POS);
  TStockWindow window(data, 3);
  data.Open();
  data.MoveBy(3);
  const TBookmark physical = data.Bookmark();
  ASSERT_EQ(physical.size(), 4u);
  data.SwitchToIndex("ByName");
  data.First();
  ASSERT_GT(data.BookmarkSize(), 4);
  const TBookmark named = data.Bookmark();
  EXPECT_FALSE(data.BookmarkValid(physical));
  EXPECT_EQ(data.CompareBookmarks(physical, named), 0);
  EXPECT_EQ(data.CompareBookmarks(named, physical), 0);
  EXPECT_EQ(test::ErrorCodeOf([&] { data.GotoBookmark(physical); }), ZELTIM_RECNOTFOUND);
  EXPECT_TRUE(data.BookmarkValid(named));
  EXPECT_EQ(WalkForward(data), IdsOf(FModel.InOrder(BY_NAME)));
}

TEST_F(DataSetFaultsTest, RecordsNearTheLargestSizeFitTheirBuffers) {
  // Id, a key of eight 500-character fields under a non-unique index, and padding to almost
  // 65,000 bytes (texts and byte strings hold at most 512).
  std::vector<TFieldDefinition> fields = {test::SampleField("Id", dtInteger)};
  for (int i = 1; i <= 8; ++i)
    fields.push_back(test::SampleField("K" + std::to_string(i), dtString, 0, 500));
  for (int i = 1; i <= 119; ++i)
    fields.push_back(test::SampleField("P" + std::to_string(i), dtBytes, 0, i < 119 ? 512 : 400));
  fields = test::LaidOut(std::move(fields));
  ASSERT_GT(fields.back().Offset + fields.back().DataSize + 1, 64900);
  TIndexDefinition byKey;
  byKey.IndexName = "ByKey";
  byKey.KeyFieldCount = 8;
  byKey.KeySize = KEY_RECORD_ID_SIZE;
  for (int i = 0; i < 8; ++i) {
    byKey.KeyFields[size_t(i)] = uint16_t(i + 2);
    byKey.KeySize = uint16_t(byKey.KeySize + 1 + fields[size_t(i + 1)].DataSize);
  }
  TIndexDefinitionSlots indexes{};
  indexes[1] = &byKey;
  TDataTable* table = FDirectory->CreateDataTable("wide", 0, 1, 0, false, "", "Wide", 16384, 512, 0,
                                                  fields, 1, indexes, false, false, false);
  FDirectory->CloseDataTable(table, false, false, false, false);

  TStockDataSet data(FDirectory, "wide");
  data.IndexName = "ByKey";
  for (auto [name, size] : {std::pair<const char*, int>{"K1", 500}, {"Label", 200}}) {
    auto* field = new TStringField(&data);
    field->SetFieldName(name);
    field->SetSize(size);
    if (std::string(name) == "Label") field->SetFieldKind(TFieldKind::fkCalculated);
    field->SetDataSet(&data);
  }
  data.OnCalcFields = [](TDataSet* d) {
    d->FieldByName("Label")->SetAsString("key " + d->FieldByName("K1")->AsString().substr(0, 3));
  };
  TStockWindow window(data, 4);
  data.Open();
  EXPECT_EQ(data.BookmarkSize(), byKey.KeySize);
  for (char c : std::string("dbeca")) {
    data.Append();
    data.FieldByName("K1")->SetAsString(std::string(490, c));
    data.Post();
  }
  std::string keys, labels;
  for (data.First(); !data.Eof(); data.Next()) {
    keys += data.FieldByName("K1")->AsString()[0];
    labels += data.FieldByName("Label")->AsString() + ";";
  }
  EXPECT_EQ(keys, "abcde");
  EXPECT_EQ(labels, "key aaa;key bbb;key ccc;key ddd;key eee;");
  data.Last();
  const TBookmark mark = data.Bookmark();
  data.First();
  data.GotoBookmark(mark);
  EXPECT_EQ(data.FieldByName("Label")->AsString(), "key eee");
}

}  // namespace
}  // namespace zeltim::dataset_test
