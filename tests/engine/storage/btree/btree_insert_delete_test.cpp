// Inserting and removing keys: splits, first keys up the left edge, emptied leaves freed and
// reused, merging and balancing internal pages, one-entry parents, and failed changes that
// leave the index as it was.
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_table.h"
#include "tests/engine/storage/btree/btree_test_tree.h"

namespace zeltim::test {
namespace {

// Unique keys of 150 bytes: six to a leaf.
constexpr uint16_t SIX_TO_A_LEAF = 148;
// Unique keys of 170 bytes: five to a leaf and five to an internal page.
constexpr uint16_t FIVE_TO_A_PAGE = 168;
// Unique keys of 300 bytes: three to any page.
constexpr uint16_t THREE_TO_A_PAGE = 298;

TEST_F(BTreeTest, FirstKeyMakesARootLeafAndSevenEntriesSplitFourAndThree) {
  MakeTree(SIX_TO_A_LEAF, true, KEY_COMPRESSION_NONE);
  Insert(KeyOf(40), 4);
  TPageImage root = ReadPage(Root());
  EXPECT_EQ(root.Type, PAGE_ROOT_LEAF);
  EXPECT_EQ(root.Keys.size(), 1u);

  for (int32_t value : {10, 70, 30, 60, 20, 50}) Insert(KeyOf(value), value / 10);
  root = ReadPage(Root());
  ASSERT_EQ(root.Type, PAGE_ROOT);
  EXPECT_EQ(root.Counts, (std::vector<int32_t>{4, 3}));
  const TPageImage left = ReadPage(root.Pointers[0]);
  const TPageImage right = ReadPage(root.Pointers[1]);
  EXPECT_EQ(left.Type, PAGE_LEAF);
  EXPECT_EQ(right.Type, PAGE_LEAF);
  EXPECT_EQ(left.Keys, (std::vector<TKey>{KeyOf(10), KeyOf(20), KeyOf(30), KeyOf(40)}));
  EXPECT_EQ(right.Keys, (std::vector<TKey>{KeyOf(50), KeyOf(60), KeyOf(70)}));
  EXPECT_EQ(root.Keys, (std::vector<TKey>{KeyOf(10), KeyOf(50)}));
  EXPECT_EQ(left.Right, right.Number);
  EXPECT_EQ(right.Left, left.Number);
  EXPECT_EQ(left.Left, 0);
  EXPECT_EQ(right.Right, 0);
}

TEST_F(BTreeTest, ASmallerKeyBecomesTheFirstKeyUpTheLeftEdge) {
  MakeTree(THREE_TO_A_PAGE, true, KEY_COMPRESSION_NONE);
  for (int32_t value = 10; value <= 400; value += 10) Insert(KeyOf(value), 1);
  const int32_t depth = Depth();
  ASSERT_GE(depth, 3);
  Insert(KeyOf(1), 2);
  for (int32_t d = 1; d <= depth; ++d) EXPECT_EQ(Level(d).front().Keys.front(), KeyOf(1)) << d;
  EXPECT_TRUE(FTree->VerifyIndexSubtree(Root(), nullptr, 41));
}

TEST_F(BTreeTest, AnEmptiedLeafIsUnlinkedFreedAndReusedFirst) {
  MakeTree(SIX_TO_A_LEAF, true, KEY_COMPRESSION_NONE);
  for (int32_t value = 1; value <= 12; ++value) Insert(KeyOf(value), value);
  std::vector<TPageImage> leaves = Level(2);
  ASSERT_EQ(leaves.size(), 3u);
  ASSERT_EQ(leaves[1].Keys.front(), KeyOf(5));
  const int32_t freed = leaves[1].Number;
  const int32_t pagesUsed = FTable->PhysicalPagesUsed();

  for (int32_t value = 5; value <= 8; ++value) FTree->DeleteIndexKey(KeyOf(value).data());
  leaves = Level(2);
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0].Right, leaves[1].Number);
  EXPECT_EQ(leaves[1].Left, leaves[0].Number);
  EXPECT_EQ(ReadPage(Root()).Keys.size(), 2u);
  // The only free page ends the list.
  EXPECT_EQ(FTree->GetNextFreePageNumber(), freed);
  EXPECT_EQ(ReadPage(freed).Right, 0);
  EXPECT_EQ(ReadPage(freed).Keys.size(), 0u);

  // The next split takes the freed page, and the list is empty again.
  for (int32_t value = 13; value <= 15; ++value) Insert(KeyOf(value), value);
  leaves = Level(2);
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_EQ(leaves[2].Number, freed);
  EXPECT_EQ(leaves[2].Left, leaves[1].Number);
  EXPECT_EQ(FTable->PhysicalPagesUsed(), pagesUsed);
  EXPECT_EQ(FTree->GetNextFreePageNumber(), pagesUsed + 1);
  EXPECT_TRUE(FTree->VerifyIndexSubtree(Root(), nullptr, 11));
}

TEST_F(BTreeTest, AnInternalPageBelowHalfMergesOrBalancesWithItsLeftSibling) {
  MakeTree(FIVE_TO_A_PAGE, true, KEY_COMPRESSION_NONE);
  int32_t count = 0;
  do {
    ++count;
    Insert(KeyOf(count * 10), 1);
    ASSERT_LT(count, 200);
  } while (Depth() < 3 || Level(2).size() < 4);
  const auto read = [this](int32_t Number) { return ReadPage(Number); };
  std::vector<TPageImage> level = Level(2);
  ASSERT_EQ(level[0].Keys.size(), 3u);
  ASSERT_EQ(level[1].Keys.size(), 3u);
  // Counts, then deletes, the keys under every child of Page but the first.
  auto emptyAllButFirstChild = [&](const TPageImage& Page) {
    for (size_t child = Page.Pointers.size(); child > 1; --child) {
      for (const TKey& key : read(Page.Pointers[child - 1]).Keys) {
        FTree->DeleteIndexKey(key.data());
        --count;
      }
    }
  };

  // 1 + 3 entries fit one page of 5: the page goes into its left sibling.
  emptyAllButFirstChild(level[1]);
  std::vector<TPageImage> after = Level(2);
  ASSERT_EQ(after.size(), level.size() - 1);
  EXPECT_EQ(after[0].Keys.size(), 4u);
  EXPECT_EQ(after[1].Number, level[2].Number);
  EXPECT_EQ(FTree->GetNextFreePageNumber(), level[1].Number);
  ASSERT_TRUE(FTree->VerifyIndexSubtree(Root(), nullptr, count));

  // Give the next page a fourth entry; then 1 + 4 entries are spread 3 and 2.
  level = after;
  const TPageImage lastLeaf = read(level[1].Pointers.back());
  ASSERT_EQ(lastLeaf.Keys.size(), 3u);
  const std::string text(lastLeaf.Keys.back().begin() + 1, lastLeaf.Keys.back().begin() + 7);
  for (const char* tail : {"a", "b", "c"}) {
    Insert(KeyOfText(text + tail), 1);
    ++count;
  }
  level = Level(2);
  ASSERT_EQ(level[1].Keys.size(), 4u);
  emptyAllButFirstChild(level[2]);
  after = Level(2);
  ASSERT_EQ(after.size(), level.size());
  EXPECT_EQ(after[1].Keys.size(), 3u);
  EXPECT_EQ(after[2].Keys.size(), 2u);
  EXPECT_EQ(after[2].Keys.front(), level[1].Keys.back());
  const TPageImage root = ReadPage(Root());
  EXPECT_EQ(root.Keys[2], after[2].Keys.front());
  EXPECT_TRUE(FTree->VerifyIndexSubtree(Root(), nullptr, count));
}

TEST_F(BTreeTest, AParentWithOneEntryKeepsItsChildToItselfAndEmptiesCleanly) {
  // Three keys to a page: after deletes a parent can hold a single entry, whose child has
  // no sibling under the same parent; it must neither borrow from a cousin nor leave the
  // tree inconsistent, down to an empty index.
  MakeTree(THREE_TO_A_PAGE, true, KEY_COMPRESSION_NONE);
  for (int32_t value = 1; value <= 60; ++value) Insert(KeyOf(value), 1);
  // Take keys out from the middle outwards, checking every step.
  int32_t left = 60;
  for (int32_t step = 0; step < 60; ++step) {
    const int32_t value = step % 2 == 0 ? 30 - step / 2 : 31 + step / 2;
    FTree->DeleteIndexKey(KeyOf(value).data());
    --left;
    if (left > 0) {
      ASSERT_TRUE(FTree->VerifyIndexSubtree(Root(), nullptr, left)) << value;
    }
  }
  EXPECT_EQ(Root(), 0);
}

TEST_F(BTreeTest, AFailedChangeLeavesTheIndexAsItWas) {
  MakeTree(THREE_TO_A_PAGE, true, KEY_COMPRESSION_NONE);
  for (int32_t value = 10; value <= 300; value += 10) Insert(KeyOf(value), 1);
  ASSERT_GE(Depth(), 3);
  // The pages as the file holds them; the header's stamp rises with every flush that writes.
  const auto pages = [this] {
    FTable->FlushBuffers(false, false, false, false, false);
    return FileImages()[1].substr(INDEX_PAGES_START);
  };
  const std::string before = pages();

  // A key that is not there can be neither replaced nor deleted.
  EXPECT_EQ(ErrorCodeOf([&] { FTree->ReplaceIndexKey(KeyOf(15).data(), KeyOf(16).data(), 1); }),
            ZELTIM_INDEXCORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { FTree->DeleteIndexKey(KeyOf(15).data()); }), ZELTIM_INDEXCORRUPT);
  EXPECT_TRUE(pages() == before);
  const int32_t root = Root();
  const int32_t freeHead = FTree->GetNextFreePageNumber();

  // A replace whose insert fails gives back the removal too.
  const TPageImage rightmost = Level(Depth() - 1).back();
  const int32_t bad = FTable->PhysicalPagesUsed() + 5;
  {
    TPageRef page(*FTree);
    ASSERT_TRUE(FTree->GetPage(rightmost.Number, page));
    page->SetRecordNumber(page->NumberOfKeys(), bad);
  }
  const std::string corrupted = pages();
  EXPECT_EQ(ErrorCodeOf([&] { FTree->ReplaceIndexKey(KeyOf(10).data(), KeyOf(999).data(), 1); }),
            ZELTIM_INDEXCORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { Insert(KeyOf(998), 1); }), ZELTIM_INDEXCORRUPT);
  EXPECT_TRUE(pages() == corrupted);
  EXPECT_EQ(Root(), root);
  EXPECT_EQ(FTree->GetNextFreePageNumber(), freeHead);

  {
    TPageRef page(*FTree);
    ASSERT_TRUE(FTree->GetPage(rightmost.Number, page));
    page->SetRecordNumber(page->NumberOfKeys(), rightmost.Pointers.back());
  }
  EXPECT_TRUE(pages() == before);
  EXPECT_TRUE(FTree->VerifyIndexSubtree(Root(), nullptr, 30));

  // A key the index holds already is refused by the insert that checks for it, at either
  // edge and inside, and by a replace that checks; the counts on the path stay as they were.
  for (int32_t value : {10, 150, 300}) {
    EXPECT_FALSE(FTree->InsertNewIndexKey(KeyOf(value).data(), 2)) << value;
  }
  EXPECT_FALSE(FTree->ReplaceIndexKey(KeyOf(20).data(), KeyOf(30).data(), 1, true));
  EXPECT_TRUE(pages() == before);
  EXPECT_TRUE(FTree->InsertNewIndexKey(KeyOf(305).data(), 2));
  EXPECT_TRUE(FTree->ReplaceIndexKey(KeyOf(20).data(), KeyOf(25).data(), 1, true));
  EXPECT_TRUE(FTree->VerifyIndexSubtree(Root(), nullptr, 31));
}

TEST_F(BTreeTest, ACompressedLeafSplitsUnevenlySoThatBothHalvesFit) {
  // Four keys that share most of their bytes, then four that share little: halved by count,
  // the upper four would not fit one page.
  MakeTree(258, true, KEY_COMPRESSION_LEAD);
  std::vector<TKey> keys;
  for (char c : {'1', '2', '3', '4'}) keys.push_back(KeyOfText("a" + std::string(253, 'y') + c));
  for (char c : {'1', '2', '3', '4'}) {
    keys.push_back(KeyOfText(std::string("b") + c + std::string(250, char('k' + c - '1'))));
  }
  TPageRef page(*FTree);
  TPageRef newPage(*FTree);
  FTree->AllocatePage(page);
  FTree->AllocatePage(newPage);
  page->SetPageType(PAGE_LEAF);
  int32_t keyCounter = 0;
  for (const TKey& key : keys) {
    page->InsertKey(key.data(), keyCounter);
    page->SetRecordNumber(keyCounter, keyCounter);
    page->UpdateCompression(keyCounter, true, false);
  }
  ASSERT_TRUE(page->PageDataOverflowed());
  FTree->SplitPage(*page, *newPage);
  const int32_t area = FTable->IndexPageBufferSize();
  EXPECT_EQ(page->NumberOfKeys(), 5);
  EXPECT_EQ(newPage->NumberOfKeys(), 3);
  EXPECT_LE(page->CompressedSize(), area);
  EXPECT_LE(newPage->CompressedSize(), area);
  EXPECT_EQ(page->CompressedSize(), page->CalcCompressedSize());
  EXPECT_EQ(newPage->CompressedSize(), newPage->CalcCompressedSize());
  EXPECT_EQ(newPage->GetLeadCount(1), 0);
  EXPECT_EQ(TKey(newPage->GetKey(1), newPage->GetKey(1) + FPath.FKeySize), keys[5]);
}

}  // namespace
}  // namespace zeltim::test
