// The runs the data file's cache asks a cursor for: one block for a miss that starts a walk,
// twice the last for a miss that reads on from the last run, and one again for any other.
#include "engine/storage/cache/read_ahead_window.h"

#include <gtest/gtest.h>

namespace zeltim {
namespace {

TEST(ReadAheadWindowTest, RunsGrowWhileAWalkReadsOnAndStartAgainOtherwise) {
  constexpr int32_t LIMIT = 16;  // a gap of up to LIMIT / 4 + 2 = 6 past the run reads on
  const uint8_t F = READ_AHEAD_FORWARD;
  const uint8_t B = READ_AHEAD_BACKWARD;
  const struct {
    const char* Name;
    int32_t Block;
    uint8_t Direction;
    int32_t Asked;
    int32_t Read;  // blocks the miss then read
  } steps[] = {
      {"a first miss", 100, F, 1, 1},
      {"right past the run", 101, F, 2, 2},
      {"again", 103, F, 4, 4},
      {"a run cut short before a cached block", 107, F, 8, 3},
      {"past the cached blocks: the run's length and six on", 120, F, 16, 16},
      {"at most the limit", 136, F, 16, 16},
      {"a block of the last run gone from the cache", 140, F, 16, 16},
      {"too far past the run", 179, F, 1, 1},
      {"a turn", 178, B, 1, 1},
      {"backward past the run", 177, B, 2, 2},
      {"backward past a gap", 170, B, 4, 4},
      {"the same block again", 170, B, 1, 1},
  };
  TReadAheadWindow window;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Name);
    EXPECT_EQ(window.Ask(step.Block, step.Direction, LIMIT), step.Asked);
    window.Ran(step.Block, step.Direction, step.Asked, step.Read);
  }
  EXPECT_EQ(window.Ask(169, B, 1), 1);
}

}  // namespace
}  // namespace zeltim
