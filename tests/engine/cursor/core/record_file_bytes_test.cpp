// The bytes a fixed run of record changes leaves in a table's files: the same however small or
// large the block caches are (so how the cache reads, evicts and writes never shows in the
// file), and the same as the engine has written for this run all along.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "tests/engine/cursor/core/record_changes_fixture.h"

namespace zeltim::test {
namespace {

// FNV-1a, 64 bits: a fingerprint stable across compilers and platforms.
uint64_t FileFingerprint(const std::string& Bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : Bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

struct TCacheLimits {
  const char* Name;
  int32_t DataSize;
  int32_t IndexSize;
  int32_t BlobSize;
  int32_t Count;
};

// One buffer of each kind (every block is evicted at once), the documented defaults, and
// caches that hold every block of the run.
const TCacheLimits CACHE_LIMITS[] = {
    {"OneBuffer", 1, 1, 1, 1},
    {"Default", 0, 0, 0, 0},
    {"EightMB", 8 << 20, 8 << 20, 8 << 20, 1 << 17},
};

class RecordFileBytesTest : public RecordChangesTest,
                            public ::testing::WithParamInterface<TCacheLimits> {
 protected:
  void SetUp() override {
    RecordChangesTest::SetUp();
    TDataEngine& engine = *GetDataEngine();
    FSaved = {"", engine.MaxDataBufferSize(), engine.MaxIndexBufferSize(),
              engine.MaxBlobBufferSize(), engine.MaxDataBufferCount()};
    FSavedCounts = {engine.MaxIndexBufferCount(), engine.MaxBlobBufferCount()};
    const TCacheLimits& limits = GetParam();
    if (limits.Count > 0) Apply(limits, limits.Count, limits.Count);
  }

  void TearDown() override {
    FCursors.clear();
    Apply(FSaved, FSavedCounts[0], FSavedCounts[1]);
    RecordChangesTest::TearDown();
  }

  static void Apply(const TCacheLimits& Limits, int32_t IndexCount, int32_t BlobCount) {
    TDataEngine& engine = *GetDataEngine();
    engine.SetMaxDataBufferSize(Limits.DataSize);
    engine.SetMaxIndexBufferSize(Limits.IndexSize);
    engine.SetMaxBlobBufferSize(Limits.BlobSize);
    engine.SetMaxDataBufferCount(Limits.Count);
    engine.SetMaxIndexBufferCount(IndexCount);
    engine.SetMaxBlobBufferCount(BlobCount);
  }

  // Appends, modifies and deletes stock records in a fixed pseudo-random order, one by one and
  // in transactions (one of them rolled back), then closes the table.
  void RunWorkload() {
    CreateStock(Directory());
    TDataCursor& cursor = OpenCursor();
    uint32_t seed = 20261213;
    const auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int32_t>(seed >> 8);
    };
    int32_t made = 0;
    // Codes and tags stay unique: both are permutations of the row counter.
    const auto row = [&](const char* Prefix) {
      ++made;
      TStockRow stock;
      stock.Id = made;
      stock.Code = Prefix + std::to_string(int64_t{made} * 7919 % 10007);
      stock.Grp = next() % 17;
      stock.Tag = static_cast<int32_t>(int64_t{made} * 104729 % 1000003);
      stock.Note =
          std::string(static_cast<size_t>(next() % 700), static_cast<char>('a' + made % 26));
      return stock;
    };
    std::vector<int32_t> live;
    const auto appendRows = [&](int32_t Count) {
      for (int32_t i = 0; i < Count; ++i) live.push_back(Append(cursor, row("A")));
    };
    const auto pick = [&] {
      const size_t at = static_cast<size_t>(next()) % live.size();
      const int32_t number = live[at];
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
      return number;
    };

    appendRows(250);
    Directory()->StartTransaction(false, nullptr);
    appendRows(250);
    Directory()->CommitTransaction(false, true, false);
    std::vector<int32_t> modified;
    for (int32_t i = 0; i < 80; ++i) {
      const int32_t number = pick();
      Modify(cursor, number, row("M"));
      modified.push_back(number);
    }
    live.insert(live.end(), modified.begin(), modified.end());
    for (int32_t i = 0; i < 80; ++i) Delete(cursor, pick());
    const std::vector<int32_t> before = live;
    Directory()->StartTransaction(false, nullptr);
    appendRows(40);
    Directory()->RollbackTransaction(false);
    live = before;
    appendRows(60);
    FCursors.clear();
  }

  TCacheLimits FSaved{};
  std::array<int32_t, 2> FSavedCounts{};
};

// The data header's time of the last update: the clock's, so left out of the comparison.
constexpr size_t LAST_UPDATED_AT = 63;
constexpr size_t LAST_UPDATED_SIZE = 8;

TEST_P(RecordFileBytesTest, FixedRunWritesTheSameBytes) {
  RunWorkload();
  std::vector<std::string> images = FileImages();
  ASSERT_EQ(images.size(), 3u);
  ASSERT_GE(images[0].size(), LAST_UPDATED_AT + LAST_UPDATED_SIZE);
  images[0].replace(LAST_UPDATED_AT, LAST_UPDATED_SIZE, LAST_UPDATED_SIZE, '\0');
  // Data, index and BLOB file.
  const uint64_t expected[] = {12948921180582172323ull, 18334584215817358049ull,
                               9957764265278135132ull};
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_FALSE(images[i].empty()) << i;
    EXPECT_EQ(FileFingerprint(images[i]), expected[i]) << i << " of " << images[i].size();
  }
}

INSTANTIATE_TEST_SUITE_P(Caches, RecordFileBytesTest, ::testing::ValuesIn(CACHE_LIMITS),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace zeltim::test
