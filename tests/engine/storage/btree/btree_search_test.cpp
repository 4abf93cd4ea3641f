// Searches and positions on the B-tree: finding keys with and without their record IDs,
// steps at the ends and through filters, sequence numbers at and past the edges, range
// bounds, marking a range in a bitmap, physical positions, and damaged trees that must end
// in an error rather than a loop.
#include <gtest/gtest.h>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/data_bitmap.h"
#include "tests/engine/storage/btree/btree_test_tree.h"

namespace zeltim::test {
namespace {

// Checks how the tree finds and steps between keys, converts between keys and sequence numbers,
// and reacts to broken page links. Each test first builds a small tree whose key values are ten
// times their record numbers, so an expected key, record and rank can be read off one another. The
// tests then either place a page reference and an entry counter themselves and pass both to the
// step calls, or let the tree move the position held in FPath. Filters and ranges also live in
// FPath and stay in force between calls, so the order of calls within a test matters.
class BTreeSearchTest : public BTreeTest {
 protected:
  // Values 10, 20 ... Count * 10 in record Value / 10, keys of 300 bytes (three to a page),
  // with every key visible.
  void MakeFilledTree(int32_t Count, bool Unique = true) {
    // Both lengths give 300-byte keys: 298 + 2 for a unique index, 294 + 2 + 4 when the record ID
    // is part of the key.
    MakeTree(Unique ? 298 : 294, Unique, KEY_COMPRESSION_NONE, Count);
    // Keys go in ascending order with i as record number and record ID, so key 70 belongs to
    // record 7 and is also the seventh in sequence. KeyOf drops the ID when the index is unique.
    for (int32_t i = 1; i <= Count; ++i) Insert(KeyOf(i * 10, i), i);
    FTable->SetRecordCount(Count);
    FTree->ClearRange();
  }

  TKey CurrentKey() const {
    // Copies the full key size, so comparisons also cover the zero fill and, in a non-unique
    // index, the record ID.
    return TKey(FTree->GetCurrentKey(), FTree->GetCurrentKey() + FPath.FKeySize);
  }
};

TEST_F(BTreeSearchTest, FindKeyPositionIgnoresTheRecordIdOfANonUniqueIndexOnly) {
  MakeFilledTree(20, false);
  // ID 12345 was never inserted. The position is still found by the text alone and lands on the
  // stored key with ID 7, while SearchKey below compares the ID as well.
  EXPECT_TRUE(FTree->FindKeyPosition(KeyOf(70, 12345).data()));
  EXPECT_EQ(CurrentKey(), KeyOf(70, 7));
  EXPECT_FALSE(FTree->SearchKey(KeyOf(70, 12345).data()));
  EXPECT_TRUE(FTree->SearchKey(KeyOf(70, 7).data()));
  EXPECT_FALSE(FTree->FindKeyPosition(KeyOf(75, 7).data()));
}

TEST_F(BTreeSearchTest, FindKeyPositionOnAUniqueIndexTakesTheExactKeyOnly) {
  MakeFilledTree(20, true);
  EXPECT_TRUE(FTree->FindKeyPosition(KeyOf(70).data()));
  EXPECT_EQ(CurrentKey(), KeyOf(70));
  // "k0007" is a prefix of the stored "k00070" and "k000700" extends it, so neither a partial nor
  // a longer text may count as a match.
  EXPECT_FALSE(FTree->FindKeyPosition(KeyOfText("k0007").data()));
  EXPECT_FALSE(FTree->FindKeyPosition(KeyOfText("k000700").data()));
}

TEST_F(BTreeSearchTest, StepsStopAtTheEndsWithoutMoving) {
  MakeFilledTree(10);
  TPageRef page(*FTree);
  ASSERT_TRUE(FTree->GetPage(Level(Depth()).back().Number, page));
  int32_t keyCounter = page->NumberOfKeys();
  int32_t sequence = 10;
  // Both flags start out true, so the false values expected below prove that the step writes them
  // even when it cannot move.
  bool moved = true;
  bool restart = true;
  EXPECT_FALSE(FTree->StepNextKey(page, sequence, moved, restart, keyCounter));
  EXPECT_FALSE(moved);
  EXPECT_FALSE(restart);
  EXPECT_EQ(keyCounter, page->NumberOfKeys());
  EXPECT_EQ(sequence, 10);

  // Backwards across every leaf to the first key, counting down.
  int32_t steps = 0;
  while (FTree->StepPriorKey(page, sequence, moved, restart, keyCounter)) ++steps;
  // Ten keys need nine successful steps; the tenth call finds nothing before the first key and
  // leaves the position there.
  EXPECT_EQ(steps, 9);
  EXPECT_EQ(sequence, 1);
  EXPECT_EQ(TKey(page->GetKey(keyCounter), page->GetKey(keyCounter) + FPath.FKeySize), KeyOf(10));
}

TEST_F(BTreeSearchTest, FilterStepsSkipRecordsThatDoNotPass) {
  MakeFilledTree(12);
  FPath.FFilterBitmap.SetBitCount(12);
  for (int32_t record : {2, 9, 11}) FPath.FFilterBitmap.SetBit(record);
  FPath.FFiltersInEffect = true;
  FPath.FFilterRecordCount = 3;
  TPageRef page(*FTree);
  ASSERT_TRUE(FTree->GetPage(Level(Depth()).front().Number, page));
  int32_t keyCounter = 1;
  int32_t sequence = 1;
  bool moved = false;
  bool restart = false;
  ASSERT_TRUE(FTree->StepNextKeyInFilter(page, sequence, moved, restart, keyCounter));
  EXPECT_EQ(sequence, 2);
  ASSERT_TRUE(FTree->StepNextKeyInFilter(page, sequence, moved, restart, keyCounter));
  EXPECT_EQ(sequence, 9);
  // The range ends before record 11.
  FTree->SetRangeEndKey(KeyOf(100).data());
  // The next record to pass the filter is 11, whose key 110 lies above the bound 100. The step
  // fails but has already left record 9, hence moved is true.
  EXPECT_FALSE(FTree->StepNextKeyInRangeAndFilter(page, sequence, moved, restart, keyCounter));
  EXPECT_TRUE(moved);
  // Stepping back returns to 9, not 2, which confirms that the failed step had gone beyond record
  // 9.
  ASSERT_TRUE(FTree->StepPriorKeyInFilter(page, sequence, moved, restart, keyCounter));
  EXPECT_EQ(sequence, 9);
}

TEST_F(BTreeSearchTest, SequenceNumbersBeforeAndPastTheKeys) {
  MakeFilledTree(25);
  FTree->GoToSequenceNumber(0);
  EXPECT_TRUE(FPath.FBOF);
  EXPECT_FALSE(FPath.FEOF);
  FTree->GoToSequenceNumber(26);
  EXPECT_TRUE(FPath.FEOF);
  EXPECT_FALSE(FPath.FBOF);
  EXPECT_EQ(FPath.FSequenceNumber, 25);
  EXPECT_EQ(CurrentKey(), KeyOf(250));

  // Inside a range the positions count from its first key.
  FTree->SetRangeBeginKey(KeyOf(55).data());
  FTree->SetRangeEndKey(KeyOf(120).data());
  FTree->ActivateRange();
  FTree->CalcRangeSequenceNumbers();
  // The first key at or above 55 is 60, the sixth; the last at or below 120 is the twelfth. The
  // range therefore holds seven keys.
  EXPECT_EQ(FPath.FBeginSequenceNumber, 6);
  EXPECT_EQ(FPath.FEndSequenceNumber, 12);
  // Position 3 of the range is overall sequence 6 + 3 - 1 = 8, which is key 80.
  FTree->GoToSequenceNumber(3);
  EXPECT_EQ(CurrentKey(), KeyOf(80));
  // Position 9 exceeds the seven keys, so the tree stops on the last key of the range rather than
  // the last of the index.
  FTree->GoToSequenceNumber(9);
  EXPECT_TRUE(FPath.FEOF);
  EXPECT_EQ(CurrentKey(), KeyOf(120));
}

TEST_F(BTreeSearchTest, SequencePositionsThroughAFilterLandOnRecordsThatPass) {
  MakeFilledTree(15);
  FPath.FFilterBitmap.SetBitCount(15);
  for (int32_t record : {3, 7, 12}) FPath.FFilterBitmap.SetBit(record);
  FPath.FFiltersInEffect = true;
  FPath.FFilterRecordCount = 3;
  FTree->CalcRangeSequenceNumbers();
  FTree->MoveToFirstRecord();
  EXPECT_EQ(CurrentKey(), KeyOf(30));
  FTree->MoveToLastRecord();
  EXPECT_EQ(CurrentKey(), KeyOf(120));
  // Sequence 5 holds record 5, which the filter drops: the next record that passes is taken.
  FTree->GoToSequenceNumber(5);
  EXPECT_EQ(CurrentKey(), KeyOf(70));
  EXPECT_FALSE(FPath.FEOF);
  // No record from 13 on passes, so the position falls back to the last one that does, record 12,
  // and reports the end.
  FTree->GoToSequenceNumber(13);
  EXPECT_TRUE(FPath.FEOF);
  EXPECT_EQ(CurrentKey(), KeyOf(120));
}

// Expected bounds as overall sequence numbers. With Begin not above End, BeginSequence is the
// first key at or above Begin, or 0 if there is none, and EndSequence is the number of keys at or
// below End. For 101 to 109 that gives 11 and 10: a begin one past the end means an empty range.
struct RangeCase {
  const char* Name;
  int32_t Begin;
  int32_t End;
  int32_t BeginSequence;
  int32_t EndSequence;
};

TEST_F(BTreeSearchTest, RangeBounds) {
  MakeFilledTree(30);
  const RangeCase cases[] = {
      {"begin above end", 200, 100, 0, 0},    {"begin above every key", 400, 500, 0, 30},
      {"end below every key", 1, 5, 1, 0},    {"keys on both bounds", 100, 200, 10, 20},
      {"between two keys", 101, 109, 11, 10}, {"every key", 0, 999, 1, 30},
  };
  for (const RangeCase& c : cases) {
    FTree->SetRangeBeginKey(KeyOf(c.Begin).data());
    FTree->SetRangeEndKey(KeyOf(c.End).data());
    FTree->ActivateRange();
    FTree->CalcRangeSequenceNumbers();
    EXPECT_EQ(FPath.FBeginSequenceNumber, c.BeginSequence) << c.Name;
    EXPECT_EQ(FPath.FEndSequenceNumber, c.EndSequence) << c.Name;
  }
}

TEST_F(BTreeSearchTest, MarkingARangeThatEndsInsideALeafFetchesNoFurtherPage) {
  MakeFilledTree(12);
  TPageRef page(*FTree);
  const std::vector<TPageImage> leaves = Level(Depth());
  ASSERT_GE(leaves.size(), 2u);
  ASSERT_TRUE(FTree->GetPage(leaves[0].Number, page));
  TDataBitmap bitmap;
  bitmap.SetBitCount(12);
  // Hits plus misses counts page requests of either kind. The sum is taken after the leaf is
  // loaded, because Level and GetPage request pages too.
  const int32_t fetches = FTable->IndexCacheHits() + FTable->IndexCacheMisses();
  int32_t keyCounter = 1;
  bool restart = false;
  FTree->MarkKeyRangeInBitmap(page, bitmap, restart, keyCounter, KeyOf(15).data());
  EXPECT_EQ(FTable->IndexCacheHits() + FTable->IndexCacheMisses(), fetches);
  EXPECT_EQ(bitmap.TotalBitsSet(), 1);
  // Marking stops at entry 2, key 20, the first one above the bound 15.
  EXPECT_EQ(keyCounter, 2);

  // Across leaves, up to a key in a later one.
  bitmap.ClearBits();
  keyCounter = 1;
  // The page reference is still on the first leaf, so only the counter is reset. Keys 10 to 70 lie
  // below 75, which sets bits 1 to 7.
  FTree->MarkKeyRangeInBitmap(page, bitmap, restart, keyCounter, KeyOf(75).data());
  EXPECT_EQ(bitmap.TotalBitsSet(), 7);
  EXPECT_TRUE(bitmap.BitSet(7));
  EXPECT_FALSE(bitmap.BitSet(8));
}

TEST_F(BTreeSearchTest, SequentialRecordNumbersAndThePhysicalPosition) {
  MakeFilledTree(3);
  TPageRef page(*FTree);
  ASSERT_TRUE(FTree->GetPage(Root(), page));
  // Three keys fit in the root leaf and point to records 1, 2, 3. The run is cut to the limit when
  // that is smaller, and can also be counted backwards from entry 3.
  EXPECT_EQ(FTree->CountSequentialRecordNumbers(*page, 10, 1, true), 3);
  EXPECT_EQ(FTree->CountSequentialRecordNumbers(*page, 2, 1, true), 2);
  EXPECT_EQ(FTree->CountSequentialRecordNumbers(*page, 10, 3, false), 3);
  page.reset();

  FPath.FIndexPos = PHYSICAL_INDEX_POS;
  FPath.FFilterBitmap.SetBitCount(3);
  FPath.FFilterBitmap.SetBit(2);
  FPath.FFilterBitmap.SetBit(3);
  FPath.FFiltersInEffect = true;
  FPath.FFilterRecordCount = 2;
  // Out-of-range record numbers end up on the nearest record that passes the filter: -5 gives 2
  // and 1000 gives 3.
  FTree->GoToPhysicalRecord(-5);
  EXPECT_EQ(FPath.FCurRecordNumber, 2);
  FTree->GoToPhysicalRecord(1000);
  EXPECT_EQ(FPath.FCurRecordNumber, 3);
  // In physical order a sequence number counts only the records that pass, so the second is record
  // 3 and a third does not exist.
  FTree->GoToSequenceNumber(2);
  EXPECT_EQ(FPath.FCurRecordNumber, 3);
  FTree->GoToSequenceNumber(3);
  EXPECT_TRUE(FPath.FEOF);
}

TEST_F(BTreeSearchTest, DamagedTreesEndInAnErrorRatherThanALoop) {
  MakeFilledTree(40);
  const int32_t depth = Depth();
  // Three levels ensure that the internal page damaged later lies below the root.
  ASSERT_GE(depth, 3);

  // The leaf chain turned into a ring.
  const std::vector<TPageImage> leaves = Level(depth);
  {
    TPageRef last(*FTree);
    ASSERT_TRUE(FTree->GetPage(leaves.back().Number, last));
    last->SetRightNumber(leaves.front().Number);
  }
  TDataBitmap bitmap;
  bitmap.SetBitCount(40);
  // "z" sorts above every "k" key, so the end key never stops the walk around the ring.
  EXPECT_EQ(ErrorCodeOf([&] {
              TPageRef page(*FTree);
              FTree->GetPage(leaves.front().Number, page);
              int32_t keyCounter = 1;
              bool restart = false;
              FTree->MarkKeyRangeInBitmap(page, bitmap, restart, keyCounter, KeyOfText("z").data());
            }),
            ZELTIM_INDEXCORRUPT);
  // No bit is set in the filter bitmap, so no record passes and the step would keep circling in
  // search of one.
  FPath.FFiltersInEffect = true;
  EXPECT_EQ(ErrorCodeOf([&] {
              TPageRef page(*FTree);
              FTree->GetPage(leaves.front().Number, page);
              int32_t keyCounter = 1;
              int32_t sequence = 1;
              bool moved = false;
              bool restart = false;
              FTree->StepNextKeyInFilter(page, sequence, moved, restart, keyCounter);
            }),
            ZELTIM_INDEXCORRUPT);

  // An internal page whose entries lead back to itself.
  const TPageImage internal = Level(depth - 1).front();
  {
    TPageRef page(*FTree);
    ASSERT_TRUE(FTree->GetPage(internal.Number, page));
    // Every entry is redirected, so whichever one a descent picks leads back to this page. It is
    // the leftmost page of its level, on the path of the low keys 10 and 5 used below. Depth
    // follows first pointers without a limit, so it must not be called after this.
    for (int32_t k = 1; k <= page->NumberOfKeys(); ++k) page->SetRecordNumber(k, internal.Number);
  }
  EXPECT_EQ(ErrorCodeOf([&] { FTree->SearchKey(KeyOf(10).data()); }), ZELTIM_INDEXCORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { Insert(KeyOf(5), 1); }), ZELTIM_INDEXCORRUPT);
  // The verifying calls report the same damage by returning false instead of raising the error.
  EXPECT_FALSE(FTree->VerifyIndexSubtree(Root(), nullptr, 40));
  EXPECT_FALSE(FTree->VerifyKeyEntry(KeyOf(10).data(), 1));
}

TEST_F(BTreeSearchTest, VerifyKeyEntryChecksThePathAndTheRecord) {
  MakeFilledTree(20);
  EXPECT_TRUE(FTree->VerifyKeyEntry(KeyOf(130).data(), 13));
  EXPECT_FALSE(FTree->VerifyKeyEntry(KeyOf(130).data(), 14));
  EXPECT_FALSE(FTree->VerifyKeyEntry(KeyOf(135).data(), 13));
  // An internal key that no longer matches its child's first key, though still in order:
  // its last digit lowered below '0'.
  const TPageImage internal = Level(Depth() - 1).back();
  TKey lowered = internal.Keys.back();
  // Byte 0 is the leading 1, byte 1 the "k" and bytes 2 to 6 the digits, so index 6 is the last
  // digit.
  --lowered[6];
  {
    TPageRef page(*FTree);
    ASSERT_TRUE(FTree->GetPage(internal.Number, page));
    page->UpdateKey(lowered.data(), page->NumberOfKeys());
  }
  // Key 200 is the highest and is reached through the last internal entry, the one just altered.
  EXPECT_FALSE(FTree->VerifyKeyEntry(KeyOf(200).data(), 20));
  EXPECT_FALSE(FTree->VerifyIndexSubtree(Root(), nullptr, 20));
}

}  // namespace
}  // namespace zeltim::test
