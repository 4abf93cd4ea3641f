// Random definition sets through table creation: every set the checks accept is created and
// opens again, with the storage engine's header checks, holding exactly the completed
// definitions; every set they refuse raises a documented code and leaves no file behind.
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"

namespace zeltim::test {
namespace {

using RandomDefinitionsTest = MaintenanceTest;

// Mostly valid choices, each with a small chance of a value at or past its limit, so that
// both outcomes come up often.
class TSetMaker {
 public:
  // One generator feeds every draw, so a seed fixes the whole set. Adding, removing or reordering
  // a draw changes what the later draws of that seed give.
  explicit TSetMaker(uint32_t Seed) : FRandom(Seed) {}

  TDefinitionSet Make() {
    TDefinitionSet set;
    const int fields = Pick(1, 6);
    for (int i = 0; i < fields; ++i) AddField(set, i);
    // The test's room formula rounds the page size up to a multiple of 8, which is why odd sizes
    // sit near both limits: 1020 becomes 1024 and 16377 becomes 16384, while 16385 becomes 16392.
    set.IndexPageSize = Rare(8) ? OneOf<int32_t>({1016, 16385, 16392})
                                : OneOf<int32_t>({1020, 1024, 2048, 4096, 16377, 16384});
    set.BlobBlockSize =
        Rare(10) ? OneOf<int32_t>({56, 65537}) : OneOf<int32_t>({60, 64, 512, 4096, 65536});
    // FillKey itself leaves one key in ten empty, so about 60% of sets (2/3 of 9/10) get primary
    // key entries.
    if (!Rare(3)) FillKey(set.Indexes[PRIMARY_INDEX_POS], fields);
    const int secondaries = Pick(0, 3);
    for (int i = 0; i < secondaries; ++i) {
      const std::string name = Rare(10) ? OneOf<std::string>({"1x", " ", "Ix0"}) : "Ix";
      const uint8_t slot = set.AddIndex(name + std::to_string(i), {}, Pick(0, 1) == 0);
      FillKey(set.Indexes[slot], fields);
      if (Rare(20)) set.Indexes[slot].KeyCompressionType = 4;
    }
    // The field is drawn whatever its type, so the text index can land on a field that holds no
    // text.
    if (Rare(3)) set.Indexes[TEXT_INDEX_POS].KeyFields[0] = static_cast<uint16_t>(Pick(1, fields));
    return set;
  }

 private:
  // Both bounds are inclusive and Low must not exceed High.
  int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(FRandom); }
  bool Rare(int OneIn) { return Pick(1, OneIn) == 1; }
  template <typename T>
  T OneOf(std::initializer_list<T> Values) {
    // Values must not be empty. A value listed twice is twice as likely: dtString fills 2 of the
    // 15 places in the usual type list.
    return *(Values.begin() + Pick(0, static_cast<int>(Values.size()) - 1));
  }

  void AddField(TDefinitionSet& Set, int Index) {
    const uint8_t type =
        Rare(25) ? OneOf<uint8_t>({0, 13})
                 : OneOf<uint8_t>({dtString, dtString, dtDate, dtBlob, dtBoolean, dtSmallInt,
                                   dtInteger, dtFloat, dtBCD, dtBytes, dtTime, dtTimestamp, dtWord,
                                   dtVarBytes, dtLargeInt});
    uint8_t subType = 0;
    if (type == dtString) subType = OneOf<uint8_t>({0, 0, stFixedChar, stWideChar, stGUID});
    if (type == dtBlob) subType = OneOf<uint8_t>({0, stMemo, stMemo, stGraphic});
    if (type == dtInteger) subType = OneOf<uint8_t>({0, stAutoInc});
    // The limit depends on the subtype: 257 is past it only for stWideChar, whose limit is 256,
    // and so are 511 and 512 from the usual list.
    const uint16_t length = Rare(20) ? OneOf<uint16_t>({0, 257, 513})
                                     : OneOf<uint16_t>({1, 20, 40, 255, 256, 511, 512});
    // The index suffix keeps the usual names of a set apart. The rare ones carry no suffix, so one
    // of them can come up twice in a set.
    const std::string name = Rare(40) ? OneOf<std::string>({"F0", "recordid", "9z", " "})
                                      : (Pick(0, 1) ? " F" : "_f") + std::to_string(Index);
    Set.Add(name, type, subType, length);
    TFieldDefinition& field = Set.Fields.back();
    field.Decimals = static_cast<uint8_t>(Pick(0, 4));
    if (Rare(6)) {
      // The default is drawn without regard to the type, so "abc" can meet an integer field as
      // well as a string.
      field.Default = OneOf<std::string>(
          {"12", "-7", "abc", "1.5", "CURRENT_DATE", "CURRENT_TIMESTAMP", "2024-01-31"});
    }
    if (Rare(12)) field.Maximum = OneOf<std::string>({"99", "x", "12:30:00"});
    if (type == dtBlob && Rare(3)) field.Compression = static_cast<uint8_t>(Pick(1, 10));
    if (Rare(40)) field.FieldNum = 1;
  }

  void FillKey(TIndexDefinition& Index, int Fields) {
    const int entries = Rare(10) ? 0 : Pick(1, 3);
    for (int i = 0; i < entries; ++i) {
      // Entries are drawn independently, so a key can repeat a field, and a 0 can leave a gap, as
      // in 2, 0, 3. No set has more than six fields, so 77 matches none.
      Index.KeyFields[i] =
          static_cast<uint16_t>(Rare(15) ? OneOf<int>({0, 77, 65535, 65534}) : Pick(1, Fields));
    }
  }

  std::mt19937 FRandom;
};

TEST_F(RandomDefinitionsTest, AcceptedSetsReopenAsCompletedAndRefusedOnesLeaveNoFiles) {
  const std::set<uint16_t> documented = {
      ZELTIM_INDEXLIMIT,       ZELTIM_FLDLIMIT,          ZELTIM_BLOBLIMIT,
      ZELTIM_INVALIDFLDTYPE,   ZELTIM_INVALIDVCHKSTRUCT, ZELTIM_INVALIDINDEXNAME,
      ZELTIM_INVALIDIDXDESC,   ZELTIM_INVALIDKEY,        ZELTIM_INDEXEXISTS,
      ZELTIM_INVALIDFIELDNAME, ZELTIM_SEARCHCOLREQD,     ZELTIM_RECTOOBIG};
  int accepted = 0;
  int refused = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    // A new maker for each seed keeps a set independent of earlier rounds, so a failure can be
    // repeated from the seed in its message alone.
    TDefinitionSet set = TSetMaker(seed).Make();
    TDataCursor& creator = TableCursor();
    const uint16_t code = ErrorCodeOf([&] { Create(creator, set); });
    if (code != 0) {
      ++refused;
      EXPECT_TRUE(documented.contains(code)) << "seed " << seed << ": " << code;
      EXPECT_FALSE(AnyTableFile()) << "seed " << seed;
      continue;
    }
    ++accepted;
    TDataCursor& cursor = TableCursor();
    cursor.OpenCursor(false);
    // This has to stop the test, because the loop below dereferences a definition for every
    // position up to this count.
    ASSERT_EQ(cursor.PhysicalFieldCount(), set.Fields.size()) << "seed " << seed;
    // Positions count from 1, while set.Fields counts from 0.
    for (uint16_t i = 1; i <= set.Fields.size(); ++i) {
      const TFieldDefinition& made = set.Fields[i - 1];
      const TFieldDefinition& read = *cursor.GetPhysicalFieldDefinitionByPos(i);
      EXPECT_EQ(read.FieldName, made.FieldName) << "seed " << seed;
      EXPECT_EQ(read.DataType, made.DataType) << "seed " << seed;
      EXPECT_EQ(read.Length, made.Length) << "seed " << seed;
      EXPECT_EQ(read.Decimals, made.Decimals) << "seed " << seed;
      EXPECT_EQ(read.DataSize, made.DataSize) << "seed " << seed;
      EXPECT_EQ(read.Offset, made.Offset) << "seed " << seed;
      EXPECT_EQ(read.Default, made.Default) << "seed " << seed;
      EXPECT_EQ(read.Compression, made.Compression) << "seed " << seed;
      // Lengths within their limits.
      if (made.DataType == dtString || made.DataType == dtBytes || made.DataType == dtVarBytes) {
        EXPECT_LE(made.Length, made.SubType == stWideChar ? 256 : 512) << "seed " << seed;
        EXPECT_GE(made.Length, 1) << "seed " << seed;
      }
    }
    ASSERT_EQ(cursor.IndexCount(), set.IndexCount) << "seed " << seed;
    // The largest key that fits three times in the rounded page less 13 bytes. A page size of 1020
    // gives 1024 - 13 = 1011, so the room is 337.
    const int32_t room = ((set.IndexPageSize + 7) / 8 * 8 - 13) / 3;
    for (uint8_t slot = 0; slot < INDEX_SLOT_COUNT; ++slot) {
      // IndexCount leaves one slot out: with a count of 2, slots 0, 1 and 2 are compared, and the
      // text slot besides.
      if (slot > set.IndexCount && slot != TEXT_INDEX_POS) continue;
      const TIndexDefinition& made = set.Indexes[slot];
      const TIndexDefinition& read = *cursor.GetIndexDefinition(slot);
      EXPECT_EQ(read.IndexName, made.IndexName) << "seed " << seed << " slot " << int(slot);
      EXPECT_EQ(read.KeySize, made.KeySize) << "seed " << seed << " slot " << int(slot);
      EXPECT_EQ(read.KeyFieldCount, made.KeyFieldCount) << "seed " << seed;
      EXPECT_EQ(read.KeyFields, made.KeyFields) << "seed " << seed;
      EXPECT_EQ(read.KeyUnique, made.KeyUnique) << "seed " << seed;
      EXPECT_EQ(read.KeyCompressionType, made.KeyCompressionType) << "seed " << seed;
      EXPECT_LE(made.KeyCompressionType, 3) << "seed " << seed;
      if (slot != TEXT_INDEX_POS) {
        // The size of a non-unique key includes 4 bytes that don't count against the room: with a
        // room of 337, a KeySize of 341 still passes.
        EXPECT_LE(made.KeySize - (made.KeyUnique ? 0 : 4), room) << "seed " << seed;
      }
    }
    cursor.CloseCursor(false);
    cursor.DeleteTable();
    // The next seed needs an empty start, as its own check for leftover files would otherwise
    // blame the wrong set.
    ASSERT_FALSE(AnyTableFile()) << "seed " << seed;
  }
  // Both outcomes are well represented.
  EXPECT_GT(accepted, 40);
  // The two counts add up to 300. Changing the odds in TSetMaker can push either one down to its
  // bound, even when table creation behaves as before.
  EXPECT_GT(refused, 40);
}

}  // namespace
}  // namespace zeltim::test
