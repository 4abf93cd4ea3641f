/*
 * Checks that the list comparison functions answer exactly -1, 0 or 1 for numbers, table names and
 * lock order entries.
 */
#include "engine/storage/index/list_comparisons.h"

#include <gtest/gtest.h>

namespace zeltim {
namespace {

TEST(ListComparisons, NumbersCompareAsSignedValues) {
  EXPECT_EQ(CompareBufferNumber(3, 7), -1);
  EXPECT_EQ(CompareBufferNumber(7, 7), 0);
  EXPECT_EQ(CompareRecordID(-1, 1), -1);
  // The difference of these two values, 4294967295, does not fit in 32 bits, so comparing by
  // subtraction could give the wrong sign.
  EXPECT_EQ(CompareRecordID(2147483647, -2147483647 - 1), 1);
  EXPECT_EQ(CompareBlockOffset(9, 8), 1);
}

TEST(ListComparisons, TableNamesTrimmedAndWithoutCase) {
  EXPECT_EQ(CompareTableName("  Orders ", "ORDERS"), 0);
  EXPECT_EQ(CompareTableName("alpha", " Beta"), -1);
  EXPECT_EQ(CompareTableName("gamma", "Beta"), 1);
  EXPECT_EQ(CompareTableName("   ", ""), 0);
}

TEST(ListComparisons, TablesWithoutLockEntryComeFirst) {
  const TTableLockOrder none1{false, 9}, none2{false, 1}, low{true, 2}, high{true, 5};
  // Without a lock entry the number is ignored: 9 and 1 compare equal.
  EXPECT_EQ(CompareTableLockOrder(none1, none2), 0);
  EXPECT_EQ(CompareTableLockOrder(none1, low), -1);
  EXPECT_EQ(CompareTableLockOrder(low, none2), 1);
  EXPECT_EQ(CompareTableLockOrder(low, high), -1);
  EXPECT_EQ(CompareTableLockOrder(high, low), 1);
  EXPECT_EQ(CompareTableLockOrder(high, high), 0);
}

}  // namespace
}  // namespace zeltim
