// Lock files the fuzzer built: each image once made the table list misbehave and now gets the
// corruption error, or reads back what was written.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/locks/directory_locks.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;
using LockFileHostile = test::LockFileTest;

std::string Bytes(std::initializer_list<uint8_t> Values) {
  return std::string(Values.begin(), Values.end());
}

// A count below 1 is never written; taking it would make the next write store 0, which the
// next directory to open takes for a list it has already read.
TEST_F(LockFileHostile, UpdateCountBelowOneIsCorrupt) {
  const std::string cases[] = {
      Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0, 0, 0, 0x00, 0xFC, 0, 0}),  // found by the fuzzer
      Bytes({0, 0, 0, 0, 0x06, 0, 0, 0, 0x01, 'a'}),
      Bytes({0, 0, 0, 0x80, 0x04, 0, 0, 0}),
  };
  for (const std::string& image : cases) {
    std::ofstream(LockFilePath(), std::ios::binary) << image;
    TDataDirectoryLocks locks(nullptr, FDir.Path(), false);
    EXPECT_EQ(ErrorCodeOf([&] { locks.Open(); }), ZELTIM_HEADERCORRUPT) << image.size();
    EXPECT_TRUE(locks.DataTableLocksList().empty());
  }
}

}  // namespace
}  // namespace zeltim
