// Emptying a table through a cursor: the records, keys and counters go, the definitions and
// the full-text parameters stay, and the emptied table opens with its header checks; and
// discarding the index file's contents.
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_table.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"

namespace zeltim::test {
namespace {

using EmptyTableTest = MaintenanceTest;

// The size of the freshly created data file is the yardstick: the file must first grow past it
// and, once emptied and closed, return to exactly that size. The definitions and stop words are
// checked twice, on the emptied cursor and after a new opening.
TEST_F(EmptyTableTest, EmptyTableKeepsDefinitionsAndTextParameters) {
  TDefinitionSet set = SimpleSet();
  set.AddIndex("ByName", {2}, false);
  const std::vector<std::string> words = {"ve", "ile"};
  Create(TableCursor(), set, false, false, &words);
  const std::vector<std::string> empty = FileImages();

  TDataCursor& cursor = TableCursor();
  cursor.OpenCursor(false);
  AppendOrders(cursor, 300);
  ASSERT_EQ(cursor.TotalRecordCount(), 300);
  // Without this growth the size comparison after emptying would prove nothing.
  ASSERT_GT(cursor.DataFileSize(), static_cast<int64_t>(empty[0].size()));

  cursor.EmptyTable();
  EXPECT_EQ(cursor.TotalRecordCount(), 0);
  EXPECT_EQ(cursor.PhysicalRecordsUsed(), 0);
  EXPECT_EQ(cursor.RecordCount(), 0);
  EXPECT_EQ(cursor.TextStopWords().Count(), 2);
  cursor.CloseCursor(false);
  EXPECT_EQ(FileImages()[0].size(), empty[0].size());

  // Opened again with the storage engine's header checks.
  TDataCursor& reopened = TableCursor();
  reopened.SetExclusive(false);
  reopened.OpenCursor(false);
  EXPECT_EQ(reopened.TotalRecordCount(), 0);
  EXPECT_EQ(reopened.IndexCount(), 1);
  EXPECT_EQ(reopened.GetIndexDefinition(1)->IndexName, "ByName");
  ASSERT_EQ(reopened.TextStopWords().Count(), 2);
  // The words were given as "ve", "ile" and come back in sorted order.
  EXPECT_EQ(reopened.TextStopWords().Strings(0), "ile");
  EXPECT_EQ(reopened.TextStopWords().Strings(1), "ve");
}

// A shared cursor is refused and its three records stay; a cursor that was never opened fails with
// a different code.
TEST_F(EmptyTableTest, EmptyingNeedsAnExclusiveWritableOpenCursor) {
  TDefinitionSet set = SimpleSet();
  Create(TableCursor(), set);
  TDataCursor& shared = TableCursor();
  shared.SetExclusive(false);
  shared.OpenCursor(false);
  AppendOrders(shared, 3);
  EXPECT_EQ(ErrorCodeOf([&] { shared.EmptyTable(); }), ZELTIM_NEEDEXCLACCESS);
  EXPECT_EQ(shared.TotalRecordCount(), 3);
  shared.CloseCursor(false);
  EXPECT_EQ(ErrorCodeOf([&] { TableCursor().EmptyTable(); }), ZELTIM_OSENOENT);
}

// Stop words alone already take up an index page in a table without records, so there is something
// to discard. In contrast to EmptyTable, the page that holds the parameters goes too.
TEST_F(EmptyTableTest, EmptyIndexDiscardsTheIndexPages) {
  TDefinitionSet set = SimpleSet();
  const std::vector<std::string> words = {"ve"};
  Create(TableCursor(), set, false, false, &words);
  TDataCursor& cursor = TableCursor();
  cursor.OpenCursor(false);
  // Makes the zero expected after EmptyIndex meaningful.
  ASSERT_GT(cursor.PhysicalPagesUsed(), 0);  // the parameter page
  cursor.EmptyIndex();
  EXPECT_EQ(cursor.PhysicalPagesUsed(), 0);
  EXPECT_EQ(cursor.TotalRecordCount(), 0);
}

}  // namespace
}  // namespace zeltim::test
