// The cursor's answer to the record cache's read-ahead question: how many records to read in
// one go from the record it stands on, for a given count and direction, in physical order
// through the filter's set of records and in key order along the current index page.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/storage/cache/buffer_cursor.h"
#include "tests/engine/cursor/core/navigation_fixture.h"

// A namespace of its own: the test files are compiled in batches, and these short names
// would meet others'.
namespace zeltim::test::cursor_read_ahead {
namespace {

constexpr int32_t RECORDS = 40;

// Records First to Last (inclusive) left out of the set by a filter.
using TLeftOut = std::vector<std::pair<int32_t, int32_t>>;

// The count asked in Direction of a cursor in IndexPos's order, the filter leaving out
// LeftOut, standing on record Current with ReadAheadRecords as its setting.
struct TCase {
  const char* Name;
  uint8_t IndexPos;
  TLeftOut LeftOut;
  int32_t Current;
  int32_t Count;
  uint8_t Direction;
  int32_t ReadAheadRecords;
  int32_t Expected;
};

constexpr uint8_t F = READ_AHEAD_FORWARD;
constexpr uint8_t B = READ_AHEAD_BACKWARD;
constexpr uint8_t PHYSICAL = PHYSICAL_INDEX_POS;
constexpr uint8_t PRIMARY = PRIMARY_INDEX_POS;

std::string FilterLeavingOut(const TLeftOut& Ranges) {
  std::string text;
  for (const auto& [first, last] : Ranges) {
    if (!text.empty()) text += " AND ";
    text += "(Id < " + std::to_string(first * 10) + " OR Id > " + std::to_string(last * 10) + ")";
  }
  return text;
}

class CursorReadAheadTest : public NavigationTest {
 protected:
  // People with Ids 10, 20 ... RECORDS * 10 in records 1 to RECORDS, less the records
  // deleted, then each case on a cursor of its own.
  void Check(const std::vector<TCase>& Cases, const std::vector<int32_t>& Deleted = {}) {
    CreatePeople(Directory());
    {
      TPeopleWriter write(OpenPeople());
      for (int32_t i = 1; i <= RECORDS; ++i) write.Insert(i * 10, NameOf(i));
      for (int32_t number : Deleted) write.Delete(number);
    }
    for (const TCase& c : Cases) {
      SCOPED_TRACE(c.Name);
      TDataCursor& cursor = OpenPeople(c.IndexPos);
      if (!c.LeftOut.empty()) {
        int32_t handle = 0;
        const std::string text = FilterLeavingOut(c.LeftOut);
        cursor.AddFilter(nullptr, text.c_str(), nullptr, true, nullptr, false, true, false, false,
                         handle);
        cursor.ActivateFilter(handle);
      }
      StandOn(cursor, c.Current * 10);
      ASSERT_EQ(cursor.PhysicalRecordNumber(), c.Current);
      cursor.SetReadAheadRecords(c.ReadAheadRecords);
      EXPECT_EQ(cursor.CountReadAheadRecords(c.Count, c.Direction), c.Expected);
      FCursors.resize(1);
    }
  }

  // Walks Cursor from its beginning to the record with Id.
  static void StandOn(TDataCursor& Cursor, int32_t Id) {
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(buffer.data()) == 0) {
      if (IdIn(Cursor, buffer.data()) == Id) return;
    }
    FAIL() << "no record with Id " << Id;
  }
};

// In physical order the run counts the records of the set from the current one; a gap of
// records outside the set is crossed while it is at most Count / 4 + 2 long, and the records
// of a gap are not counted.
TEST_F(CursorReadAheadTest, PhysicalOrderCountsTheSetFromTheCurrentRecord) {
  Check({
      {"a run of eight from the first", PHYSICAL, {}, 1, 8, F, 1, 8},
      {"the asked count bounds the run", PHYSICAL, {}, 1, 30, F, 1, 30},
      {"a count of one", PHYSICAL, {}, 5, 1, F, 1, 1},
      {"the end of the table", PHYSICAL, {}, 38, 8, F, 1, 3},
      {"backward to the first record", PHYSICAL, {}, 3, 8, B, 1, 3},
      {"the last record forward", PHYSICAL, {}, 40, 8, F, 1, 1},
      {"a gap of count / 4 + 2 is crossed", PHYSICAL, {{3, 6}}, 1, 8, F, 1, 8},
      {"a gap one longer stops the run", PHYSICAL, {{3, 7}}, 1, 8, F, 1, 2},
      {"backward across a gap of count / 4 + 2", PHYSICAL, {{35, 38}}, 40, 8, B, 1, 8},
      {"backward, a gap one longer", PHYSICAL, {{34, 38}}, 40, 8, B, 1, 2},
      {"the allowed gap grows with the count", PHYSICAL, {{3, 9}}, 1, 20, F, 1, 20},
      {"and ends one past it", PHYSICAL, {{3, 10}}, 1, 20, F, 1, 2},
      {"gaps are crossed but not counted", PHYSICAL, {{37, 38}}, 33, 8, F, 1, 6},
      {"two gaps", PHYSICAL, {{3, 4}, {8, 9}}, 1, 8, F, 1, 8},
      {"the cursor's setting above the run", PHYSICAL, {{3, 7}}, 1, 8, F, 12, 12},
      {"the cursor's setting above the count", PHYSICAL, {}, 1, 8, F, 12, 12},
      {"the cursor's setting below the run", PHYSICAL, {}, 1, 8, F, 4, 8},
      {"a setting of none still reads one", PHYSICAL, {}, 40, 8, F, 0, 1},
  });
}

// In key order the run counts the keys of the current index page from the current one whose
// record numbers follow each other in the reading direction. Record 15 is deleted: its
// neighbours' keys are adjacent on the page, their records are not.
TEST_F(CursorReadAheadTest, KeyOrderCountsConsecutiveRecordNumbersOfThePage) {
  Check(
      {
          {"a run of eight from the first", PRIMARY, {}, 1, 8, F, 1, 8},
          {"up to the deleted record", PRIMARY, {}, 10, 8, F, 1, 5},
          {"backward up to the deleted record", PRIMARY, {}, 20, 8, B, 1, 5},
          {"backward to the first key", PRIMARY, {}, 3, 8, B, 1, 3},
          {"the last key forward", PRIMARY, {}, 40, 8, F, 1, 1},
          {"the asked count bounds the run", PRIMARY, {}, 16, 20, F, 1, 20},
          {"the cursor's setting above the run", PRIMARY, {}, 14, 8, F, 6, 6},
          // Keys in descending Ids name records in descending numbers: forward is towards
          // higher record numbers, so no run in either direction follows the keys.
          {"a descending index forward", BY_ID_DESCENDING, {}, 20, 8, F, 1, 1},
          {"a descending index backward", BY_ID_DESCENDING, {}, 20, 8, B, 1, 1},
      },
      {15});
}

}  // namespace
}  // namespace zeltim::test::cursor_read_ahead
