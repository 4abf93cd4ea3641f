// The rollback file's checksum is CRC-32C: the standard check value, chained calls, and the
// instruction and the tables agreeing on every length and alignment.
#include "engine/storage/rollback/rollback_checksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string_view>
#include <vector>

namespace zeltim::test {
namespace {

std::span<const uint8_t> Bytes(std::string_view Text) {
  return {reinterpret_cast<const uint8_t*>(Text.data()), Text.size()};
}

TEST(RollbackChecksum, GivesTheStandardCheckValueWholeOrInPieces) {
  EXPECT_EQ(RollbackChecksum(0, Bytes("123456789")), 0xE3069283u);
  EXPECT_EQ(RollbackChecksumPortable(0, Bytes("123456789")), 0xE3069283u);
  EXPECT_EQ(RollbackChecksum(RollbackChecksum(0, Bytes("1234")), Bytes("56789")), 0xE3069283u);
  EXPECT_EQ(RollbackChecksum(0, Bytes("")), 0u);
}

TEST(RollbackChecksum, InstructionAndTablesAgree) {
  std::mt19937 random(5);
  std::vector<uint8_t> bytes(5000);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  for (size_t start = 0; start < 9; ++start) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{4096},
                          size_t{4991}}) {
      const auto piece = std::span(bytes).subspan(start, length);
      EXPECT_EQ(RollbackChecksum(7, piece), RollbackChecksumPortable(7, piece))
          << start << "," << length;
    }
  }
}

}  // namespace
}  // namespace zeltim::test
