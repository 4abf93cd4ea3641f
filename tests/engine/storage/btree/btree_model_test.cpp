// Random inserts and deletes checked against an ordered multiset: for every compression
// form, unique and non-unique, with keys of which three fill a page and with small ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "tests/engine/storage/btree/btree_test_tree.h"

namespace zeltim::test {
namespace {

struct ModelCase {
  const char* Name;
  uint16_t NameLength;
  bool Unique;
  uint8_t Compression;
  // Internal entries without lower-key counts, as the full-text index keeps them: the
  // checks by rank and sequence number do not apply.
  bool NoKeyStatistics = false;
};

constexpr int32_t TREE_RECORDS = 500;

class BTreeModelTest : public BTreeTest, public ::testing::WithParamInterface<ModelCase> {
 protected:
  // Texts of one value share a prefix with their neighbours and differ in length, so that
  // lead and trail compression both find something to do.
  TKey KeyFor(int32_t Value, int32_t Id) const {
    char head[16];
    std::snprintf(head, sizeof head, "k%05d", Value);
    std::string text = head;
    if (GetParam().NameLength > 100) {
      text += std::string(static_cast<size_t>((Value * 37) % 200 + 50), char('a' + Value % 5));
    } else if (Value % 3 != 0) {
      text += "x";
    }
    return KeyOfText(text, Id);
  }

  void CheckAgainst(const std::multiset<TKey>& Model, std::mt19937& Random) {
    const std::vector<TKey> ordered(Model.begin(), Model.end());
    const auto size = static_cast<int32_t>(ordered.size());
    if (size == 0) {
      ASSERT_EQ(Root(), 0);
      return;
    }
    ASSERT_TRUE(FTree->VerifyIndexSubtree(Root(), nullptr, size));

    // Each level is chained both ways; the leaves hold the keys in order.
    const int32_t depth = Depth();
    for (int32_t d = 1; d <= depth; ++d) {
      const std::vector<TPageImage> pages = Level(d);
      for (size_t i = 0; i < pages.size(); ++i) {
        ASSERT_EQ(pages[i].Left, i == 0 ? 0 : pages[i - 1].Number);
      }
    }
    ASSERT_EQ(LeafKeys(), ordered);
    for (const TKey& key : ordered) ASSERT_TRUE(FTree->SearchKey(key.data()));
    if (GetParam().NoKeyStatistics) return;

    // The counts give every key its rank.
    FTable->SetRecordCount(size);
    FTree->ClearRange();
    for (int32_t rank = 1; rank <= size; ++rank) {
      bool restart = false;
      ASSERT_TRUE(FTree->FindKeySequence(ordered[rank - 1].data(), restart));
      ASSERT_EQ(FPath.FSequenceNumber, rank);
    }
    for (int probe = 0; probe < 20; ++probe) {
      const int32_t target = std::uniform_int_distribution<int32_t>(1, size)(Random);
      FTree->GoToSequenceNumber(target);
      ASSERT_EQ(FPath.FSequenceNumber, target);
      ASSERT_EQ(TKey(FTree->GetCurrentKey(), FTree->GetCurrentKey() + FPath.FKeySize),
                ordered[target - 1]);
    }

    // Ranges between two values: the lowest and highest record IDs bound a value's keys.
    for (int probe = 0; probe < 10; ++probe) {
      std::uniform_int_distribution<int32_t> value(0, 330);
      int32_t low = value(Random);
      int32_t high = value(Random);
      if (low > high) std::swap(low, high);
      const TKey begin = KeyFor(low, INT32_MIN);
      const TKey end = KeyFor(high, INT32_MAX);
      const auto below =
          static_cast<int32_t>(std::distance(Model.begin(), Model.lower_bound(begin)));
      const auto upTo = static_cast<int32_t>(std::distance(Model.begin(), Model.upper_bound(end)));
      FTree->SetRangeBeginKey(begin.data());
      FTree->SetRangeEndKey(end.data());
      FTree->ActivateRange();
      FTree->CalcRangeSequenceNumbers();
      EXPECT_EQ(FPath.FBeginSequenceNumber, below < size ? below + 1 : 0);
      EXPECT_EQ(FPath.FEndSequenceNumber, upTo);
      FTree->ClearRange();
    }
  }
};

TEST_P(BTreeModelTest, RandomInsertsAndDeletesKeepTheTreeSound) {
  const ModelCase& c = GetParam();
  MakeTree(c.NameLength, c.Unique, c.Compression, TREE_RECORDS, c.NoKeyStatistics);
  std::mt19937 random(c.NameLength * 7 + c.Compression * 2 + (c.Unique ? 1 : 0));
  std::multiset<TKey> model;
  int32_t nextId = 1;
  int32_t maxDepth = 0;
  // Enough small keys for three levels, whose internal pages then merge and balance too.
  const bool large = c.NameLength > 100;
  const int32_t batches = large ? 8 : 12;
  const int opsPerBatch = large ? 150 : 1000;
  for (int32_t batch = 0; batch < batches; ++batch) {
    // Grow in the first half, shrink towards empty in the second.
    const int insertShare = batch < batches / 2 ? 75 : 30;
    for (int op = 0; op < opsPerBatch; ++op) {
      const bool insert =
          model.empty() || std::uniform_int_distribution<int>(0, 99)(random) < insertShare;
      if (insert) {
        const int32_t value =
            std::uniform_int_distribution<int32_t>(0, c.Unique ? 50000 : 300)(random);
        const int32_t id = nextId++;
        const TKey key = KeyFor(value, id);
        if (c.Unique && model.contains(key)) continue;
        Insert(key, id % TREE_RECORDS + 1);
        model.insert(key);
      } else {
        auto victim = model.begin();
        std::advance(victim, std::uniform_int_distribution<size_t>(0, model.size() - 1)(random));
        FTree->DeleteIndexKey(victim->data());
        model.erase(victim);
      }
    }
    ASSERT_NO_FATAL_FAILURE(CheckAgainst(model, random)) << "after batch " << batch;
    maxDepth = std::max(maxDepth, model.empty() ? 0 : Depth());
  }
  while (!model.empty()) {
    FTree->DeleteIndexKey(model.begin()->data());
    model.erase(model.begin());
  }
  CheckAgainst(model, random);
  EXPECT_GE(maxDepth, 3);
}

std::vector<ModelCase> ModelCases() {
  std::vector<ModelCase> cases;
  const char* names[2][2][4] = {
      {{"SmallNonUniqueNone", "SmallNonUniqueLead", "SmallNonUniqueTrail", "SmallNonUniqueBoth"},
       {"SmallUniqueNone", "SmallUniqueLead", "SmallUniqueTrail", "SmallUniqueBoth"}},
      {{"LargeNonUniqueNone", "LargeNonUniqueLead", "LargeNonUniqueTrail", "LargeNonUniqueBoth"},
       {"LargeUniqueNone", "LargeUniqueLead", "LargeUniqueTrail", "LargeUniqueBoth"}}};
  for (int large = 0; large < 2; ++large) {
    for (int unique = 0; unique < 2; ++unique) {
      for (uint8_t compression = 0; compression < 4; ++compression) {
        // Keys of about 300 bytes: three to a page.
        const uint16_t length = large ? (unique ? 298 : 294) : 22;
        cases.push_back({names[large][unique][compression], length, unique == 1, compression});
      }
    }
  }
  // The largest key a definition allows on these pages: 337 bytes of fields (a third of the
  // entry area) and the record ID make 341, so a leaf or an internal page holds only two.
  cases.push_back({"LimitNonUniqueNone", 335, false, KEY_COMPRESSION_NONE});
  cases.push_back({"LimitNonUniqueBoth", 335, false, KEY_COMPRESSION_BOTH});
  cases.push_back({"SmallNonUniqueBothWithoutStatistics", 22, false, KEY_COMPRESSION_BOTH, true});
  cases.push_back({"LargeUniqueNoneWithoutStatistics", 298, true, KEY_COMPRESSION_NONE, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Forms, BTreeModelTest, ::testing::ValuesIn(ModelCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace zeltim::test
