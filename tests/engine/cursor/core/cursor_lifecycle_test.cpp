// Naming, opening and closing a cursor: the stored table name, the state an open and a close
// leave, exclusive opens against other users, the automatic primary index rebuilt after the
// index file was lost, and a close whose last flush fails.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/expr/parser/expression_parser.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/os/os_services.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"
#include "tests/support/table_census.h"

namespace zeltim::test {
namespace {

using CursorLifecycleTest = CursorTest;

TEST_F(CursorLifecycleTest, TableNameKeepsTheBareNameOfAtMostSixtyCharacters) {
  const std::string seventy(70, 'x');
  const struct {
    std::string Given;
    std::string Stored;
  } cases[] = {
      {"orders", "orders"},
      {"/var/data/orders.dat", "orders"},
      {"C:\\Data\\Orders.DAT", "Orders"},
      {"notes.txt", "notes.txt"},
      {"archive/notes.txt.dat", "notes.txt"},
      {seventy, seventy.substr(0, 60)},
      {"/x/" + seventy + ".dat", seventy.substr(0, 60)},
  };
  TDataCursor& cursor = NewCursor();
  for (const auto& c : cases) {
    cursor.SetTableName(c.Given);
    EXPECT_EQ(cursor.TableName(), c.Stored) << c.Given;
    cursor.SetErrorTableName(c.Given);
    EXPECT_EQ(cursor.ErrorTableName(), c.Stored) << c.Given;
  }
}

TEST_F(CursorLifecycleTest, TableNameOfAnOpenCursorIsRefusedAndErrorTableNameIsNot) {
  CreateOrders();
  TDataCursor& cursor = OpenCursor();
  EXPECT_EQ(ErrorCodeOf([&] { cursor.SetTableName("other"); }), ZELTIM_TABLEOPEN);
  EXPECT_EQ(cursor.TableName(), SAMPLE_TABLE);
  cursor.SetErrorTableName("Orders shown");
  EXPECT_EQ(cursor.ProperTableName(), "Orders shown");
}

TEST_F(CursorLifecycleTest, OpenTakesTheTableAndCloseGivesEverythingBack) {
  CreateOrders();
  TDataCursor& cursor = OpenCursor();
  EXPECT_TRUE(cursor.IsOpen());
  ASSERT_NE(cursor.DataTable(), nullptr);
  EXPECT_NE(cursor.CurrentRecord(), nullptr);
  EXPECT_NE(cursor.CurrentPage(), nullptr);
  EXPECT_EQ(cursor.FieldCount(), 4);
  EXPECT_EQ(cursor.RecordSize(), cursor.PhysicalRecordSize());
  EXPECT_EQ(cursor.IndexPos(), PRIMARY_INDEX_POS);
  EXPECT_TRUE(cursor.IsBOF());
  EXPECT_EQ(Directory()->DataTableList().size(), 1u);
  // The filter parser lives with the cursor and reports filter errors.
  ASSERT_NE(cursor.FilterExpressionParser(), nullptr);
  EXPECT_EQ(cursor.FilterExpressionParser()->Owner(), &cursor);
  EXPECT_EQ(cursor.FilterExpressionParser()->ErrorCode(), ZELTIM_INVALIDFILTER);

  cursor.CloseCursor(true);
  EXPECT_FALSE(cursor.IsOpen());
  EXPECT_EQ(cursor.DataTable(), nullptr);
  EXPECT_EQ(cursor.CurrentRecord(), nullptr);
  EXPECT_EQ(cursor.CurrentPage(), nullptr);
  EXPECT_EQ(cursor.FieldCount(), 0);
  EXPECT_EQ(cursor.RecordSize(), 0);
  EXPECT_TRUE(Directory()->DataTableList().empty());
  // A second close and a second open are harmless.
  cursor.CloseCursor(true);
  cursor.OpenCursor(false);
  EXPECT_TRUE(cursor.IsOpen());
}

void CountLoss(void* ClientData, uint8_t, const std::string&, bool&, bool&) {
  ++*static_cast<int*>(ClientData);
}

TEST_F(CursorLifecycleTest, CallbacksLastUntilTheNextClose) {
  CreateOrders();
  TDataCursor& cursor = OpenCursor();
  int calls = 0;
  cursor.SetDataLostCallback(&calls, CountLoss);
  bool proceed = false;
  bool stopAsking = true;
  cursor.DoDataLost(dlKeyViolation, "ById", proceed, stopAsking);
  EXPECT_EQ(calls, 1);

  cursor.CloseCursor(true);
  cursor.DoDataLost(dlKeyViolation, "ById", proceed, stopAsking);
  EXPECT_EQ(calls, 1);
  // With no callback the caller's answers stand.
  EXPECT_FALSE(proceed);
  EXPECT_TRUE(stopAsking);
}

TEST_F(CursorLifecycleTest, ExclusiveOpenOfATableInUseIsRefusedAndLeavesTheCursorClosed) {
  CreateOrders();
  OpenCursor();
  TDataCursor& second = NewCursor();
  second.SetExclusive(true);
  EXPECT_EQ(ErrorCodeOf([&] { second.OpenCursor(false); }), ZELTIM_OSEACCES);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(second.DataTable(), nullptr);
  // Nor may anyone join a table held exclusively.
  FCursors.front()->CloseCursor(true);
  second.OpenCursor(false);
  EXPECT_EQ(ErrorCodeOf([&] { NewCursor().OpenCursor(false); }), ZELTIM_OSEACCES);
}

// Deletes some of the appended records the way the data file marks them: free, and linked
// into the free-record list for appends to take.
void MarkFree(TDataTable& Table, const std::vector<int32_t>& Numbers) {
  for (int32_t number : Numbers) {
    TRecord* record = nullptr;
    ASSERT_TRUE(Table.GetRecord(nullptr, number, false, READ_AHEAD_NONE, record));
    record->SetStatus(RECORD_FREE);
    record->SetNextFreeNumber(Table.DataFile().Header().NextFreeRecord);
    Table.SetNextFreeRecordNumber(number);
    Table.PutRecord(record);
    Table.DecRecordCount();
  }
}

TEST_F(CursorLifecycleTest, OpenAfterTheIndexFileWasLostRebuildsTheAutomaticPrimaryIndex) {
  CreateOrders();
  {
    TDataCursor& writer = OpenCursor(true);
    AppendOrders(writer, 300);
    MarkFree(*writer.DataTable(), {2, 150, 300});
    writer.FlushBuffers(true, false, true, false, false);
    writer.CloseCursor(true);
  }
  ASSERT_EQ(::unlink(TablePath(".idx").c_str()), 0);

  TDataCursor& cursor = OpenCursor();
  EXPECT_EQ(cursor.TotalRecordCount(), 297);
  EXPECT_EQ(cursor.RecordCount(), 297);
  EXPECT_TRUE(cursor.AutoPrimaryIndex());
  EXPECT_EQ(cursor.GetIndexDefinition(TEXT_INDEX_POS)->IndexName, TEXT_INDEX_NAME);
  TIndexTree tree(cursor, *cursor.DataTable(), &cursor);
  ASSERT_NE(tree.GetRootPageNumber(), 0);
  EXPECT_TRUE(tree.VerifyIndexSubtree(tree.GetRootPageNumber(), nullptr, 297));

  // A second cursor of the same table object, which still reports the lost file, must not
  // build the index again: the pages of the first build would be lost in the file.
  const int32_t pages = cursor.PhysicalPagesUsed();
  TDataCursor& second = OpenCursor();
  EXPECT_EQ(second.TotalRecordCount(), 297);
  EXPECT_EQ(second.PhysicalPagesUsed(), pages);
  second.CloseCursor(true);
  cursor.CloseCursor(true);

  // The rebuilt index was written: a fresh open finds it whole.
  TDataCursor& later = OpenCursor();
  EXPECT_FALSE(later.DataTable()->MissingIndex());
  TIndexTree again(later, *later.DataTable(), &later);
  EXPECT_TRUE(again.VerifyIndexSubtree(again.GetRootPageNumber(), nullptr, 297));
  // The records were written without keys, but the rebuild gave them theirs.
  later.CloseCursor(true);
  EXPECT_EQ(TableCensus(TablePath(".dat")), std::vector<std::string>{});
}

TEST_F(CursorLifecycleTest, CloseWhoseFlushFailsLeavesTheCursorClosedAndAbleToOpenAgain) {
  CreateOrders();
  FDir.SkipTableCensus();  // the child writes records without keys
  const std::string folder = FDir.Path();
  // In a process of its own, so that the file-size limit that makes the flush fail stays
  // there.
  const int result = RunInChildProcess([&] {
    ForgetInheritedFiles();
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    TDataDirectory* directory = session->OpenDataDirectory("Main", folder, false, false, true);
    auto* cursor = new TDataCursor(directory);
    cursor->SetTableName(SAMPLE_TABLE);
    cursor->SetExclusive(true);
    cursor->OpenCursor(false);
    for (int32_t i = 1; i <= 200; ++i) AppendRecord(*cursor->DataTable(), i);

    // Writes past the data file's present size now fail, as on a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit saved = limit;
    struct stat onDisk {};
    if (::stat((folder + SAMPLE_TABLE + ".dat").c_str(), &onDisk) != 0) return 6;
    limit.rlim_cur = static_cast<rlim_t>(onDisk.st_size);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    const uint16_t code = ErrorCodeOf([&] { cursor->CloseCursor(true); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    if (code != ZELTIM_WRITEERR) return 2;
    if (cursor->IsOpen() || cursor->DataTable() != nullptr) return 3;

    // The table still holds the records that were not written; the next close writes them.
    cursor->OpenCursor(false);
    if (!cursor->IsOpen() || cursor->TotalRecordCount() != 200) return 4;
    cursor->CloseCursor(true);
    if (!directory->DataTableList().empty()) return 5;
    delete cursor;
    return 0;
  });
  EXPECT_EQ(result, 0);
  TDataCursor& cursor = OpenCursor();
  EXPECT_EQ(cursor.TotalRecordCount(), 200);
}

}  // namespace
}  // namespace zeltim::test
