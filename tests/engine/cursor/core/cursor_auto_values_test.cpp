// Automatic values of new records: AUTOINC fields and record identifiers from the table's
// counters, explicit values kept, the counters moved up after the insert, the wrap to 1, and
// the session's last auto-increment value.
#include <limits>

#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/values/native_value_bytes.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"

namespace zeltim::test {
namespace {

constexpr int32_t MAX_COUNTER = std::numeric_limits<int32_t>::max();
constexpr uint16_t ID_FIELD = 1;

using AutoValuesTest = CursorTest;

TEST_F(AutoValuesTest, AutoIncFieldsTakeTheCounterOrKeepTheirValue) {
  CreateOrders();
  TDataCursor& cursor = OpenCursor();
  const struct {
    const char* Case;
    int32_t Counter;
    bool Explicit;
    int32_t Value;     // the explicit value
    int32_t Received;  // what the record holds
    int32_t After;     // the counter after the insert
  } cases[] = {
      {"next value", ORDERS_LAST_AUTO_INC, false, 0, ORDERS_LAST_AUTO_INC + 1,
       ORDERS_LAST_AUTO_INC + 1},
      {"explicit above the counter", 100, true, 500, 500, 500},
      {"explicit below the counter", 100, true, 50, 50, 100},
      {"wrap after the largest value", MAX_COUNTER, false, 0, 1, 1},
      {"explicit after the largest value", MAX_COUNTER, true, 9, 9, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    cursor.SetLastAutoIncID(c.Counter);
    std::vector<uint8_t> buffer(cursor.RecordSize());
    cursor.InitRecord(buffer.data());
    if (c.Explicit) {
      uint8_t value[4];
      PutNativeValue<int32_t>(value, c.Value);
      cursor.PutField(ID_FIELD, buffer.data(), value, false, false);
    }
    cursor.SetAutoIncFields(buffer.data(), false);
    int32_t id = 0;
    bool isBlank = true;
    uint8_t value[4];
    cursor.GetField(ID_FIELD, buffer.data(), value, isBlank);
    id = GetNativeValue<int32_t>(value);
    EXPECT_EQ(id, c.Received);
    EXPECT_FALSE(isBlank);
    EXPECT_EQ(cursor.LastAutoIncID(), c.Counter);  // nothing counted before the insert

    cursor.SetAutoIncFields(buffer.data(), true);
    EXPECT_EQ(cursor.LastAutoIncID(), c.After);
    // The session names what the record received, not the counter.
    EXPECT_EQ(cursor.DataSession()->SessionLastAutoInc(), c.Received);
  }
}

TEST_F(AutoValuesTest, RecordIDsCountOnAndWrapToOne) {
  CreateOrders();
  TDataCursor& cursor = OpenCursor();
  std::vector<uint8_t> buffer(cursor.RecordSize());
  cursor.InitRecord(buffer.data());
  cursor.SetLastRecordID(10);
  cursor.SetRecordID(buffer.data(), false);
  EXPECT_EQ(TDataCursor::GetRecordID(buffer.data()), 11);
  EXPECT_EQ(cursor.LastRecordID(), 10);
  cursor.SetRecordID(buffer.data(), true);
  EXPECT_EQ(cursor.LastRecordID(), 11);

  // An identifier below the counter leaves it alone.
  TDataCursor::PutRecordID(3, buffer.data());
  cursor.SetRecordID(buffer.data(), true);
  EXPECT_EQ(cursor.LastRecordID(), 11);

  cursor.SetLastRecordID(MAX_COUNTER);
  cursor.SetRecordID(buffer.data(), false);
  EXPECT_EQ(TDataCursor::GetRecordID(buffer.data()), 1);
  cursor.SetRecordID(buffer.data(), true);
  EXPECT_EQ(cursor.LastRecordID(), 1);

  cursor.SetSuppressRecordIDs(true);
  TDataCursor::PutRecordID(77, buffer.data());
  cursor.SetRecordID(buffer.data(), false);
  EXPECT_EQ(TDataCursor::GetRecordID(buffer.data()), 77);
}

}  // namespace
}  // namespace zeltim::test
