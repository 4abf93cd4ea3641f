// Creating tables through a cursor: what a created table holds when it is opened again, the
// sizes callers give, the refusals, and a table that exists already, also when two processes
// create it at the same moment.
#include <sched.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"

namespace zeltim::test {
namespace {

using CreateTableTest = MaintenanceTest;

// Creates tables from a definition set and judges them by what a second cursor reads back, so that
// only stored values count. Create passes the set to a cursor, ErrorCodeOf turns a refusal into a
// code that can be compared, and AnyTableFile and FileImages show whether a refused call left
// files behind or altered them. A cursor has to be closed before its table is deleted, and
// replacing a table has to be requested. The last test runs the creation in child processes, held
// back by a file until both have been started.
TEST_F(CreateTableTest, ACreatedTableOpensWithItsDefinitionsAndTheDefaultTextParameters) {
  TDefinitionSet set = SimpleSet();
  // The leading blank is deliberate: the index is expected back as "ByName".
  set.AddIndex(" ByName", {2}, false);
  set.IndexPageSize = 2048;
  set.BlobBlockSize = 1024;
  TDataCursor& creator = TableCursor();
  Create(creator, set);
  EXPECT_FALSE(creator.IsOpen());

  TDataCursor& cursor = TableCursor();
  cursor.OpenCursor(false);
  EXPECT_EQ(cursor.PhysicalFieldCount(), 3);
  EXPECT_EQ(cursor.GetPhysicalFieldDefinitionByPos(2)->FieldName, "Name");
  EXPECT_EQ(cursor.IndexCount(), 1);
  EXPECT_EQ(cursor.GetIndexDefinition(1)->IndexName, "ByName");
  EXPECT_EQ(cursor.GetIndexDefinition(1)->KeySize, 21 + 1 + 4);
  EXPECT_EQ(cursor.GetIndexDefinition(TEXT_INDEX_POS)->KeyFields[0], 3);
  EXPECT_EQ(cursor.IndexPageSize(), 2048);
  EXPECT_EQ(cursor.BlobBlockSize(), 1024);
  EXPECT_EQ(cursor.Description(), "Made by a test");
  EXPECT_EQ(cursor.UserMajorVersion(), 2);
  EXPECT_EQ(cursor.UserMinorVersion(), 3);

  // Create was given no text parameters, so the engine's defaults must have been stored. The
  // single characters tested below also pin down the defaults themselves, which a comparison with
  // the engine's own getters cannot do.
  EXPECT_EQ(cursor.TextStopWords().Count(), 22);
  EXPECT_EQ(cursor.TextSpaceChars(), TDataEngine::GetDefaultTextIndexSpaceChars());
  EXPECT_EQ(cursor.TextIncludeChars(), TDataEngine::GetDefaultTextIndexIncludeChars());
  EXPECT_TRUE(cursor.TextSpaceChars().test(' ') && cursor.TextSpaceChars().test('-'));
  EXPECT_TRUE(cursor.TextIncludeChars().test('z') && !cursor.TextIncludeChars().test('\''));
}

TEST_F(CreateTableTest, GivenTextParametersAreStoredAcrossPages) {
  // Enough stop words to need several 1,011-byte pages, one of them longer than a page.
  std::vector<std::string> words = {"ve", "ile", std::string(1100, 'W')};
  // These words alone come to 1,990 characters (10 of 5, 90 of 6 and 200 of 7), so they cannot fit
  // on one page either.
  for (int i = 0; i < 300; ++i) words.push_back("word" + std::to_string(i));
  TCharSet include;
  include.set('x');
  TDefinitionSet set = SimpleSet();
  TDataCursor& creator = TableCursor();
  // The fourth argument leaves the cursor open after the creation; without it, as in the test
  // above, the cursor is closed. The empty braces are the space characters, and the set after them
  // the include characters.
  Create(creator, set, false, true, &words, {}, include);
  EXPECT_TRUE(creator.IsOpen());
  creator.CloseCursor(false);

  TDataCursor& cursor = TableCursor();
  cursor.OpenCursor(false);
  const TLocaleStringList& stored = cursor.TextStopWords();
  // 303 words: the three special ones and the 300 numbered ones. An assertion, since the lookups
  // below say little about a list of the wrong length.
  ASSERT_EQ(stored.Count(), static_cast<int32_t>(words.size()));
  int32_t at = 0;
  // Stored as "ile", so the lookup has to ignore case.
  EXPECT_TRUE(stored.Find("ILE", at));
  EXPECT_TRUE(stored.Find("word299", at));
  // The word of 1,100 characters comes back cut to the 1,011 that one page takes.
  EXPECT_TRUE(stored.Find(std::string(1011, 'W'), at));
  EXPECT_EQ(cursor.TextIncludeChars(), include);
  // An empty set keeps the default.
  EXPECT_EQ(cursor.TextSpaceChars(), TDataEngine::GetDefaultTextIndexSpaceChars());
}

TEST_F(CreateTableTest, SizesAreRoundedUpToEightAndBoundedWithoutOverflow) {
  // Rounding comes before the upper bound is tested: 16377 becomes 16384 and passes, 16385 becomes
  // 16392 and fails. 1016 and 56 are multiples of 8 already and stay below the smallest sizes,
  // 1024 and 64. INT32_MAX - 6 is the first value for which adding 7 would overflow, and a sum
  // wrapped to a negative number must not slip through.
  const struct {
    int32_t PageSize;
    int32_t BlockSize;
    uint16_t Code;
    // The stored sizes are read only for cases whose code is 0.
    int32_t StoredPageSize;
    int32_t StoredBlockSize;
  } cases[] = {
      {1020, 60, 0, 1024, 64},
      {16377, 65529, 0, 16384, 65536},
      {1016, 512, ZELTIM_INDEXLIMIT, 0, 0},
      {16385, 512, ZELTIM_INDEXLIMIT, 0, 0},
      {INT32_MAX, 512, ZELTIM_INDEXLIMIT, 0, 0},
      {INT32_MAX - 6, 512, ZELTIM_INDEXLIMIT, 0, 0},
      {INT32_MIN, 512, ZELTIM_INDEXLIMIT, 0, 0},
      {-1020, 512, ZELTIM_INDEXLIMIT, 0, 0},
      {1024, 56, ZELTIM_BLOBLIMIT, 0, 0},
      {1024, 65537, ZELTIM_BLOBLIMIT, 0, 0},
      {1024, INT32_MAX, ZELTIM_BLOBLIMIT, 0, 0},
      {1024, INT32_MIN, ZELTIM_BLOBLIMIT, 0, 0},
  };
  for (const auto& c : cases) {
    TDefinitionSet set = SimpleSet();
    set.IndexPageSize = c.PageSize;
    set.BlobBlockSize = c.BlockSize;
    TDataCursor& cursor = TableCursor();
    EXPECT_EQ(ErrorCodeOf([&] { Create(cursor, set); }), c.Code)
        << c.PageSize << " " << c.BlockSize;
    if (c.Code != 0) {
      EXPECT_FALSE(AnyTableFile()) << c.PageSize << " " << c.BlockSize;
      continue;
    }
    cursor.OpenCursor(false);
    EXPECT_EQ(cursor.IndexPageSize(), c.StoredPageSize);
    EXPECT_EQ(cursor.BlobBlockSize(), c.StoredBlockSize);
    // Every case uses the same table name, so the table has to go: the next creation would
    // otherwise find it, and AnyTableFile would blame a refused case for its files.
    cursor.CloseCursor(false);
    cursor.DeleteTable();
  }
}

TEST_F(CreateTableTest, GuardsAndTheStorageEnginesRefusalsLeaveNoFiles) {
  TDefinitionSet set = SimpleSet();
  TDataCursor& shared = TableCursor();
  shared.SetExclusive(false);
  EXPECT_EQ(ErrorCodeOf([&] { Create(shared, set); }), ZELTIM_NEEDEXCLACCESS);
  TDataCursor& readOnly = TableCursor();
  readOnly.SetReadOnly(true);
  EXPECT_EQ(ErrorCodeOf([&] { Create(readOnly, set); }), ZELTIM_OSEACCES);

  // Each field passes, the record does not fit.
  TDefinitionSet wide;
  // 130 strings of 512 make 66,560 characters in one record, though 512 is allowed for a single
  // field.
  for (int i = 0; i < 130; ++i) wide.Add("S" + std::to_string(i), dtString, 0, 512);
  TDataCursor& cursor = TableCursor();
  EXPECT_EQ(ErrorCodeOf([&] { Create(cursor, wide); }), ZELTIM_RECTOOBIG);
  EXPECT_FALSE(cursor.IsOpen());
  // One look at the end covers the three refusals, as the cursors share one table name.
  EXPECT_FALSE(AnyTableFile());
}

TEST_F(CreateTableTest, CreatingEndsARunningTransaction) {
  TDataCursor& cursor = TableCursor();
  Directory()->StartTransaction(false, nullptr);
  ASSERT_TRUE(Directory()->InTransaction());
  TDefinitionSet set = SimpleSet();
  Create(cursor, set);
  EXPECT_FALSE(Directory()->InTransaction());
}

TEST_F(CreateTableTest, AnExistingTableIsLeftAsItWas) {
  TDefinitionSet first = SimpleSet();
  Create(TableCursor(), first);
  const std::vector<std::string> images = FileImages();

  TDefinitionSet second = SimpleSet();
  // The extra field tells the definitions apart: three fields mean the first table is still there,
  // four that it was replaced.
  second.Add("Extra", dtInteger);
  EXPECT_EQ(ErrorCodeOf([&] { Create(TableCursor(), second); }), ZELTIM_TABLEEXISTS);
  EXPECT_EQ(FileImages(), images);

  // The directory's own creation makes the data file only where none is, whatever a caller
  // tested before: the test and the creation are one step.
  TIndexDefinitionSlots slots{};
  EXPECT_EQ(ErrorCodeOf([&] {
              Directory()->CreateDataTable(SAMPLE_TABLE, 0, 1, 0, false, "", "", 1024, 512, 0,
                                           second.Fields, 0, slots, false, false, false, false);
            }),
            ZELTIM_TABLEEXISTS);
  EXPECT_EQ(FileImages(), images);

  // Replacing it is asked for explicitly.
  TDataCursor& replacer = TableCursor();
  // The third argument asks for the replacement; without it the same call was refused above.
  Create(replacer, second, true);
  replacer.OpenCursor(false);
  EXPECT_EQ(replacer.PhysicalFieldCount(), 4);
}

TEST_F(CreateTableTest, AMemoryTableIsCreatedOnlyOnce) {
  TDataDirectory* memory = NewSession()->OpenDataDirectory("Memory", "", false, false, true);
  TDefinitionSet set = SimpleSet();
  Create(TableCursor(SAMPLE_TABLE, memory), set);
  TIndexDefinitionSlots slots{};
  EXPECT_EQ(ErrorCodeOf([&] {
              memory->CreateDataTable(SAMPLE_TABLE, 0, 1, 0, false, "", "", 1024, 512, 0,
                                      set.Fields, 0, slots, false, false, false, false);
            }),
            ZELTIM_TABLEEXISTS);
  TDataCursor& cursor = TableCursor(SAMPLE_TABLE, memory);
  cursor.OpenCursor(false);
  // The refused second call passed an empty description, so this text shows that the first table
  // survived.
  EXPECT_EQ(cursor.Description(), "Made by a test");
}

TEST_F(CreateTableTest, OfTwoProcessesCreatingOneTableOneWins) {
  const std::string folder = FDir.Path();
  // Several rounds, so that the two creations overlap in some of them.
  for (int round = 0; round < 8; ++round) {
    // A new name each round, because a table left by the round before would make both children
    // fail, and its go file would let them start at once.
    const std::string name = "race" + std::to_string(round);
    const std::string go = FDir.File(name + ".go");
    // Each child makes the table with its own description; 0 when it did, else the code.
    const auto creator = [&](const std::string& Description) {
      // Description is captured by value, as the returned function outlives the string passed to
      // creator.
      return [&, Description] {
        ForgetInheritedFiles();
        TDataSession* session = nullptr;
        GetDataEngine()->StartDataSession(session);
        TDataDirectory* directory = session->OpenDataDirectory("Main", folder, false, false, true);
        auto* cursor = new TDataCursor(directory);
        cursor->SetTableName(name);
        cursor->SetExclusive(true);
        TDefinitionSet set = SimpleSet();
        while (!PlainFileExists(go)) sched_yield();
        return static_cast<int>(ErrorCodeOf([&] {
          cursor->CreateTable(0, 1, 0, false, "", Description, 1024, 512, 0, nullptr, {}, {}, false,
                              set.Fields, 0, set.Indexes, false);
        }));
      };
    };
    TChildProcess one(creator("one"));
    TChildProcess two(creator("two"));
    // Written only after both children exist, which lets them go at nearly the same moment.
    WriteFileContents(go, "");
    const int first = one.Result();
    const int second = two.Result();
    one.Release();
    two.Release();
    // Either child may win, but one must succeed and the other be told that the table exists. Two
    // successes would mean that one creation overwrote the other.
    ASSERT_TRUE((first == 0 && second == ZELTIM_TABLEEXISTS) ||
                (first == ZELTIM_TABLEEXISTS && second == 0))
        << "round " << round << ": " << first << " " << second;

    TDataCursor& cursor = TableCursor(name);
    cursor.OpenCursor(false);
    // The description must be the winner's, which shows that the loser wrote nothing over it.
    EXPECT_EQ(cursor.Description(), first == 0 ? "one" : "two");
    EXPECT_EQ(cursor.PhysicalFieldCount(), 3);
  }
}

}  // namespace
}  // namespace zeltim::test
