// Index pages: entry access, capacity, the packed forms of the four key compressions read
// back byte for byte, the running CompressedSize against a recount, and corrupt pages.
#include "engine/storage/index/index_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/values/field_types.h"
#include "tests/engine/storage/index/index_test_table.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;
using TBytes = std::vector<uint8_t>;

// Drives index pages through a real index file object whose slot 1 is redefined for each key
// layout under test. A test defines the slot, initialises a page for it and sets the page type,
// then edits entries and writes the page to a block, which a second page reads back. Edits must
// keep the compression counts in step with the keys, since the running packed size decides when a
// leaf is full. Other tests hand the reader damaged blocks, track when a page image is copied
// again, and pass a page through the file's cache and cipher.
constexpr int32_t kPageSize = 1024;
// What is left for entries after the 13-byte page header: 1011 bytes. The capacity figures below
// are divisions of this number.
constexpr int32_t kArea = kPageSize - 13;

// Entries are numbered from 1, and 0 as the position to insert after means in front of the first.
// Define comes before Reset or ReadBack, as these initialise the page for slot 1.
class IndexPageTest : public ::testing::Test {
 protected:
  void SetUp() override { GetDataEngine()->Initialize("zeltim.lck"); }

  // Slot 1 with the given key parameters; a page initialised for it.
  void Define(uint16_t KeySize, bool Unique, uint8_t Compression, bool NoStatistics = false) {
    TIndexDefinition definition;
    definition.IndexName = "Keys";
    definition.KeySize = KeySize;
    definition.KeyUnique = Unique;
    definition.KeyCompressionType = Compression;
    definition.NoKeyStatistics = NoStatistics;
    File.SetIndexDefinition(1, &definition);
  }

  // The type is set before any entry goes in, because it decides whether entries carry lower key
  // counts and whether they are compressed.
  void Reset(TPage& Page, uint8_t Type) {
    Page.Initialize(1);
    Page.SetPageType(Type);
  }

  // Inserts Key after entry After with its pointer and count, keeping the compression.
  static int32_t Insert(TPage& Page, const TBytes& Key, int32_t After, int32_t Pointer) {
    // InsertKey moves the counter to the new entry, so inserting after 2 gives 3, and the calls
    // that follow address that entry. The compression is updated last, once the key is in place
    // between its neighbours.
    int32_t counter = After;
    Page.InsertKey(Key.data(), counter);
    Page.SetRecordNumber(counter, Pointer);
    // Ten times the pointer gives each entry a recognisable count, such as 300 for pointer 30.
    // Page types that keep no counts ignore it.
    Page.SetLowerKeyCount(counter, Pointer * 10);
    Page.UpdateCompression(counter, true, false);
    return counter;
  }

  // The reverse order of Insert: the compression is updated while the entry is still there to be
  // measured, and the key is deleted afterwards. DeleteKey may lower the counter, but that changes
  // just this local copy.
  static void Remove(TPage& Page, int32_t Counter) {
    Page.UpdateCompression(Counter, false, false);
    Page.DeleteKey(Counter);
  }

  static TBytes KeyOf(const TPage& Page, int32_t Counter) {
    const uint8_t* key = Page.GetKey(Counter);
    return TBytes(key, key + Page.KeySize());
  }

  // The page's image as the cache writes it: a zeroed block, header and packed entries.
  static TBytes ImageOf(TPage& Page) {
    TBytes image(kPageSize, 0);
    Page.Write(image.data());
    return image;
  }

  // A fresh page for slot 1 read from Image.
  void ReadBack(const TBytes& Image, TPage& Page) {
    Page.Initialize(1);
    // Read gets a writable copy, so the caller's image stays as it was and can be compared or read
    // again.
    TBytes copy = Image;
    Page.Read(copy.data());
  }

  // Declared before File, which is built from its address, so the table is constructed first and
  // destroyed last.
  test::TIndexTestTable Table;
  TIndexFile File{&Table, &Table};
};

TEST_F(IndexPageTest, EntriesMoveOnInsertAndDeleteAndCountsFollowThePageType) {
  Define(6, true, 0);
  TPage page(&File);
  Reset(page, PAGE_INTERNAL);
  EXPECT_EQ(page.GetRecordNumber(1), 0);  // no keys yet
  EXPECT_EQ(page.GetLowerKeyCount(1), 0);
  Insert(page, {2, 2, 2, 2, 2, 2}, 0, 20);
  Insert(page, {1, 1, 1, 1, 1, 1}, 0, 10);  // in front
  EXPECT_EQ(Insert(page, {3, 3, 3, 3, 3, 3}, 2, 30), 3);
  EXPECT_EQ(page.NumberOfKeys(), 3);
  // In memory an entry takes its key plus ten bytes, 48 for these three. This differs from the
  // file form, where an internal entry is its key plus eight.
  EXPECT_EQ(page.Size(), 3 * (6 + 10));
  EXPECT_EQ(KeyOf(page, 1), TBytes(6, 1));
  EXPECT_EQ(page.GetRecordNumber(2), 20);
  EXPECT_EQ(page.GetLowerKeyCount(3), 300);
  EXPECT_EQ(page.TotalLowerKeyCount(), 600);
  // Counts the keys in front of entry 3: 100 + 200. That this equals the entry's own count is a
  // coincidence of the numbers; the leaf check below tells the two apart.
  EXPECT_EQ(page.GetPageKeyCount(3), 300);
  page.IncLowerKeyCount(1);
  EXPECT_EQ(page.GetLowerKeyCount(1), 101);
  EXPECT_EQ(page.CompressedSize(), 0);  // kept on compressed leaves only

  // DeleteKey takes the counter by reference and keeps it on an existing entry: deleting the last
  // of three lowers it to 2, while deleting the first leaves it at 1, now the entry that followed.
  int32_t counter = 3;
  page.DeleteKey(counter);
  EXPECT_EQ(counter, 2);  // lowered to the new count
  counter = 1;
  page.DeleteKey(counter);
  EXPECT_EQ(KeyOf(page, 1), TBytes(6, 2));
  EXPECT_EQ(counter, 1);

  // A leaf counts each entry as one key and keeps no counts.
  page.SetPageType(PAGE_LEAF);
  page.SetLowerKeyCount(1, 77);
  EXPECT_EQ(page.GetLowerKeyCount(1), 1);
  // On a leaf the keys in front of position 4 are 4 - 1 = 3, worked out from the position alone,
  // as just one entry is left on the page.
  EXPECT_EQ(page.GetPageKeyCount(4), 3);

  // Without key statistics the counts are not kept either.
  Define(6, true, 0, true);
  Reset(page, PAGE_ROOT);
  Insert(page, {1, 1, 1, 1, 1, 1}, 0, 10);
  EXPECT_EQ(page.GetLowerKeyCount(1), 0);
}

// Counts read from a file can hold extreme values, so sums and steps stop at the limits of int32_t
// instead of wrapping: the total of the two large counts stays at INT32_MAX, one more than
// INT32_MAX is still INT32_MAX, and one less than INT32_MIN is still INT32_MIN.
TEST_F(IndexPageTest, LowerKeyCountsFromAFileAddUpWithoutOverflow) {
  Define(4, true, 0);
  TPage page(&File);
  Reset(page, PAGE_ROOT);
  Insert(page, {1, 1, 1, 1}, 0, 1);
  Insert(page, {2, 2, 2, 2}, 1, 2);
  page.SetLowerKeyCount(1, INT32_MAX);
  page.SetLowerKeyCount(2, 1258357504);
  EXPECT_EQ(page.TotalLowerKeyCount(), INT32_MAX);
  page.IncLowerKeyCount(1);
  EXPECT_EQ(page.GetLowerKeyCount(1), INT32_MAX);
  page.SetLowerKeyCount(1, INT32_MIN);
  page.DecLowerKeyCount(1);
  EXPECT_EQ(page.GetLowerKeyCount(1), INT32_MIN);
}

TEST_F(IndexPageTest, CapacityByCountOrByPackedSize) {
  TPage page(&File);
  Define(20, true, 0);
  Reset(page, PAGE_INTERNAL);
  // An internal entry is 20 key bytes, a 4-byte pointer and a 4-byte count, so 1011 / 28 = 36 fit.
  // A leaf, or a root without key statistics, has no count: 1011 / 24 = 42.
  EXPECT_EQ(page.MaximumKeys(), kArea / 28);
  Reset(page, PAGE_LEAF);
  EXPECT_EQ(page.MaximumKeys(), kArea / 24);
  Define(20, true, 0, true);
  Reset(page, PAGE_ROOT);
  EXPECT_EQ(page.MaximumKeys(), kArea / 24);

  // An uncompressed leaf is full past its count.
  Define(20, true, 0);
  Reset(page, PAGE_LEAF);
  for (int32_t i = 0; i < kArea / 24; ++i) Insert(page, TBytes(20, uint8_t(i)), i, i);
  EXPECT_FALSE(page.PageDataOverflowed());
  // The 43rd key is still accepted. A page may run over for a while, and the caller finds out by
  // asking PageDataOverflowed after the insert.
  Insert(page, TBytes(20, 200), kArea / 24, 1);
  EXPECT_TRUE(page.PageDataOverflowed());

  // A compressed leaf holds as many keys as its packed bytes allow: keys that differ only in
  // their last byte take 6 bytes each.
  Define(20, true, 1);
  Reset(page, PAGE_LEAF);
  int32_t count = 0;
  // The first entry packs to 1 + 20 + 4 = 25 bytes, and each later one to a lead count, one key
  // byte and the pointer, 6 bytes. So 165 keys take 25 + 164 * 6 = 1009 bytes and the 166th brings
  // 1015, past 1011. Removing it below returns the page to 1009.
  while (!page.PageDataOverflowed()) {
    TBytes key(20, 7);
    key[18] = uint8_t(count / 256);
    key[19] = uint8_t(count % 256);
    Insert(page, key, count, count);
    ++count;
  }
  EXPECT_GT(count, page.MaximumKeys());
  EXPECT_GT(page.CompressedSize(), kArea);
  Remove(page, count);
  EXPECT_LE(page.CompressedSize(), kArea);
  EXPECT_EQ(page.CompressedSize(), page.CalcCompressedSize());
}

// With compression 1 an entry is a lead count, the key bytes after the shared prefix, and the
// pointer. The first takes 1 + 8 + 4 = 13 bytes; the second shares ABCD and takes 1 + 4 + 4 = 9,
// giving 22 in all.
TEST_F(IndexPageTest, SharedPrefixIsStoredOnceAndReadBackWhole) {
  Define(8, true, 1);
  TPage page(&File);
  Reset(page, PAGE_ROOT_LEAF);
  Insert(page, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, 0, 5);
  Insert(page, {'A', 'B', 'C', 'D', 'X', 'Y', 'Z', 'W'}, 1, 6);
  EXPECT_EQ(page.GetLeadCount(2), 4);
  const TBytes image = ImageOf(page);
  const TBytes expected = {0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 5, 0,
                           0, 0,   4,   'X', 'Y', 'Z', 'W', 6,   0,   0, 0};
  EXPECT_EQ(TBytes(image.begin() + 13, image.begin() + 13 + expected.size()), expected);
  EXPECT_EQ(page.CompressedSize(), expected.size());
  EXPECT_EQ(image[11], expected.size());  // CompressedSize in the header

  TPage back(&File);
  ReadBack(image, back);
  EXPECT_EQ(KeyOf(back, 2), KeyOf(page, 2));
  EXPECT_EQ(back.GetRecordNumber(2), 6);
  // Reading rebuilds the entries but must not mark the page as changed.
  EXPECT_FALSE(back.IsDirty());
}

// The keys share 300 bytes, yet the lead count stops at 254, and a stored 255 is refused as
// corrupt further down. The 46 shared bytes beyond the limit are stored again with the rest of the
// key, so it still reads back whole.
TEST_F(IndexPageTest, LeadCountStopsAt254) {
  Define(320, true, 3);
  TPage page(&File);
  Reset(page, PAGE_LEAF);
  TBytes first(320, 'k');
  TBytes second = first;
  second[300] = 'z';
  Insert(page, first, 0, 1);
  Insert(page, second, 1, 2);
  EXPECT_EQ(page.GetLeadCount(2), 254);
  TPage back(&File);
  ReadBack(ImageOf(page), back);
  EXPECT_EQ(KeyOf(back, 2), second);
}

TEST_F(IndexPageTest, NonUniqueKeyKeepsItsRecordIDBehindTheTrailingZeros) {
  Define(12, false, 2);
  TPage page(&File);
  Reset(page, PAGE_LEAF);
  Insert(page, {1, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 9);  // record ID bytes all zero
  // The key ends in ten zeros, but the last four are the record ID and are not counted, which
  // leaves six.
  EXPECT_EQ(page.GetTrailCount(1), 6);
  const TBytes image = ImageOf(page);
  const TBytes expected = {6, 1, 'A', 0, 0, 0, 0, 9, 0, 0, 0};
  EXPECT_EQ(TBytes(image.begin() + 13, image.begin() + 13 + expected.size()), expected);
  // Six of the twelve key bytes are dropped, and one count byte and the 4-byte pointer are added:
  // 11 in all.
  EXPECT_EQ(page.CompressedSize(), 12 - 6 + 5);
  TPage back(&File);
  ReadBack(image, back);
  EXPECT_EQ(KeyOf(back, 1), KeyOf(page, 1));
}

// Keys that share prefixes with their neighbours and end in runs of zeros, as field values
// padded to their size do; the last four bytes of a non-unique key are its record ID.
TBytes RandomKey(std::mt19937& Random, const TBytes& Previous, int32_t KeySize) {
  TBytes key(KeySize, 0);
  const int32_t shared = Previous.empty() ? 0 : int32_t(Random() % (KeySize + 1));
  const int32_t zeros = int32_t(Random() % (KeySize + 1));
  // The shared prefix wins over the zero tail. With KeySize 9, shared 5 and zeros 6, bytes 0 to 4
  // come from Previous and 5 to 8 stay zero, so a key can match its neighbour well into the
  // padding.
  for (int32_t i = 0; i < KeySize; ++i) {
    if (i < shared) {
      key[i] = Previous[i];
    } else if (i < KeySize - zeros) {
      key[i] = uint8_t(Random() % 4 == 0 ? 0 : Random());
    }
  }
  // Needs a key of at least four bytes; the smallest size used here is 9.
  if (Random() % 3 == 0) std::fill(key.end() - 4, key.end(), 0);  // a record ID of zero bytes
  return key;
}

TEST_F(IndexPageTest, EveryCompressionRoundTripsAndKeepsItsRunningSize) {
  // A fixed seed repeats the same sequence of edits, so a failing step can be reached again.
  std::mt19937 random(20240611);
  for (uint8_t compression = 0; compression <= 3; ++compression) {
    for (const bool unique : {true, false}) {
      for (const uint16_t keySize : {uint16_t(9), uint16_t(40), uint16_t(300)}) {
        SCOPED_TRACE("compression " + std::to_string(compression) +
                     (unique ? " unique" : " non-unique") + " key size " + std::to_string(keySize));
        Define(keySize, unique, compression);
        TPage page(&File);
        Reset(page, random() % 2 ? PAGE_LEAF : PAGE_ROOT_LEAF);
        std::vector<TBytes> keys;
        for (int32_t step = 0; step < 400; ++step) {
          // An overflowed page must shrink on the next step, so it is at most one insert over.
          // Otherwise about two steps in three insert.
          const bool grow = keys.empty() || (!page.PageDataOverflowed() && random() % 3 != 0);
          if (grow) {
            const int32_t after = int32_t(random() % (keys.size() + 1));
            // The conditional yields a temporary in both cases, a copy of the neighbour or an
            // empty key, and the reference keeps it alive to the end of the block.
            const TBytes& neighbour = after > 0 ? keys[after - 1] : TBytes{};
            TBytes key = RandomKey(random, neighbour, keySize);
            Insert(page, key, after, step + 1);
            // The vector mirrors the page: entry n is element n - 1, so inserting after entry n
            // means inserting at index n.
            keys.insert(keys.begin() + after, key);
          } else {
            const int32_t counter = int32_t(random() % keys.size()) + 1;
            Remove(page, counter);
            keys.erase(keys.begin() + counter - 1);
          }
          // Checked at each step, overflowed or not. An edit in the middle also changes what the
          // following entry shares with its new predecessor, so a running size that misses the
          // neighbour drifts from the recount here.
          ASSERT_EQ(page.CompressedSize(), page.CalcCompressedSize()) << "step " << step;
          // An overflowed page has more packed bytes than the block has room for, so it is not
          // written out.
          if (page.PageDataOverflowed()) continue;

          TPage back(&File);
          ReadBack(ImageOf(page), back);
          ASSERT_EQ(back.NumberOfKeys(), keys.size());
          for (size_t k = 1; k <= keys.size(); ++k) {
            ASSERT_EQ(KeyOf(back, int32_t(k)), keys[k - 1]) << "step " << step << " key " << k;
            ASSERT_EQ(back.GetRecordNumber(int32_t(k)), page.GetRecordNumber(int32_t(k)));
          }
          ASSERT_EQ(back.CompressedSize(), page.CompressedSize());
        }
      }
    }
  }
}

TEST_F(IndexPageTest, InternalPagesKeepTheirCountsOnlyWithKeyStatistics) {
  for (const bool noStatistics : {false, true}) {
    Define(10, true, 3, noStatistics);
    TPage page(&File);
    Reset(page, PAGE_INTERNAL);
    Insert(page, TBytes(10, 0), 0, 4);
    // Two equal keys of zeros would shrink under compression 3, so finding them at full length
    // shows that it is not applied here.
    Insert(page, TBytes(10, 0), 1, 5);  // no compression above the leaves
    EXPECT_EQ(page.CompressedSize(), 0);
    const TBytes image = ImageOf(page);
    EXPECT_EQ(image[13 + 10], 4);
    // The second entry starts 10 + 4 = 14 bytes after the first without counts, or 18 with them,
    // and its pointer follows its ten key bytes.
    EXPECT_EQ(image[13 + (noStatistics ? 14 : 18) + 10], 5);
    TPage back(&File);
    ReadBack(image, back);
    EXPECT_EQ(back.GetRecordNumber(2), 5);
    EXPECT_EQ(back.GetLowerKeyCount(2), noStatistics ? 0 : 50);
  }
}

// Compression 3 and the key size have no say on a data page: the whole 1011-byte area is payload,
// and Size reports it in full.
TEST_F(IndexPageTest, DataPagePayloadIsCopiedRaw) {
  Define(68, false, 3, true);
  TPage page(&File);
  Reset(page, PAGE_DATA);
  page.AllocateBuffer();
  // Multiplying by 7 gives neighbouring bytes different values and repeats after 256, so a shifted
  // copy would not compare equal.
  for (int32_t i = 0; i < kArea; ++i) page.Buffer()[i] = uint8_t(i * 7);
  page.SetRightNumber(12);
  const TBytes image = ImageOf(page);
  EXPECT_EQ(image[0], PAGE_DATA);
  TPage back(&File);
  ReadBack(image, back);
  EXPECT_EQ(back.RightNumber(), 12);
  EXPECT_EQ(back.Size(), kArea);
  EXPECT_EQ(std::memcmp(back.Buffer(), page.Buffer(), kArea), 0);
}

TEST_F(IndexPageTest, CopyTakesContentsHeaderAndKeyParameters) {
  Define(8, false, 1);
  TPage page(&File);
  Reset(page, PAGE_LEAF);
  Insert(page, TBytes(8, 3), 0, 1);
  page.SetLeftNumber(4);
  TPage copy(&File);
  // Slot 128 gives the page no key parameters, so the key size of 8 afterwards can only have come
  // from Copy.
  copy.Initialize(128);  // no slot
  EXPECT_EQ(copy.KeySize(), 0);
  copy.Copy(page);
  EXPECT_EQ(copy.KeySize(), 8);
  EXPECT_FALSE(copy.KeyUnique());
  EXPECT_EQ(copy.KeyCompressionType(), 1);
  EXPECT_EQ(copy.LeftNumber(), 4);
  EXPECT_EQ(KeyOf(copy, 1), TBytes(8, 3));
}

// A cursor's image of a page is taken again after any change of the page, even one written
// out since (clean again), a refresh from the file, or a change of the image itself; only an
// untouched clean page is not copied again.
TEST_F(IndexPageTest, AnImageIsTakenAgainAfterAnyChangeOfItsPage) {
  Define(6, true, 0);
  TPage page(&File);
  Reset(page, PAGE_LEAF);
  Insert(page, TBytes(6, 1), 0, 10);
  page.SetIsDirty(false);
  TPage image(&File);
  image.TakeImageOf(page);
  ASSERT_EQ(KeyOf(image, 1), TBytes(6, 1));
  // The version stands in for a copy counter: it stays the same when TakeImageOf skips the copy
  // and changes when it copies.
  const uint64_t taken = image.Version();
  image.TakeImageOf(page);
  EXPECT_EQ(image.Version(), taken);  // nothing copied

  // The changes run in order on the same page and build on each other. In the file case the image
  // is taken from a clean page, and Read then puts older contents back, so the page is clean both
  // times and its dirty flag cannot reveal the difference. In the last case the page is untouched
  // and the image itself has been emptied.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"key inserted", [&] { Insert(page, TBytes(6, 2), 1, 20); }},
      {"record number", [&] { page.SetRecordNumber(1, 11); }},
      {"key updated", [&] { page.UpdateKey(TBytes(6, 5).data(), 1); }},
      {"read from the file", [&] {
         TBytes block = ImageOf(page);
         Insert(page, TBytes(6, 9), 0, 90);  // a change the file does not hold
         page.SetIsDirty(false);
         image.TakeImageOf(page);
         TBytes copy = block;
         page.Read(copy.data());
       }},
      {"image changed", [&] { image.Initialize(1); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    change();
    page.SetIsDirty(false);  // written out: clean again
    image.TakeImageOf(page);
    ASSERT_EQ(image.NumberOfKeys(), page.NumberOfKeys());
    for (int32_t k = 1; k <= page.NumberOfKeys(); ++k) {
      EXPECT_EQ(KeyOf(image, k), KeyOf(page, k));
      EXPECT_EQ(image.GetRecordNumber(k), page.GetRecordNumber(k));
    }
  }
  // A page that is dirty may still be changing: it is copied every time.
  page.SetRecordNumber(1, 12);
  image.TakeImageOf(page);
  const uint64_t fromDirty = image.Version();
  image.TakeImageOf(page);
  EXPECT_NE(image.Version(), fromDirty);
}

TEST_F(IndexPageTest, CorruptPagesAreRefusedWithoutReadingPastTheBlock) {
  // Keys is the count put into the page header, and Entries the raw bytes placed right after it;
  // the rest of the block stays zero.
  struct TCase {
    const char* What;
    uint16_t KeySize;
    bool Unique;
    uint8_t Compression;
    uint8_t Type;
    uint16_t Keys;
    TBytes Entries;
  };
  const TBytes eight(8, 'e');
  auto join = [](std::initializer_list<TBytes> Parts) {
    TBytes all;
    for (const TBytes& part : Parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const TBytes pointer = {1, 0, 0, 0};
  // Each case breaks one limit. 85 leaf entries of 12 bytes need 1020 and 64 internal ones of 16
  // need 1024, both over 1011. Lead and trail together may not exceed the key, so 4 + 5 fails for
  // 8 bytes. In a non-unique key of 12 they may not reach the 4-byte record ID, so 3 + 6 fails
  // against 8. A lead of 255 with 45 bytes makes a whole 300-byte key but is over the limit of
  // 254. In the last case 200 entries of 13 bytes run off the block.
  const std::vector<TCase> cases = {
      {"page type 5", 8, true, 0, 5, 0, {}},
      {"more uncompressed keys than fit", 8, true, 0, PAGE_LEAF, kArea / 12 + 1, {}},
      {"more internal entries than fit", 8, true, 0, PAGE_ROOT, kArea / 16 + 1, {}},
      {"lead past the key", 8, true, 1, PAGE_LEAF, 2, join({{0}, eight, pointer, {9}, pointer})},
      {"lead of 255", 300, true, 1, PAGE_LEAF, 2,
       join({{0}, TBytes(300, 'e'), pointer, {255}, TBytes(45, 'e'), pointer})},
      {"trail past the key", 8, true, 2, PAGE_LEAF, 1, join({{9}, pointer})},
      {"trail over the record ID", 12, false, 2, PAGE_LEAF, 1, join({{9}, TBytes(7, 0)})},
      {"lead and trail over the record ID", 12, false, 3, PAGE_LEAF, 2,
       join({{0, 0}, TBytes(12, 'e'), pointer, {3, 6}, TBytes(7, 'e')})},
      {"lead and trail past the key", 8, true, 3, PAGE_LEAF, 2,
       join({{0, 0}, eight, pointer, {4, 5}, pointer})},
      {"entries beyond the block", 8, true, 1, PAGE_LEAF, 200,
       join({{0}, eight, pointer})},  // the rest of the block is zeros: full-length entries
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Define(c.KeySize, c.Unique, c.Compression);
    TBytes image(kPageSize, 0);
    image[0] = c.Type;
    image[1] = uint8_t(c.Keys);
    image[2] = uint8_t(c.Keys >> 8);
    std::copy(c.Entries.begin(), c.Entries.end(), image.begin() + 13);
    TPage page(&File);
    page.Initialize(1);
    EXPECT_EQ(ErrorCodeOf([&] { page.Read(image.data()); }), ZELTIM_INDEXCORRUPT);
    EXPECT_EQ(page.NumberOfKeys(), 0);  // nothing half read stays behind
  }
}

// Flushing and then freeing the buffers makes the second GetBuffer fetch the page from the file,
// so deciphering is tested as well as enciphering. Each GetBuffer is paired with a PutBuffer.
TEST_F(IndexPageTest, PagesGoThroughTheCacheEnciphered) {
  test::TTempDir dir;
  Table.UseCipher("page key");
  test::CreateIndexFile(File, dir.File("orders.idx"));
  Define(16, false, 3);
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(File.GetBuffer(nullptr, 1, 1, false, 0, buffer));
  auto* page = static_cast<TPage*>(buffer);
  page->SetPageType(PAGE_ROOT_LEAF);
  TBytes key(16, 0);
  // The word is followed by seven zeros. Compression 3 can drop those but would leave the letters
  // readable, as a first entry has no neighbour to share with, so their absence from the file is
  // due to the cipher.
  std::memcpy(key.data(), "PLAINWORD", 9);
  Insert(*page, key, 0, 42);
  File.PutBuffer(page);
  File.FlushBuffers();
  File.FreeBuffers();
  const std::string content = test::ReadFileContents(dir.File("orders.idx"));
  // Page 1 directly follows the 25088 bytes at the front of the file.
  EXPECT_EQ(content.size(), 25088u + kPageSize);
  EXPECT_EQ(content.find("PLAINWORD"), std::string::npos);

  ASSERT_TRUE(File.GetBuffer(nullptr, 1, 1, false, 0, buffer));
  page = static_cast<TPage*>(buffer);
  EXPECT_EQ(page->PageType(), PAGE_ROOT_LEAF);
  EXPECT_EQ(KeyOf(*page, 1), key);
  EXPECT_EQ(page->GetRecordNumber(1), 42);
  File.PutBuffer(page);
}

}  // namespace
}  // namespace zeltim
