// The free-record list: released records are reused last in first out before the file
// grows, the list ends in 0, a damaged chain is refused without a change, and a cached-
// updates copy keeps its deleted records off the list. A list that runs through the file is
// read in runs along it, which changes neither the records taken nor the bytes written.
#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/core/free_list_read_ahead.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/data_file.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"
#include "tests/support/table_images.h"

namespace zeltim::test {
namespace {

class FreeRecordsTest : public CursorTest {
 protected:
  void TearDown() override {
    CursorTest::TearDown();
    GetDataEngine()->SetMaxDataBufferSize(DEFAULT_CACHE_BYTES);
    GetDataEngine()->SetMaxDataBufferCount(DEFAULT_CACHE_RECORDS);
  }

  static constexpr int32_t DEFAULT_CACHE_BYTES = 32768;
  static constexpr int32_t DEFAULT_CACHE_RECORDS = 8192;

  TDataCursor& OpenWithRecords(int32_t Count, bool CachedUpdates = false) {
    CreateOrders();
    TDataCursor& cursor = NewCursor();
    cursor.SetCachedUpdates(CachedUpdates);
    cursor.OpenCursor(false);
    AppendOrders(cursor, Count);
    cursor.WriteLockTable();
    return cursor;
  }

  static void Release(TDataCursor& Cursor, int32_t Number) {
    TRecord* record = nullptr;
    ASSERT_TRUE(Cursor.FetchRecordBuffer(Number, false, 0, false, record));
    Cursor.ReleaseRecord(record);
    Cursor.ReleaseRecordBuffer(record);
  }

  static int32_t Allocate(TDataCursor& Cursor) {
    TRecord* record = nullptr;
    EXPECT_TRUE(Cursor.AllocateRecord(record));
    const int32_t number = record->Number();
    EXPECT_EQ(record->OriginalNumber(), number);  // stamped with its own number
    record->SetStatus(RECORD_IN_USE);
    Cursor.ReleaseRecordBuffer(record);
    return number;
  }

  static void SetLink(TDataCursor& Cursor, int32_t Number, int32_t Link) {
    TRecord* record = nullptr;
    ASSERT_TRUE(Cursor.FetchRecordBuffer(Number, false, 0, false, record));
    record->SetNextFreeNumber(Link);
    Cursor.ReleaseRecordBuffer(record);
  }

  static uint8_t StatusOf(TDataCursor& Cursor, int32_t Number) {
    TRecord* record = nullptr;
    EXPECT_TRUE(Cursor.FetchRecordBuffer(Number, false, 0, false, record));
    const uint8_t status = record->Status();
    Cursor.ReleaseRecordBuffer(record);
    return status;
  }
};

TEST_F(FreeRecordsTest, ReleasedRecordsAreReusedLastInFirstOut) {
  TDataCursor& cursor = OpenWithRecords(4);
  Release(cursor, 2);
  Release(cursor, 4);
  EXPECT_EQ(cursor.NextFreeRecordNumber(), 4);
  EXPECT_EQ(Allocate(cursor), 4);
  EXPECT_EQ(Allocate(cursor), 2);
  // The list ended in 0: the next record is a new one at the end.
  EXPECT_EQ(cursor.NextFreeRecordNumber(), 5);
  EXPECT_EQ(Allocate(cursor), 5);
  EXPECT_EQ(cursor.PhysicalRecordsUsed(), 5);
  cursor.WriteUnlockTable();
}

TEST_F(FreeRecordsTest, ADamagedChainIsRefusedWithoutAChange) {
  const struct {
    const char* Case;
    int32_t Link;
    int32_t Allocations;  // that succeed before the damage is met
  } cases[] = {
      {"link to a live record", 1, 1},
      {"link to itself", 2, 0},
      {"link past the file", 99, 0},
      {"negative link", -5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TDataCursor& cursor = OpenWithRecords(3);
    Release(cursor, 2);
    SetLink(cursor, 2, c.Link);
    for (int32_t i = 0; i < c.Allocations; ++i) Allocate(cursor);
    const int32_t head = cursor.NextFreeRecordNumber();
    const uint8_t headStatus = StatusOf(cursor, head);
    TRecord* record = nullptr;
    EXPECT_EQ(ErrorCodeOf([&] { cursor.AllocateRecord(record); }), ZELTIM_FILECORRUPT);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(cursor.NextFreeRecordNumber(), head);
    EXPECT_EQ(cursor.PhysicalRecordsUsed(), 3);
    EXPECT_EQ(StatusOf(cursor, head), headStatus);
    cursor.WriteUnlockTable();
    FCursors.clear();
    FDirectory->DeleteDataTable(SAMPLE_TABLE);
  }
}

TEST_F(FreeRecordsTest, ACachedUpdatesCopyKeepsDeletedRecordsOffTheList) {
  TDataCursor& cursor = OpenWithRecords(3, true);
  TRecord* record = nullptr;
  ASSERT_TRUE(cursor.FetchRecordBuffer(2, false, 0, false, record));
  record->SetOriginalNumber(7);  // the source record it copies
  cursor.ReleaseRecord(record);
  EXPECT_EQ(record->Status(), RECORD_FREE);
  EXPECT_EQ(record->OriginalNumber(), 7);
  cursor.ReleaseRecordBuffer(record);
  EXPECT_EQ(cursor.NextFreeRecordNumber(), 4);
  EXPECT_EQ(Allocate(cursor), 4);
  cursor.WriteUnlockTable();
}

// What taking a released list again came to: the records taken, in order, the data file's
// reads meanwhile, and the stored state of the file after (header counters and every record).
struct TRetaken {
  std::vector<int32_t> Numbers;
  int32_t Reads = 0;
  std::vector<std::string> Stored;
};

class FreeListRunsTest : public FreeRecordsTest {
 protected:
  static constexpr int32_t RECORDS = 400;

  // Releases the records of Order, one after another, from a table of RECORDS records; then
  // reopens the table with a cache of CacheRecords records and takes as many records again.
  TRetaken ReleaseAndRetake(const std::vector<int32_t>& Order, int32_t CacheRecords) {
    GetDataEngine()->SetMaxDataBufferSize(1 << 24);
    GetDataEngine()->SetMaxDataBufferCount(DEFAULT_CACHE_RECORDS);
    TDataCursor& releaser = OpenWithRecords(RECORDS);
    for (const int32_t number : Order) Release(releaser, number);
    releaser.FlushBuffers(true, false, false, false, false);
    releaser.WriteUnlockTable();
    FCursors.clear();  // the table closes, and its cache with it

    GetDataEngine()->SetMaxDataBufferCount(CacheRecords);
    TDataCursor& cursor = OpenCursor();
    cursor.WriteLockTable();
    const TDataFile& file = cursor.DataTable()->DataFile();
    EXPECT_EQ(file.BufferCapacity(), CacheRecords);
    TRetaken taken;
    const int32_t reads = file.Reads();
    for (size_t i = 0; i < Order.size(); ++i) taken.Numbers.push_back(Allocate(cursor));
    taken.Reads = file.Reads() - reads;
    cursor.FlushBuffers(true, false, false, false, false);
    cursor.WriteUnlockTable();
    FCursors.clear();

    std::vector<std::string> findings;
    TTableImages images(TablePath(".dat"), findings);
    EXPECT_TRUE(images.Readable());
    const TDataHeader& header = images.Data();
    taken.Stored.push_back(std::to_string(header.NextFreeRecord) + " " +
                           std::to_string(header.NextEndingRecord) + " " +
                           std::to_string(header.RecordCount));
    for (int32_t number = 1; number <= images.RecordsUsed(); ++number) {
      const auto* bytes = reinterpret_cast<const char*>(images.Record(number));
      taken.Stored.emplace_back(bytes, bytes + header.RecordLength);
    }
    FDirectory->DeleteDataTable(SAMPLE_TABLE);
    return taken;
  }
};

// Lists in every shape, each taken with a cache far too small for it (runs of 4 and 16
// records) and with one that holds it whole: the same records in the same order, last
// released first, and the same stored bytes every time. A list that runs through the file
// one way is read in runs: a fraction of the reads of one per record.
TEST_F(FreeListRunsTest, RunsChangeNeitherTheRecordsTakenNorTheBytes) {
  std::vector<int32_t> ascending(RECORDS);
  std::iota(ascending.begin(), ascending.end(), 1);
  std::vector<int32_t> descending(ascending.rbegin(), ascending.rend());
  std::vector<int32_t> everyThird;
  for (int32_t number = 1; number <= RECORDS; number += 3) everyThird.push_back(number);
  // Up through the odd records, then down through the even ones: the list turns.
  std::vector<int32_t> turning;
  for (int32_t number = 1; number <= RECORDS; number += 2) turning.push_back(number);
  for (int32_t number = RECORDS; number >= 2; number -= 2) turning.push_back(number);
  std::vector<int32_t> shuffled = ascending;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  const struct {
    const char* Case;
    std::vector<int32_t> Order;
    int32_t Span;  // records the list runs over in order, gaps included; 0: no order
  } cases[] = {
      {"released ascending: the list runs down", ascending, RECORDS},
      {"released descending: the list runs up", descending, RECORDS},
      {"every third record", everyThird, RECORDS},
      {"the list turns", turning, 2 * RECORDS},
      {"shuffled", shuffled, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const std::vector<int32_t> lastFirst(c.Order.rbegin(), c.Order.rend());
    const TRetaken whole = ReleaseAndRetake(c.Order, DEFAULT_CACHE_RECORDS);
    EXPECT_EQ(whole.Numbers, lastFirst);
    for (const int32_t cache : {16, 64}) {
      SCOPED_TRACE(cache);
      const TRetaken small = ReleaseAndRetake(c.Order, cache);
      EXPECT_EQ(small.Numbers, lastFirst);
      EXPECT_TRUE(small.Stored == whole.Stored);
      // A run of a quarter of the cache covers that many records of the span, gaps and all;
      // the runs grow to that length and start again at a turn in a few reads.
      if (c.Span > 0) {
        EXPECT_LE(small.Reads, c.Span * 4 / cache + 12);
      }
      EXPECT_LE(small.Reads, static_cast<int32_t>(c.Order.size()));
    }
  }
}

// The direction of the runs follows the list from one head to the next within the gap
// allowed, and is none when the list jumps, turns in place or has no head taken before.
TEST(FreeListReadAheadTest, DirectionFollowsTheList) {
  constexpr int32_t GAP = 3;
  const struct {
    int32_t Head;
    uint8_t Direction;
  } steps[] = {
      {50, READ_AHEAD_NONE}, {49, READ_AHEAD_BACKWARD}, {46, READ_AHEAD_BACKWARD},
      {42, READ_AHEAD_NONE}, {45, READ_AHEAD_FORWARD},  {48, READ_AHEAD_FORWARD},
      {52, READ_AHEAD_NONE}, {52, READ_AHEAD_NONE},     {53, READ_AHEAD_FORWARD},
  };
  TFreeListReadAhead readAhead;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Head);
    EXPECT_EQ(readAhead.DirectionTo(step.Head, GAP), step.Direction);
    readAhead.Taken(step.Head);
  }
}

}  // namespace
}  // namespace zeltim::test
