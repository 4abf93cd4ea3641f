// The record-buffer readers of the cursor and the size of its range key buffers.
#include "engine/cursor/core/data_cursor.h"

#include <gtest/gtest.h>

namespace zeltim {
namespace {

TEST(DataCursorTest, RecordNumberAndIDAreLittleEndianAfterTheStatusByte) {
  const uint8_t record[9] = {1, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(TDataCursor::GetRecordNo(record), 0x12345678);
  EXPECT_EQ(TDataCursor::GetRecordID(record), -2);
}

TEST(DataCursorTest, RangeKeyBuffersHoldTheLargestKeyWithItsRecordIDTail) {
  TCursorKeyPath path;
  EXPECT_EQ(path.FBeginBuffer.size(), 4110u);
  EXPECT_EQ(path.FEndBuffer.size(), 4110u);
}

}  // namespace
}  // namespace zeltim
