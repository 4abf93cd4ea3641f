// The forms of a header repair's log lines and their way to the cursor's log.
#include "engine/storage/records/repair_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/cache/buffer_cursor.h"

namespace zeltim {
namespace {

// A cursor that keeps the logged lines in order. The lock and read-ahead overrides return neutral
// answers so that the class can be instantiated.
class TLoggingCursor : public TBufferCursor {
 public:
  bool TakeReadLock() override { return false; }
  void ReadUnlockTable() override {}
  bool OperationHoldsReadLock() const override { return false; }
  int32_t CountReadAheadRecords(int32_t Count, uint8_t) override { return Count; }
  int32_t ClampReadAheadBlocks(int32_t Count) override { return Count; }
  void DoLog(const std::string& LogMessage) override { Lines.push_back(LogMessage); }

  std::vector<std::string> Lines;
};

// The third argument tells a check from a repair: true logs the text unchanged, false adds ",
// error fixed". A further false marks a finding that cannot be repaired and changes the ending to
// ", error cannot be fixed".
TEST(RepairLogTest, FindingsReachTheCursorInTheirVerifiedFixedOrUnfixableForm) {
  TLoggingCursor cursor;
  // The log reaches the cursor through its address, so the cursor has to outlive it.
  const TRepairLog log = CursorRepairLog(&cursor);
  LogRepairFinding(log, "Physical record count not correct", true);
  LogRepairFinding(log, "Physical record count not correct", false);
  LogRepairFinding(log, "Invalid field length for field Name in table header (0)", false, false);
  EXPECT_EQ(cursor.Lines, (std::vector<std::string>{
                              "Physical record count not correct",
                              "Physical record count not correct, error fixed",
                              "Invalid field length for field Name in table header (0), error "
                              "cannot be fixed"}));
}

// A null cursor still yields a log that can be called, and LogRepairFinding accepts a
// default-constructed one. Callers need no check of their own.
TEST(RepairLogTest, NoCursorOrNoLogDropsTheLines) {
  EXPECT_NO_THROW(CursorRepairLog(nullptr)("lost"));
  EXPECT_NO_THROW(LogRepairFinding(TRepairLog{}, "lost", false));
}

}  // namespace
}  // namespace zeltim
