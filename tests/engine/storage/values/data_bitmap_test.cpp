/*
 * Checks a resizable bitmap whose bits are numbered from 1 to its count. Searches take their start
 * from a variable, look strictly beyond it and store the bit found there; when they fail, the
 * variable keeps its value. Many tests aim at the spare bits between the count and the end of the
 * last 32-bit word, which must stay clear through inverting, filling and resizing. The last test
 * repeats random operations on a plain vector of booleans and compares the two after each round.
 */
#include "engine/storage/values/data_bitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace zeltim {
namespace {

// The count has to be set first, since setting a bit beyond it does nothing. Bits already set
// within the new count are kept.
TDataBitmap& WithBits(TDataBitmap& Bitmap, int32_t Count, std::initializer_list<int32_t> Set) {
  Bitmap.SetBitCount(Count);
  for (int32_t n : Set) Bitmap.SetBit(n);
  return Bitmap;
}

TEST(DataBitmap, EmptyBitmap) {
  TDataBitmap b;
  EXPECT_EQ(b.BitCount(), 0);
  EXPECT_EQ(b.BitmapSize(), 0);
  EXPECT_EQ(b.TotalBitsSet(), 0);
  int32_t v = 0;
  EXPECT_FALSE(b.NextBitSet(v));
  EXPECT_FALSE(b.NextBitClear(v));
  v = 1;
  EXPECT_FALSE(b.PriorBitSet(v));
  EXPECT_EQ(v, 1);
  // With no bits there is no storage to write to, so the whole-bitmap operations must do nothing.
  b.NotBits();
  b.SetBits();
  EXPECT_EQ(b.TotalBitsSet(), 0);
}

TEST(DataBitmap, NumbersOutsideTheRangeAreIgnored) {
  TDataBitmap b;
  WithBits(b, 40, {});
  EXPECT_FALSE(b.BitSet(0));
  b.SetBit(0);
  b.SetBit(-5);
  // Bits 41 and 64 lie inside the 64 allocated bits but beyond the count of 40, so the check has
  // to use the count and not the storage size.
  b.SetBit(41);
  b.SetBit(64);
  b.ClearBit(-5);
  EXPECT_EQ(b.TotalBitsSet(), 0);
  b.SetBit(40);
  EXPECT_TRUE(b.BitSet(40));
  EXPECT_FALSE(b.BitSet(41));
}

TEST(DataBitmap, EdgeBitsStayClear) {
  TDataBitmap b;
  b.SetBitCount(40);
  // 40 bits need two 32-bit words, which makes 8 bytes and 64 allocated bits. EdgeBits is the
  // number of bits used in the last word, 40 - 32 = 8, and it is 0 when the count fills that word,
  // as with 64 below.
  EXPECT_EQ(b.BitmapSize(), 8);
  EXPECT_EQ(b.EdgeBits(), 8);
  EXPECT_EQ(b.AllocatedBits(), 64);
  EXPECT_EQ(b.NumOfWords(), 2);
  b.NotBits();
  EXPECT_EQ(b.TotalBitsSet(), 40);
  b.ClearBits();
  b.SetBits();
  EXPECT_EQ(b.TotalBitsSet(), 40);
  int32_t v = 0;
  EXPECT_FALSE(b.NextBitClear(v));  // not 41
  // A backward search may start one past the count, which is how the last bit itself can be found.
  v = 41;
  EXPECT_TRUE(b.PriorBitSet(v));
  EXPECT_EQ(v, 40);

  TDataBitmap full;
  full.SetBitCount(64);
  EXPECT_EQ(full.EdgeBits(), 0);
  full.SetBits();
  EXPECT_EQ(full.TotalBitsSet(), 64);
  v = 0;
  EXPECT_FALSE(full.NextBitClear(v));
}

TEST(DataBitmap, Searches) {
  TDataBitmap b;
  WithBits(b, 100, {1, 5, 9, 12});
  int32_t v = 0;
  EXPECT_TRUE(b.NextBitSet(v));
  EXPECT_EQ(v, 1);
  v = 1;
  EXPECT_FALSE(b.PriorBitSet(v));
  EXPECT_EQ(v, 1);
  v = 3;
  // The second argument asks for the n-th match. After 3 the set bits are 5, 9 and 12, so the
  // second is 9 and a fourth does not exist. Backward from 101 the third is 5, and the clear bits
  // after 0 are 2, 3 and 4.
  EXPECT_TRUE(b.NextBitsSet(v, 2));
  EXPECT_EQ(v, 9);
  v = 3;
  EXPECT_FALSE(b.NextBitsSet(v, 4));
  EXPECT_EQ(v, 3);
  v = 101;
  EXPECT_TRUE(b.PriorBitsSet(v, 3));
  EXPECT_EQ(v, 5);
  v = 0;
  EXPECT_TRUE(b.NextBitsClear(v, 3));
  EXPECT_EQ(v, 4);

  // A whole word of ones answers inside it.
  TDataBitmap ones;
  // Two full words are followed by an empty one. The 64th set bit is the last of a word, and the
  // 32nd clear bit is the last of the bitmap, so a 33rd must fail.
  ones.SetBitCount(96);
  for (int32_t n = 1; n <= 64; ++n) ones.SetBit(n);
  v = 0;
  EXPECT_TRUE(ones.NextBitsSet(v, 20));
  EXPECT_EQ(v, 20);
  v = 0;
  EXPECT_TRUE(ones.NextBitsSet(v, 64));
  EXPECT_EQ(v, 64);
  v = 0;
  EXPECT_TRUE(ones.NextBitsClear(v, 32));
  EXPECT_EQ(v, 96);
  v = 0;
  EXPECT_FALSE(ones.NextBitsClear(v, 33));
}

TEST(DataBitmap, ShrinkingClearsTheBitsThatLeave) {
  TDataBitmap b;
  b.SetBitCount(100);
  b.SetBits();
  b.ClearBit(3);
  b.SetBitCount(10);
  EXPECT_EQ(b.BitmapSize(), 16);  // storage never shrinks
  EXPECT_EQ(b.TotalBitsSet(), 9);
  // Growing back would bring bits 11 to 100 into view again if shrinking had only lowered the
  // count.
  b.SetBitCount(100);
  EXPECT_EQ(b.TotalBitsSet(), 9);
  for (int32_t n = 1; n <= 10; ++n) EXPECT_EQ(b.BitSet(n), n != 3) << n;
  // A count of zero brings the size down to 0, unlike the smaller count above.
  b.SetBitCount(0);
  EXPECT_EQ(b.BitmapSize(), 0);
  b.SetBitCount(100);
  EXPECT_EQ(b.TotalBitsSet(), 0);
}

TEST(DataBitmap, AssignCopiesCountAndBits) {
  TDataBitmap source, target;
  WithBits(source, 300, {1, 33, 299, 300});
  WithBits(target, 1000, {500, 999});
  target.Assign(source);
  EXPECT_EQ(target.BitCount(), 300);
  EXPECT_EQ(target.TotalBitsSet(), 4);
  for (int32_t n : {1, 33, 299, 300}) EXPECT_TRUE(target.BitSet(n));
  // Growing back to the old count shows that the copy left nothing of bits 500 and 999 in the
  // storage beyond bit 300.
  target.SetBitCount(1000);
  EXPECT_FALSE(target.BitSet(500));
  EXPECT_FALSE(target.BitSet(999));

  TDataBitmap small;
  WithBits(small, 5, {2});
  small.Assign(source);
  EXPECT_EQ(small.TotalBitsSet(), 4);
}

// A count within 31 of the 32-bit maximum rounds up to 2^31 allocated bits, one more than
// a 32-bit field holds; the storage must still cover every bit (256 MB here).
TEST(DataBitmap, CountsAtTheTopOfTheRange) {
  TDataBitmap b;
  // INT32_MAX bits round up to 2^31, which is 2^26 words or 2^28 bytes, with 31 bits used in the
  // last word.
  b.SetBitCount(INT32_MAX);
  EXPECT_EQ(b.AllocatedBits(), int64_t(1) << 31);
  EXPECT_EQ(b.NumOfWords(), 1 << 26);
  EXPECT_EQ(b.BitmapSize(), 1 << 28);
  EXPECT_EQ(b.EdgeBits(), 31);
  b.SetBit(INT32_MAX - 2);
  b.SetBit(INT32_MAX);
  EXPECT_TRUE(b.BitSet(INT32_MAX));
  int32_t v = INT32_MAX - 40;
  EXPECT_TRUE(b.NextBitsSet(v, 2));
  EXPECT_EQ(v, INT32_MAX);
  // The start is the largest 32-bit number, so adding one to it in 32 bits would overflow.
  EXPECT_FALSE(b.NextBitSet(v));
  // The one remaining bit is set. The spare bit after it is clear but must not be reported.
  v = INT32_MAX - 1;
  EXPECT_FALSE(b.NextBitClear(v));
  v = INT32_MAX;
  EXPECT_TRUE(b.PriorBitSet(v));
  EXPECT_EQ(v, INT32_MAX - 2);
  b.SetBitCount(INT32_MAX - 1);
  b.SetBitCount(INT32_MAX);
  EXPECT_FALSE(b.BitSet(INT32_MAX));
  b.SetBitCount(0);
  EXPECT_EQ(b.BitmapSize(), 0);
}

// SetBits rewrites only the words past the leading run it knows to be set; whatever cleared a
// bit of that run since, or grew the count past it, must show in the next SetBits.
TEST(DataBitmap, SetBitsAgainAfterAnyChange) {
  struct TCase {
    const char* Name;
    void (*Change)(TDataBitmap& Bitmap, TDataBitmap& Sparse);
  };
  const TCase cases[] = {
      {"clear a bit", [](TDataBitmap& b, TDataBitmap&) { b.ClearBit(5); }},
      {"clear the first bit", [](TDataBitmap& b, TDataBitmap&) { b.ClearBit(1); }},
      {"shrink and grow",
       [](TDataBitmap& b, TDataBitmap&) {
         // The known run has to be cut to 40 here, or the second SetBits would skip bits 41 to
         // 100, which shrinking cleared.
         b.SetBitCount(40);
         b.SetBitCount(170);
       }},
      {"grow", [](TDataBitmap& b, TDataBitmap&) { b.SetBitCount(170); }},
      {"invert", [](TDataBitmap& b, TDataBitmap&) { b.NotBits(); }},
      {"clear all", [](TDataBitmap& b, TDataBitmap&) { b.ClearBits(); }},
      {"and a sparse set", [](TDataBitmap& b, TDataBitmap& s) { b.AndBits(s); }},
      {"xor a sparse set", [](TDataBitmap& b, TDataBitmap& s) { b.XorBits(s); }},
      {"or into a sparse set",
       [](TDataBitmap& b, TDataBitmap& s) {
         b.ClearBits();
         b.OrBits(s);
       }},
      {"take a sparse set", [](TDataBitmap& b, TDataBitmap& s) { b.Assign(s); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataBitmap bitmap, sparse;
    WithBits(sparse, 100, {3, 64, 99});
    bitmap.SetBitCount(100);
    // The first call establishes the run, the change disturbs it, and the second call has to
    // repair all of it, up to 170 bits where the count grew.
    bitmap.SetBits();
    c.Change(bitmap, sparse);
    bitmap.SetBits();
    EXPECT_EQ(bitmap.TotalBitsSet(), bitmap.BitCount());
    int32_t clear = 0;
    EXPECT_FALSE(bitmap.NextBitClear(clear)) << clear;
  }
}

// The bitmap against a plain model under random operations, including shrinking and
// growing back; every search is checked from every start.
class TModel {
 public:
  std::vector<bool> Bits;  // index 0 is bit 1

  // Finds the n-th matching bit after Value by counting NumBits down on matches alone. Working in
  // 64 bits keeps Value + 1 from overflowing, and a negative start is moved up to bit 1.
  bool NextBits(int32_t& Value, int32_t NumBits, bool Wanted) const {
    int64_t n = int64_t(Value) + 1 < 1 ? 1 : int64_t(Value) + 1;
    for (; n <= int64_t(Bits.size()); ++n) {
      if (Bits[size_t(n - 1)] == Wanted && --NumBits == 0) {
        Value = int32_t(n);
        return true;
      }
    }
    return false;
  }
  bool PriorBits(int32_t& Value, int32_t NumBits) const {
    for (int64_t n = int64_t(Value) - 1; n >= 1; --n) {
      // The start may lie beyond the last bit, so positions past the end are passed over without
      // being read.
      if (n <= int64_t(Bits.size()) && Bits[size_t(n - 1)] && --NumBits == 0) {
        Value = int32_t(n);
        return true;
      }
    }
    return false;
  }
};

void ExpectSame(const TDataBitmap& Bitmap, const TModel& Model, std::mt19937& Random) {
  const int32_t count = int32_t(Model.Bits.size());
  ASSERT_EQ(Bitmap.BitCount(), count);
  int32_t total = 0;
  for (int32_t n = 1; n <= count; ++n) {
    ASSERT_EQ(Bitmap.BitSet(n), bool(Model.Bits[size_t(n - 1)])) << n;
    total += Model.Bits[size_t(n - 1)];
  }
  ASSERT_EQ(Bitmap.TotalBitsSet(), total);
  // Starts run from before the first bit to one past the last. Both variables begin equal, so a
  // failed search that changed its variable is caught too.
  for (int32_t start = 0; start <= count + 1; ++start) {
    const int32_t numBits = 1 + int32_t(Random() % 40);
    int32_t got = start, want = start;
    ASSERT_EQ(Bitmap.NextBitsSet(got, numBits), Model.NextBits(want, numBits, true));
    ASSERT_EQ(got, want) << "next set from " << start << " by " << numBits;
    got = want = start;
    ASSERT_EQ(Bitmap.NextBitsClear(got, numBits), Model.NextBits(want, numBits, false));
    ASSERT_EQ(got, want) << "next clear from " << start << " by " << numBits;
    got = want = start;
    ASSERT_EQ(Bitmap.PriorBitsSet(got, numBits), Model.PriorBits(want, numBits));
    ASSERT_EQ(got, want) << "prior set from " << start << " by " << numBits;
  }
}

TEST(DataBitmap, AgreesWithAPlainModel) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(2024);
  TDataBitmap bitmap, other;
  TModel model, otherModel;
  auto resize = [&](TDataBitmap& b, TModel& m, int32_t count) {
    b.SetBitCount(count);
    m.Bits.resize(size_t(count), false);
  };
  auto fill = [&](TDataBitmap& b, TModel& m, int32_t density) {
    for (size_t i = 0; i < m.Bits.size(); ++i) {
      // Runs of equal bits give whole words of zeros and of ones.
      bool value = int32_t(random() % 100) < density;
      m.Bits[i] = value;
      if (value)
        b.SetBit(int32_t(i + 1));
      else
        b.ClearBit(int32_t(i + 1));
    }
  };
  for (int round = 0; round < 300; ++round) {
    switch (random() % 9) {
      case 0: {  // resize: shrink or grow, often across word edges
        int32_t count = int32_t(random() % 200);
        resize(bitmap, model, count);
        break;
      }
      case 1: {
        int32_t density = std::array<int32_t, 4>{0, 5, 95, 100}[random() % 4];
        fill(bitmap, model, density);
        break;
      }
      case 2:
        // An empty model has no bit to choose, and the remainder below would divide by zero.
        for (int i = 0; i < 20 && !model.Bits.empty(); ++i) {
          int32_t n = 1 + int32_t(random() % model.Bits.size());
          bool value = random() % 2 == 0;
          model.Bits[size_t(n - 1)] = value;
          if (value)
            bitmap.SetBit(n);
          else
            bitmap.ClearBit(n);
        }
        break;
      case 3:
        bitmap.NotBits();
        model.Bits.flip();
        break;
      case 4:
        if (random() % 2) {
          bitmap.SetBits();
          model.Bits.assign(model.Bits.size(), true);
        } else {
          bitmap.ClearBits();
          model.Bits.assign(model.Bits.size(), false);
        }
        break;
      case 5:
      case 6:
      case 7: {
        // Both operands get the same count, so combining bitmaps of different lengths is not
        // covered here.
        resize(other, otherModel, int32_t(model.Bits.size()));
        fill(other, otherModel, int32_t(random() % 101));
        int op = int(random() % 3);
        for (size_t i = 0; i < model.Bits.size(); ++i) {
          bool a = model.Bits[i], b = otherModel.Bits[i];
          model.Bits[i] = op == 0 ? (a && b) : op == 1 ? (a || b) : (a != b);
        }
        if (op == 0) bitmap.AndBits(other);
        if (op == 1) bitmap.OrBits(other);
        if (op == 2) bitmap.XorBits(other);
        break;
      }
      case 8:
        other.Assign(bitmap);
        otherModel = model;
        ExpectSame(other, otherModel, random);
        break;
    }
    ExpectSame(bitmap, model, random);
    // A failed ASSERT leaves ExpectSame but not this function, so the loop has to stop itself.
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zeltim
