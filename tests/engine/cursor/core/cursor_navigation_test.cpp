// Navigation of a cursor: the edges of a table, random tables walked in every order against a
// sorted model (steps, counts, numbers, bookmarks), deleted records in physical order, the
// record after one that vanished under the cursor, and a damaged leaf chain.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/records/data_file.h"
#include "engine/storage/tables/data_table.h"
#include "tests/engine/cursor/core/navigation_fixture.h"

namespace zeltim::test {
namespace {

class CursorNavigationTest : public NavigationTest {
 protected:
  // A people table with Ids 10, 20 ... Count * 10 in record order.
  TDataCursor& FillPeople(int32_t Count) {
    CreatePeople(Directory());
    TDataCursor& writer = OpenPeople();
    {
      TPeopleWriter write(writer);
      for (int32_t i = 1; i <= Count; ++i) FModel.Rows.push_back(write.Insert(i * 10, NameOf(i)));
    }
    return writer;
  }

  TPeopleModel FModel;
};

int32_t Next(TDataCursor& Cursor, int32_t& Id) {
  std::vector<uint8_t> buffer(Cursor.RecordSize());
  const int32_t result = Cursor.GetNextRecord(buffer.data());
  Id = result == 0 ? NavigationTest::IdIn(Cursor, buffer.data()) : 0;
  return result;
}

int32_t Prior(TDataCursor& Cursor, int32_t& Id) {
  std::vector<uint8_t> buffer(Cursor.RecordSize());
  const int32_t result = Cursor.GetPriorRecord(buffer.data());
  Id = result == 0 ? NavigationTest::IdIn(Cursor, buffer.data()) : 0;
  return result;
}

int32_t Current(TDataCursor& Cursor, int32_t& Id) {
  std::vector<uint8_t> buffer(Cursor.RecordSize(), 0xAB);
  const int32_t result = Cursor.GetCurrentRecord(buffer.data(), false);
  Id = NavigationTest::IdIn(Cursor, buffer.data());
  return result;
}

// The edges the cursor's moves must get right, each on a table of three records (ids 10,
// 20, 30) in the order given, or on an empty one.
struct TEdgeCase {
  const char* Name;
  int32_t Records;
  uint8_t IndexPos;
  std::function<void(TDataCursor&)> Check;
};

TEST_F(CursorNavigationTest, EdgesOfTheTable) {
  const std::vector<TEdgeCase> cases = {
      {"a fresh cursor on an empty table", 0, PRIMARY_INDEX_POS,
       [](TDataCursor& C) {
         int32_t id = 0;
         EXPECT_EQ(Next(C, id), ZELTIM_EOF);
         EXPECT_EQ(Current(C, id), ZELTIM_NOCURRREC);
         EXPECT_EQ(C.RecordCount(), 0);
         EXPECT_EQ(C.RecordNumber(), 0);
         EXPECT_EQ(Prior(C, id), ZELTIM_BOF);
       }},
      {"after SetToBegin the current record is BOF and the next the first", 3, BY_NAME,
       [](TDataCursor& C) {
         int32_t id = 0;
         C.SetToBegin();
         EXPECT_EQ(Current(C, id), ZELTIM_BOF);
         EXPECT_EQ(id, 0);  // the buffer cleared
         EXPECT_EQ(Next(C, id), 0);
         EXPECT_EQ(id, 10);
         EXPECT_EQ(C.RecordNumber(), 1);
       }},
      {"after SetToEnd the prior record is the last", 3, BY_ID_DESCENDING,
       [](TDataCursor& C) {
         int32_t id = 0;
         C.SetToEnd();
         EXPECT_EQ(Current(C, id), ZELTIM_EOF);
         EXPECT_EQ(Prior(C, id), 0);
         EXPECT_EQ(id, 10);
         EXPECT_EQ(C.RecordNumber(), 3);
       }},
      {"next on the last record is EOF, and prior then gives the last again", 3, PHYSICAL_INDEX_POS,
       [](TDataCursor& C) {
         int32_t id = 0;
         C.SetToEnd();
         EXPECT_EQ(Prior(C, id), 0);
         EXPECT_EQ(Next(C, id), ZELTIM_EOF);
         EXPECT_EQ(Prior(C, id), 0);
         EXPECT_EQ(id, 30);
         EXPECT_EQ(C.RecordNumber(), 0);
         EXPECT_EQ(C.PhysicalRecordNumber(), 3);
       }},
      {"skipping five with three records left ends on the last with EOF", 3, PRIMARY_INDEX_POS,
       [](TDataCursor& C) {
         C.SetToBegin();
         C.SkipRecords(5);
         EXPECT_TRUE(C.IsEOF());
         EXPECT_FALSE(C.IsBOF());
         C.RefreshCurrentRecord(0);
         EXPECT_EQ(CurrentId(C), 30);
         int32_t id = 0;
         EXPECT_EQ(Prior(C, id), 0);
         EXPECT_EQ(id, 30);
       }},
      {"bookmark sizes and a bookmark compared with itself", 3, BY_NAME,
       [](TDataCursor& C) {
         EXPECT_EQ(C.BookmarkSize(), 1 + PEOPLE_NAME_LENGTH + 1 + KEY_RECORD_ID_SIZE);
         int32_t id = 0;
         ASSERT_EQ(Next(C, id), 0);
         std::vector<uint8_t> mark(size_t(C.BookmarkSize()));
         C.GetBookmark(mark.data());
         EXPECT_EQ(C.CompareBookmarks(mark.data(), mark.data()), 0);
         C.ClearBookmark(mark.data());
         EXPECT_EQ(mark, std::vector<uint8_t>(mark.size(), 0));
       }},
      {"a physical bookmark is the record number", 3, PHYSICAL_INDEX_POS,
       [](TDataCursor& C) {
         EXPECT_EQ(C.BookmarkSize(), 4);
         int32_t id = 0;
         ASSERT_EQ(Next(C, id), 0);
         ASSERT_EQ(Next(C, id), 0);
         uint8_t mark[4] = {};
         C.GetBookmark(mark);
         EXPECT_EQ(GetInt32(mark), 2);
         uint8_t later[4] = {3, 0, 0, 0};
         EXPECT_EQ(C.CompareBookmarks(mark, later), -1);
         EXPECT_TRUE(C.SetToBookmark(later, false, false));
         EXPECT_EQ(CurrentId(C), 30);
       }},
      {"a record number past the end is EOF", 3, BY_ID_DESCENDING,
       [](TDataCursor& C) {
         EXPECT_TRUE(C.SetToRecordNumber(2));
         EXPECT_EQ(CurrentId(C), 20);
         EXPECT_FALSE(C.SetToRecordNumber(4));
         EXPECT_TRUE(C.IsEOF());
       }},
      {"a closed position reads nothing until a move", 3, PRIMARY_INDEX_POS,
       [](TDataCursor& C) {
         C.ClearPosition();
         int32_t id = 0;
         EXPECT_EQ(Current(C, id), ZELTIM_NOCURRREC);
         EXPECT_EQ(C.RecordCount(), 3);
         C.SetToBegin();
         EXPECT_EQ(Next(C, id), 0);
         EXPECT_EQ(id, 10);
       }},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    FModel = {};
    FCursors.clear();
    // A table of its own per case, deleted afterwards.
    CreatePeople(Directory());
    TDataCursor& writer = OpenPeople();
    {
      TPeopleWriter write(writer);
      for (int32_t r = 1; r <= cases[i].Records; ++r) write.Insert(r * 10, NameOf(r));
    }
    TDataCursor& cursor = OpenPeople(cases[i].IndexPos);
    cases[i].Check(cursor);
    FCursors.clear();
    Directory()->DeleteDataTable(PEOPLE_TABLE);
  }
}

TEST_F(CursorNavigationTest, BlobBlocksAndReadAheadCounts) {
  TDataCursor& cursor = FillPeople(10);
  const int32_t block = cursor.BlobBlockBufferSize();
  EXPECT_EQ(cursor.BlobBlocksNeeded(0, 0), 1);
  EXPECT_EQ(cursor.BlobBlocksNeeded(100, 100), 1);
  EXPECT_EQ(cursor.BlobBlocksNeeded(block, 0), 1);
  EXPECT_EQ(cursor.BlobBlocksNeeded(block + 1, 0), 2);
  EXPECT_EQ(cursor.BlobBlocksNeeded(2 * block + 1, block), 2);
  // Never below the cursor's own setting, never below one.
  cursor.SetReadAheadRecords(0);
  EXPECT_EQ(cursor.CountReadAheadRecords(1, 1), 1);
  cursor.SetReadAheadRecords(4);
  EXPECT_GE(cursor.CountReadAheadRecords(1, 1), 4);
}

// A cursor that positions on a record and reads it reads that record alone; a scan that
// reads on reads ever longer runs, so that it needs few reads however long it is. Each case
// starts from a table just opened, with nothing cached. In key order a run ends with its
// index page.
TEST_F(CursorNavigationTest, ReadAheadFitsTheWalk) {
  constexpr int32_t RECORDS = 3000;
  FillPeople(RECORDS);
  FCursors.clear();
  for (const uint8_t order : {PHYSICAL_INDEX_POS, PRIMARY_INDEX_POS}) {
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(std::to_string(order) + (forward ? " forward" : " backward"));
      TDataCursor& cursor = OpenPeople(order);
      TDataFile& file = cursor.DataTable()->DataFile();
      ASSERT_GT(file.ReadAheadBuffers(), 10);
      std::vector<uint8_t> buffer(cursor.RecordSize());
      const auto step = [&] {
        return forward ? cursor.GetNextRecord(buffer.data()) : cursor.GetPriorRecord(buffer.data());
      };
      if (forward) {
        cursor.SetToBegin();
      } else {
        cursor.SetToEnd();
      }
      ASSERT_EQ(step(), 0);
      EXPECT_EQ(IdIn(cursor, buffer.data()), forward ? 10 : RECORDS * 10);
      // Opening the cursor read its first record, the last one is read besides.
      EXPECT_EQ(file.BufferCount(), forward ? 1 : 2);
      int32_t delivered = 1;
      while (step() == 0) {
        ++delivered;
        ASSERT_EQ(IdIn(cursor, buffer.data()),
                  (forward ? delivered : RECORDS + 1 - delivered) * 10);
      }
      EXPECT_EQ(delivered, RECORDS);
      EXPECT_LE(file.Reads(), RECORDS / 20);
      FCursors.clear();
    }
  }
}

// Random tables with deleted and reused records, walked in every order.
TEST_F(CursorNavigationTest, RandomTablesMatchASortedModelInEveryOrder) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    FModel = {};
    FCursors.clear();
    CreatePeople(Directory());
    TDataCursor& writer = OpenPeople();
    std::vector<int32_t> ids(3000);
    for (int32_t i = 0; i < 3000; ++i) ids[size_t(i)] = i + 1;
    std::shuffle(ids.begin(), ids.end(), random);
    size_t nextId = 0;
    {
      TPeopleWriter write(writer);
      for (int i = 0; i < 500; ++i) {
        const int32_t id = ids[nextId++];
        FModel.Rows.push_back(write.Insert(id, NameOf(id)));
      }
      for (int i = 0; i < 150; ++i) {
        const size_t victim = random() % FModel.Rows.size();
        write.Delete(FModel.Rows[victim].Number);
        FModel.Remove(FModel.Rows[victim].Number);
      }
      // Half of the freed records are taken again.
      for (int i = 0; i < 75; ++i) {
        const int32_t id = ids[nextId++];
        FModel.Rows.push_back(write.Insert(id, NameOf(id)));
      }
    }
    const int32_t count = int32_t(FModel.Rows.size());

    for (uint8_t order : {PRIMARY_INDEX_POS, BY_NAME, BY_ID_DESCENDING, PHYSICAL_INDEX_POS}) {
      SCOPED_TRACE(int(order));
      TDataCursor& cursor = OpenPeople(order);
      const std::vector<TRow> rows = FModel.InOrder(order);
      std::vector<int32_t> expected = IdsOf(rows);
      EXPECT_EQ(cursor.RecordCount(), count);
      EXPECT_EQ(Walk(cursor, true), expected);
      std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(Walk(cursor, false), expected);

      // Forward again, with the number and a bookmark of each record.
      std::vector<std::vector<uint8_t>> marks;
      cursor.SetToBegin();
      for (int32_t rank = 1; rank <= count; ++rank) {
        int32_t id = 0;
        ASSERT_EQ(Next(cursor, id), 0);
        if (order != PHYSICAL_INDEX_POS) {
          ASSERT_EQ(cursor.RecordNumber(), rank);
        }
        ASSERT_EQ(cursor.PhysicalRecordNumber(), rows[size_t(rank - 1)].Number);
        marks.emplace_back(size_t(cursor.BookmarkSize()));
        cursor.GetBookmark(marks.back().data());
      }
      for (int i = 0; i < 60; ++i) {
        const size_t a = random() % marks.size();
        const size_t b = random() % marks.size();
        const int32_t sign = a < b ? -1 : (a > b ? 1 : 0);
        ASSERT_EQ(cursor.CompareBookmarks(marks[a].data(), marks[b].data()), sign);
        ASSERT_TRUE(cursor.SetToBookmark(marks[a].data(), false, false));
        ASSERT_EQ(CurrentId(cursor), rows[a].Id);
        int32_t id = 0;
        ASSERT_EQ(Current(cursor, id), 0);
        ASSERT_EQ(id, rows[a].Id);
      }

      // Steps of random length from the first record (under the cursor at BOF), forward
      // and then back from the last.
      cursor.SetToBegin();
      int32_t rank = 1;
      while (true) {
        const int32_t step = int32_t(random() % 7) + 1;
        cursor.SkipRecords(step);
        cursor.RefreshCurrentRecord(1);
        if (rank + step > count) {
          ASSERT_TRUE(cursor.IsEOF());
          ASSERT_EQ(CurrentId(cursor), rows.back().Id);
          break;
        }
        rank += step;
        ASSERT_FALSE(cursor.IsEOF());
        ASSERT_EQ(CurrentId(cursor), rows[size_t(rank - 1)].Id);
      }
      rank = count;
      while (true) {
        const int32_t step = int32_t(random() % 7) + 1;
        cursor.SkipRecords(-step);
        cursor.RefreshCurrentRecord(2);
        if (rank - step < 1) {
          ASSERT_TRUE(cursor.IsBOF());
          ASSERT_EQ(CurrentId(cursor), rows.front().Id);
          break;
        }
        rank -= step;
        ASSERT_EQ(CurrentId(cursor), rows[size_t(rank - 1)].Id);
      }

      if (order != PHYSICAL_INDEX_POS) {
        for (int i = 0; i < 40; ++i) {
          const int32_t k = int32_t(random() % uint32_t(count)) + 1;
          ASSERT_TRUE(cursor.SetToRecordNumber(k));
          ASSERT_EQ(CurrentId(cursor), rows[size_t(k - 1)].Id);
        }
      }
    }
    FCursors.clear();
    Directory()->DeleteDataTable(PEOPLE_TABLE);
  }
}

// The physical order holds every record used; deleted ones are passed, never delivered.
TEST_F(CursorNavigationTest, PhysicalOrderNeverDeliversADeletedRecord) {
  TDataCursor& writer = FillPeople(6);
  {
    TPeopleWriter write(writer);
    for (int32_t number : {1, 3, 4, 6}) write.Delete(number);
  }
  TDataCursor& cursor = OpenPeople(PHYSICAL_INDEX_POS);
  EXPECT_EQ(cursor.RecordCount(), 2);
  EXPECT_EQ(Walk(cursor, true), (std::vector<int32_t>{20, 50}));
  EXPECT_EQ(Walk(cursor, false), (std::vector<int32_t>{50, 20}));
  // A bookmark of a deleted record lands on the next live one and answers so.
  uint8_t mark[4] = {3, 0, 0, 0};
  EXPECT_FALSE(cursor.SetToBookmark(mark, false, false));
  EXPECT_EQ(CurrentId(cursor), 50);
  EXPECT_TRUE(cursor.SetToBookmark(mark, true, false));
  // Stream loading takes a record as it is, deleted or not.
  cursor.SetCurrentRecord(4);
  EXPECT_EQ(TDataCursor::GetRecordStatus(cursor.CurrentRecordBuffer()), RECORD_FREE);
  cursor.SetCurrentRecord(99);
  EXPECT_EQ(cursor.CurrentRecord()->Number(), 0);
}

// Another cursor deletes the record this one is on: the next read delivers the record after
// it, which no step may pass.
TEST_F(CursorNavigationTest, TheRecordAfterOneThatVanishedIsDeliveredNext) {
  for (uint8_t order : {PRIMARY_INDEX_POS, BY_ID_DESCENDING, PHYSICAL_INDEX_POS}) {
    SCOPED_TRACE(int(order));
    FModel = {};
    FCursors.clear();
    TDataCursor& writer = FillPeople(8);
    TDataCursor& cursor = OpenPeople(order);
    const std::vector<TRow> rows = FModel.InOrder(order);
    int32_t id = 0;
    ASSERT_EQ(Next(cursor, id), 0);
    ASSERT_EQ(Next(cursor, id), 0);
    ASSERT_EQ(id, rows[1].Id);
    {
      TPeopleWriter write(writer);
      write.Delete(rows[1].Number);
    }
    ASSERT_EQ(Next(cursor, id), 0);
    EXPECT_EQ(id, rows[2].Id);
    ASSERT_EQ(Next(cursor, id), 0);
    EXPECT_EQ(id, rows[3].Id);

    // Read as the current record first, it is not delivered twice.
    {
      TPeopleWriter write(writer);
      write.Delete(rows[3].Number);
      write.Delete(rows[4].Number);
    }
    ASSERT_EQ(Current(cursor, id), 0);
    EXPECT_EQ(id, rows[5].Id);
    ASSERT_EQ(Next(cursor, id), 0);
    EXPECT_EQ(id, rows[6].Id);

    // The last record gone under the cursor: the end, and the record before it backwards.
    ASSERT_EQ(Next(cursor, id), 0);
    ASSERT_EQ(id, rows[7].Id);
    {
      TPeopleWriter write(writer);
      write.Delete(rows[7].Number);
    }
    EXPECT_EQ(Next(cursor, id), ZELTIM_EOF);
    ASSERT_EQ(Prior(cursor, id), 0);
    EXPECT_EQ(id, rows[6].Id);
    FCursors.clear();
    Directory()->DeleteDataTable(PEOPLE_TABLE);
  }
}

// A cursor before its first record (or past its last) that finds a row inserted beyond the
// record it stood by stays at that end: its next step delivers the new row and then the one it
// stood by, which another step from it must not pass over.
TEST_F(CursorNavigationTest, ACursorAtAnEndStaysThereWhenARowArrivesBeyondIt) {
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "at the beginning" : "at the end");
    FModel = {};
    FCursors.clear();
    TDataCursor& writer = FillPeople(4);
    TDataCursor& cursor = OpenPeople(BY_ID_DESCENDING);
    const std::vector<TRow> rows = FModel.InOrder(BY_ID_DESCENDING);
    if (!forward) cursor.SetToEnd();
    // Descending ids: a higher one comes first, a lower one last.
    const int32_t arriving = forward ? rows.front().Id + 10 : rows.back().Id - 5;
    {
      TPeopleWriter write(writer);
      write.Insert(arriving, NameOf(arriving));
    }
    const auto step = [&](int32_t& Id) { return forward ? Next(cursor, Id) : Prior(cursor, Id); };
    int32_t id = 0;
    ASSERT_EQ(step(id), 0);
    EXPECT_EQ(id, arriving);
    ASSERT_EQ(step(id), 0);
    EXPECT_EQ(id, forward ? rows.front().Id : rows.back().Id);
    FCursors.clear();
    Directory()->DeleteDataTable(PEOPLE_TABLE);
  }
}

// The same in physical order: a record another process puts into a freed place before the first
// one (or after the last) is the next step's record, and the one the cursor stood by the step's
// after it.
TEST_F(CursorNavigationTest, APhysicalCursorAtAnEndDeliversARecordPlacedBeyondIt) {
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "at the beginning" : "at the end");
    FModel = {};
    FCursors.clear();
    TDataCursor& writer = FillPeople(4);
    const auto idAt = [&](int32_t Number) {
      for (const TRow& row : FModel.InOrder(BY_ID_DESCENDING)) {
        if (row.Number == Number) return row.Id;
      }
      return -1;
    };
    // The first place freed before the cursor opens, so that the new record takes it.
    if (forward) TPeopleWriter(writer).Delete(1);
    TDataCursor& cursor = OpenPeople(PHYSICAL_INDEX_POS);
    if (!forward) cursor.SetToEnd();
    const TRow placed = TPeopleWriter(writer).Insert(77, NameOf(77));
    EXPECT_EQ(placed.Number, forward ? 1 : 5);
    const auto step = [&](int32_t& Id) { return forward ? Next(cursor, Id) : Prior(cursor, Id); };
    int32_t id = 0;
    ASSERT_EQ(step(id), 0);
    EXPECT_EQ(id, 77);
    ASSERT_EQ(step(id), 0);
    EXPECT_EQ(id, idAt(forward ? 2 : 4));
    FCursors.clear();
    Directory()->DeleteDataTable(PEOPLE_TABLE);
  }
}

TEST_F(CursorNavigationTest, BookmarksOfDeletedKeysAndOtherCursors) {
  TDataCursor& writer = FillPeople(5);
  TDataCursor& cursor = OpenPeople(BY_ID_DESCENDING);
  TDataCursor& other = OpenPeople(BY_ID_DESCENDING);
  int32_t id = 0;
  ASSERT_EQ(Next(cursor, id), 0);
  ASSERT_EQ(Next(cursor, id), 0);
  ASSERT_EQ(id, 40);
  std::vector<uint8_t> mark(size_t(cursor.BookmarkSize()));
  cursor.GetBookmark(mark.data());
  ASSERT_EQ(Next(other, id), 0);
  ASSERT_EQ(Next(other, id), 0);
  ASSERT_EQ(Next(other, id), 0);
  cursor.SetToDataCursor(other);
  EXPECT_EQ(CurrentId(cursor), 30);

  {
    TPeopleWriter write(writer);
    write.Delete(4);
  }
  EXPECT_FALSE(cursor.SetToBookmark(mark.data(), false, false));
  EXPECT_TRUE(cursor.SetToBookmark(mark.data(), true, false));
  EXPECT_EQ(CurrentId(cursor), 30);

  // The other cursor still holds the deleted record.
  ASSERT_EQ(Prior(other, id), 0);
  ASSERT_EQ(id, 50);
  {
    TPeopleWriter write(writer);
    write.Delete(5);
  }
  EXPECT_EQ(ErrorCodeOf([&] { cursor.SetToDataCursor(other); }), ZELTIM_RECNOTFOUND);
}

// A copy for a new record leaves AUTOINC fields NULL and gives BLOB fields values of their
// own, which change without touching the stored record's.
TEST_F(CursorNavigationTest, CloneLeavesAutoIncEmptyAndCopiesBlobs) {
  CreateOrders();
  TDataCursor& writer = OpenCursor();
  {
    TPeopleWriter lock(writer);
    TBlobValues blobs(writer);
    std::vector<uint8_t> buffer(writer.RecordSize(), 0);
    writer.ClearRecord(buffer.data());
    const int32_t id = 5;
    const int32_t amount = 12;
    writer.PutField(1, buffer.data(), &id, false, false);
    writer.PutField(2, buffer.data(), "Ann", false, false);
    writer.PutField(3, buffer.data(), &amount, false, false);
    int32_t size = 0;
    blobs.OpenBlob(4, buffer.data(), BLOB_OPEN_READ_WRITE, true, false, size);
    blobs.PutBlob(4, buffer.data(), 0, "hello", 5, true);
    blobs.UpdateBlobSignatures(buffer.data(), true);
    blobs.WriteDirtyBlobs(buffer.data(), true);
    blobs.UpdateBlobBlocks(buffer.data(), false, true);
    TRecord* record = nullptr;
    while (!writer.AllocateRecord(record)) {
    }
    TDataCursor::PutRecordNo(record->Number(), buffer.data());
    TDataCursor::PutRecordID(writer.NextRecordID(), buffer.data());
    std::memcpy(record->Buffer(), buffer.data(), writer.DataTable()->RecordSize());
    record->SetIsDirty(true);
    const int32_t number = record->Number();
    writer.ReleaseRecordBuffer(record);
    writer.DataTable()->IncRecordCount();
    blobs.FreeAllBlobs(false);
    TIndexTree tree(writer, *writer.DataTable(), &writer);
    TKeyBuffer key{};
    writer.GetKeyValues(buffer.data(), key.data());
    tree.InsertIndexKey(key.data(), number);
  }
  TDataCursor& cursor = OpenCursor();
  std::vector<uint8_t> clone(cursor.RecordSize(), 0xAB);
  std::vector<uint8_t> source(cursor.RecordSize());
  ASSERT_EQ(cursor.GetNextRecord(source.data()), 0);
  ASSERT_EQ(cursor.CloneCurrentRecord(clone.data()), 0);

  bool blank = false;
  int32_t value = 0;
  cursor.GetField(1, clone.data(), &value, blank);
  EXPECT_TRUE(blank);
  cursor.GetField(3, clone.data(), &value, blank);
  EXPECT_EQ(value, 12);
  const auto read = [&](std::vector<uint8_t>& Buffer) {
    TBlobValues blobs(cursor);
    int32_t size = 0;
    blobs.OpenBlob(4, Buffer.data(), BLOB_OPEN_READ, false, false, size);
    std::string text(size_t(size), ' ');
    int32_t actual = 0;
    blobs.GetBlob(4, Buffer.data(), 0, text.data(), size, actual, false);
    blobs.FreeBlob(4, Buffer.data(), false, false);
    return text;
  };
  EXPECT_EQ(read(clone), "hello");
  TBlobValues(cursor).PutBlob(4, clone.data(), 0, "HE", 2, false);
  EXPECT_EQ(read(clone), "HEllo");
  EXPECT_EQ(read(source), "hello");
}

// A leaf without keys in the chain, met while nothing changed, is a damaged index: moving
// into it raises 8965 instead of walking again and again.
TEST_F(CursorNavigationTest, AnEmptyLeafInTheChainIsADamagedIndex) {
  FDir.SkipTableCensus();  // the index is damaged on purpose
  TDataCursor& writer = FillPeople(400);
  TDataCursor& cursor = OpenPeople(PRIMARY_INDEX_POS);
  int32_t firstLeafKeys = 0;
  int32_t secondLeaf = 0;
  {
    TPeopleWriter write(writer);
    writer.SelectIndexPos(PRIMARY_INDEX_POS);
    TIndexTree tree(writer, *writer.DataTable(), &writer);
    TPageRef page(tree);
    bool restart = false;
    ASSERT_TRUE(tree.GetRootPage(page, restart));
    while (!page->IsLeaf()) ASSERT_TRUE(tree.GetPage(page->GetRecordNumber(1), page));
    firstLeafKeys = page->NumberOfKeys();
    secondLeaf = page->RightNumber();
    ASSERT_NE(secondLeaf, 0);
    ASSERT_TRUE(tree.GetPage(secondLeaf, page));
    page->SetNumberOfKeys(0);
    page->SetIsDirty(true);
  }
  int32_t id = 0;
  for (int32_t i = 0; i < firstLeafKeys; ++i) ASSERT_EQ(Next(cursor, id), 0);
  EXPECT_EQ(ErrorCodeOf([&] { Next(cursor, id); }), ZELTIM_INDEXCORRUPT);
}

}  // namespace
}  // namespace zeltim::test
