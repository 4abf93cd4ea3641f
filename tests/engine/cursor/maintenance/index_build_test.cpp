// Building indexes over a table's records and dropping them again: the records a unique key
// leaves out, the answers of the data-lost callback, the table left as it was by a build that
// stops, the guards and definition errors, the pages given back, and the dump and space
// statistics of an index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cursor/core/index_slot_access.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/report_callbacks.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_keys.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"
#include "tests/support/file_contents.h"

namespace zeltim::test {
namespace {

inline constexpr const char* STOCK_TABLE = "stock";
inline constexpr uint16_t CODE_FIELD = 1;
inline constexpr uint16_t NAME_FIELD = 2;
inline constexpr uint16_t NOTE_FIELD = 3;
inline constexpr uint16_t STOCK_NAME_LENGTH = 100;

// The data-lost callback's answers: Continue cleared at question StopAt (or an exception
// thrown there with Throw), StopAsking set at the first question with StopAsking.
struct TLossAnswers {
  int32_t StopAt = 0;
  bool Throw = false;
  bool StopAsking = false;
  int32_t Asked = 0;
  std::set<std::string> Contexts;
  std::set<uint8_t> Causes;
};

void AnswerLoss(void* ClientData, uint8_t Cause, const std::string& ContextInfo, bool& Continue,
                bool& StopAsking) {
  auto& answers = *static_cast<TLossAnswers*>(ClientData);
  ++answers.Asked;
  answers.Contexts.insert(ContextInfo);
  answers.Causes.insert(Cause);
  if (answers.Asked == answers.StopAt) {
    if (answers.Throw) throw std::runtime_error("the caller gives up");
    Continue = false;
  }
  if (answers.StopAsking) StopAsking = true;
}

void RecordProgress(void* ClientData, uint16_t PercentDone) {
  static_cast<std::vector<uint16_t>*>(ClientData)->push_back(PercentDone);
}

// Code (Integer), Name (String 100), Note (Memo); the automatic primary index.
TDefinitionSet StockSet() {
  TDefinitionSet set;
  set.Add("Code", dtInteger);
  set.Add("Name", dtString, 0, STOCK_NAME_LENGTH);
  set.Add("Note", dtBlob, stMemo);
  return set;
}

TIndexDefinition IndexOn(const std::string& Name, std::vector<uint16_t> KeyFields, bool Unique) {
  TIndexDefinition definition;
  definition.IndexName = Name;
  definition.KeyUnique = Unique;
  for (size_t i = 0; i < KeyFields.size(); ++i) definition.KeyFields[i] = KeyFields[i];
  return definition;
}

class IndexBuildTest : public MaintenanceTest {
 protected:
  void TearDown() override {
    MaintenanceTest::TearDown();
    GetDataEngine()->SetMaxDataBufferCount(8192);
    GetDataEngine()->SetMaxIndexBufferCount(8192);
    GetDataEngine()->SetMaxBlobBufferCount(8192);
  }

  // Creates the table Name from Set and leaves an exclusive cursor open on it.
  TDataCursor& OpenStock(TDefinitionSet Set, const std::string& Name = STOCK_TABLE) {
    TDataCursor& cursor = TableCursor(Name);
    Create(cursor, Set, false, true);
    return cursor;
  }

  // Writes a record as the storage engine stores one (its memo, its keys in every index) and
  // answers its number.
  static int32_t PutRow(TDataCursor& Cursor, int32_t Code, const std::string& Name,
                        const std::string& Note = {}) {
    std::vector<uint8_t> buffer(Cursor.RecordSize(), 0);
    Cursor.ClearRecord(buffer.data());
    Cursor.PutField(CODE_FIELD, buffer.data(), &Code, false, false);
    char name[STOCK_NAME_LENGTH + 1] = {};
    std::strncpy(name, Name.c_str(), STOCK_NAME_LENGTH);
    Cursor.PutField(NAME_FIELD, buffer.data(), name, false, false);
    if (!Note.empty()) {
      TBlobValues blobs(Cursor);
      int32_t size = 0;
      blobs.OpenBlob(NOTE_FIELD, buffer.data(), BLOB_OPEN_READ_WRITE, true, false, size);
      blobs.PutBlob(NOTE_FIELD, buffer.data(), 0, Note.data(), static_cast<int32_t>(Note.size()),
                    true);
      blobs.UpdateBlobSignatures(buffer.data(), true);
      blobs.WriteDirtyBlobs(buffer.data(), true);
      blobs.UpdateBlobBlocks(buffer.data(), false, true);
      blobs.FreeAllBlobs(true);
    }
    TRecord* record = nullptr;
    while (!Cursor.AllocateRecord(record)) {
    }
    const int32_t number = record->Number();
    TDataCursor::PutRecordStatus(0, buffer.data());
    TDataCursor::PutRecordNo(number, buffer.data());
    TDataCursor::PutRecordID(Cursor.NextRecordID(), buffer.data());
    std::memcpy(record->Buffer(), buffer.data(), Cursor.DataTable()->RecordSize());
    record->SetIsDirty(true);
    Cursor.ReleaseRecordBuffer(record);
    Cursor.DataTable()->IncRecordCount();
    for (uint8_t slot = PRIMARY_INDEX_POS; slot <= Cursor.IndexCount(); ++slot) {
      TCursorKeyPath path;
      LoadIndexKeyPath(*Cursor.DataTable(), slot, path);
      TIndexTree tree(path, *Cursor.DataTable(), &Cursor);
      TKeyBuffer key{};
      BuildRecordKey(path, buffer.data(), key.data());
      tree.InsertIndexKey(key.data(), number);
    }
    return number;
  }

  static void Flush(TDataCursor& Cursor) { Cursor.FlushBuffers(true, false, true, true, true); }

  static std::vector<uint8_t> StoredRecord(TDataCursor& Cursor, int32_t Number) {
    TRecordRef record(*Cursor.DataTable());
    EXPECT_TRUE(
        Cursor.DataTable()->GetRecord(nullptr, Number, false, READ_AHEAD_NONE, record.get()));
    return {record->Buffer(), record->Buffer() + record->Size()};
  }

  // The numbers of the live records in physical order.
  static std::vector<int32_t> LiveRecords(TDataCursor& Cursor) {
    std::vector<int32_t> live;
    for (int32_t number = 1; number <= Cursor.PhysicalRecordsUsed(); ++number) {
      if (TDataCursor::GetRecordStatus(StoredRecord(Cursor, number).data()) != RECORD_FREE) {
        live.push_back(number);
      }
    }
    return live;
  }

  // Every slot's tree is sound and holds exactly one key for every live record, under the
  // record's own number; the table counts the live records.
  static void ExpectSoundIndexes(TDataCursor& Cursor, const std::vector<int32_t>& Live) {
    const auto count = static_cast<int32_t>(Live.size());
    EXPECT_EQ(Cursor.TotalRecordCount(), count);
    for (uint8_t slot = PRIMARY_INDEX_POS; slot <= Cursor.IndexCount(); ++slot) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      TCursorKeyPath path;
      LoadIndexKeyPath(*Cursor.DataTable(), slot, path);
      TIndexTree tree(path, *Cursor.DataTable(), &Cursor);
      if (count > 0) {
        EXPECT_TRUE(tree.VerifyIndexSubtree(tree.GetRootPageNumber(), nullptr, count));
      }
      for (const int32_t number : Live) {
        TKeyBuffer key{};
        BuildRecordKey(path, StoredRecord(Cursor, number).data(), key.data());
        EXPECT_TRUE(tree.VerifyKeyEntry(key.data(), number)) << "record " << number;
      }
      int32_t internalCount = 0, internalSpace = 0, externalCount = 0, externalSpace = 0, keys = 0;
      Cursor.GetIndexSpaceStats(slot, internalCount, internalSpace, externalCount, externalSpace,
                                keys);
      EXPECT_EQ(keys, count);
    }
  }

  std::vector<std::string> FileImages() const {
    std::vector<std::string> images;
    for (const std::string& path : TableFiles(STOCK_TABLE))
      images.push_back(ReadFileContents(path));
    return images;
  }
  bool BackupExists() const {
    return PlainFileExists(FDir.File(std::string(STOCK_TABLE) + ".ibk"));
  }
};

// Random tables with repeated codes: the records a unique index on the code cannot hold are
// the later ones of each code in physical order, whether the callback is absent, stops being
// asked, or is never asked under SuppressKeyViolation; every index holds every other record
// once, also the secondary index beside a new user primary index. A range that hides every
// record hides none from the build, and is gone afterwards.
TEST_F(IndexBuildTest, AUniqueIndexLeavesOutTheLaterRecordsOfEachKey) {
  enum TAsking { NoCallback, StopAsking, Suppress };
  struct TCase {
    const char* Label;
    bool Primary;
    bool Unique;
    TAsking Asking;
  };
  const TCase cases[] = {
      {"unique, no callback", false, true, NoCallback},
      {"unique, StopAsking", false, true, StopAsking},
      {"unique, suppressed", false, true, Suppress},
      {"non-unique", false, false, NoCallback},
      {"primary, no callback", true, true, NoCallback},
      {"primary, StopAsking", true, true, StopAsking},
      {"primary, suppressed", true, true, Suppress},
  };
  int32_t tableNumber = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TDefinitionSet set = StockSet();
    set.AddIndex("ByName", {NAME_FIELD}, false);
    TDataCursor& cursor = OpenStock(set, "stock" + std::to_string(++tableNumber));
    std::mt19937 random(static_cast<uint32_t>(tableNumber));
    std::vector<std::pair<int32_t, int32_t>> rows;  // record number, code
    for (int32_t i = 0; i < 260; ++i) {
      const auto code = static_cast<int32_t>(random() % 90);
      const std::string note = i % 3 == 0 ? "note " + std::to_string(i) : std::string{};
      rows.emplace_back(PutRow(cursor, code, "n" + std::to_string(random() % 13), note), code);
    }
    // Free records among the live ones: the build passes them by.
    for (size_t i = 5; i < rows.size(); i += 17) {
      cursor.RemoveRecordAfterKeyViolation(rows[i].first, PHYSICAL_INDEX_POS);
      rows[i].first = 0;
    }
    Flush(cursor);
    std::vector<int32_t> kept;
    std::vector<int32_t> removed;
    std::set<int32_t> codes;
    for (const auto& [number, code] : rows) {
      if (number == 0) continue;
      (!c.Unique || codes.insert(code).second ? kept : removed).push_back(number);
    }
    std::sort(kept.begin(), kept.end());

    TLossAnswers answers;
    answers.StopAsking = true;
    if (c.Asking != NoCallback) cursor.SetDataLostCallback(&answers, AnswerLoss);
    std::vector<uint16_t> progress;
    cursor.SetProgressCallback(&progress, RecordProgress);
    // A range on the names that holds no record hides nothing from the build.
    cursor.SetIndexPos(1);
    std::vector<uint8_t> begin(cursor.RecordSize(), 0);
    std::vector<uint8_t> end(cursor.RecordSize(), 0);
    cursor.PutField(NAME_FIELD, begin.data(), "z", false, false);
    cursor.PutField(NAME_FIELD, end.data(), "a", false, false);
    cursor.SetRange(false, begin.data(), 1, end.data(), 1);
    ASSERT_EQ(cursor.RecordCount(), 0);
    const TIndexDefinition definition = IndexOn("ByCode", {CODE_FIELD}, c.Unique);
    if (c.Primary) {
      cursor.AddPrimaryIndex(definition, c.Asking == Suppress, true, true);
    } else {
      cursor.AddSecondaryIndex(definition, c.Asking == Suppress, true, true);
    }

    EXPECT_EQ(LiveRecords(cursor), kept);
    ExpectSoundIndexes(cursor, kept);
    for (const int32_t number : removed) {
      EXPECT_EQ(TDataCursor::GetRecordStatus(StoredRecord(cursor, number).data()), RECORD_FREE);
    }
    EXPECT_EQ(cursor.AutoPrimaryIndex(), !c.Primary);
    EXPECT_EQ(cursor.IndexCount(), c.Primary ? 1 : 2);
    EXPECT_EQ(answers.Asked, c.Asking == StopAsking ? 1 : 0);
    if (c.Asking == StopAsking) {
      EXPECT_EQ(answers.Contexts, std::set<std::string>{c.Primary ? "Primary" : "ByCode"});
      EXPECT_EQ(answers.Causes, std::set<uint8_t>{dlKeyViolation});
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 100), 1);
    // The cursor stands before the first record of the index it had before.
    EXPECT_EQ(cursor.IndexPos(), 1);
    EXPECT_TRUE(cursor.IsBOF());
    EXPECT_EQ(cursor.RecordCount(), static_cast<int32_t>(kept.size()));
    EXPECT_FALSE(BackupExists());
    cursor.CloseCursor(false);
  }
}

// A build the callback stops at its third question, or that fails when the callback raises,
// with caches of a few blocks that must write while the build runs: the three files are as a
// flush just before left them, no backup stays, and the failure is raised.
TEST_F(IndexBuildTest, AStoppedBuildLeavesTheThreeFilesAsTheyWere) {
  GetDataEngine()->SetMaxDataBufferCount(2);
  GetDataEngine()->SetMaxIndexBufferCount(4);
  GetDataEngine()->SetMaxBlobBufferCount(2);
  for (const bool raising : {false, true}) {
    SCOPED_TRACE(raising ? "raising" : "stopping");
    TDataCursor& cursor = OpenStock(StockSet());
    // Names of 102-byte keys, three of them repeated far apart: the caches must write while
    // the build runs on between the questions.
    for (int32_t i = 0; i < 300; ++i) {
      const int32_t name = i == 100 || i == 150 || i == 250 ? i % 50 : i;
      PutRow(cursor, i, "name " + std::to_string(name), "note " + std::to_string(i));
    }
    Flush(cursor);
    const std::vector<int32_t> live = LiveRecords(cursor);
    const std::vector<std::string> before = FileImages();

    const int32_t indexWrites = cursor.DataTable()->IndexWrites();
    TLossAnswers answers;
    answers.StopAt = 3;
    answers.Throw = raising;
    cursor.SetDataLostCallback(&answers, AnswerLoss);
    const TIndexDefinition definition = IndexOn("ByName", {NAME_FIELD}, true);
    if (raising) {
      EXPECT_THROW(cursor.AddSecondaryIndex(definition, false, false, false), std::runtime_error);
    } else {
      cursor.AddSecondaryIndex(definition, false, false, false);
    }

    EXPECT_EQ(answers.Asked, 3);
    // The index cache wrote pages of the new index before the stop.
    EXPECT_GT(cursor.DataTable()->IndexWrites(), indexWrites);
    EXPECT_EQ(FileImages(), before);
    EXPECT_FALSE(BackupExists());
    EXPECT_EQ(cursor.IndexCount(), 0);
    ExpectSoundIndexes(cursor, live);
    // The table takes the index afterwards.
    cursor.AddSecondaryIndex(definition, true, false, false);
    EXPECT_EQ(cursor.TotalRecordCount(), 297);
    cursor.CloseCursor(false);
    cursor.DeleteTable();
  }
}

// Definitions and states the build refuses, before any record is touched: the table keeps its
// indexes and no backup stays.
TEST_F(IndexBuildTest, RefusedDefinitionsChangeNothing) {
  TDefinitionSet set = StockSet();
  const uint16_t longField = set.Add("Long", dtString, 0, 400);
  set.AddIndex("ByCode", {CODE_FIELD}, false);
  set.Indexes[PRIMARY_INDEX_POS].KeyFields[0] = NAME_FIELD;
  TDataCursor& cursor = OpenStock(set);
  for (int32_t i = 0; i < 20; ++i) PutRow(cursor, i, "name " + std::to_string(i));
  Flush(cursor);
  const std::vector<int32_t> live = LiveRecords(cursor);
  struct TCase {
    const char* Label;
    bool Primary;
    TIndexDefinition Definition;
    uint16_t Code;
  };
  const TCase cases[] = {
      {"second user primary", true, IndexOn("", {CODE_FIELD}, true), ZELTIM_PRIMARYKEYREDEFINE},
      {"gap in the key", false, IndexOn("Gap", {CODE_FIELD, 0, NAME_FIELD}, false),
       ZELTIM_INVALIDIDXDESC},
      {"unknown field", false, IndexOn("Unknown", {9}, false), ZELTIM_INVALIDIDXDESC},
      {"memo key", false, IndexOn("ByNote", {NOTE_FIELD}, false), ZELTIM_SEARCHCOLREQD},
      {"key too long", false, IndexOn("ByLong", {longField}, true), ZELTIM_INVALIDKEY},
      {"no key fields", false, IndexOn("Empty", {}, false), ZELTIM_INVALIDKEY},
      {"no name", false, IndexOn("  ", {CODE_FIELD}, false), ZELTIM_INDEXNAMEREQUIRED},
      {"invalid name", false, IndexOn("1st", {CODE_FIELD}, false), ZELTIM_INVALIDINDEXNAME},
      {"existing name", false, IndexOn(" bycode ", {NAME_FIELD}, false), ZELTIM_INDEXEXISTS},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(ErrorCodeOf([&] {
                if (c.Primary) {
                  cursor.AddPrimaryIndex(c.Definition, false, false, false);
                } else {
                  cursor.AddSecondaryIndex(c.Definition, false, false, false);
                }
              }),
              c.Code);
    EXPECT_EQ(cursor.IndexCount(), 1);
    EXPECT_FALSE(cursor.AutoPrimaryIndex());
    EXPECT_FALSE(BackupExists());
    ExpectSoundIndexes(cursor, live);
  }

  // The guards: a shared or read-only cursor may not build.
  cursor.CloseCursor(false);
  for (const bool readOnly : {false, true}) {
    TDataCursor& other = NewCursor();
    other.SetTableName(STOCK_TABLE);
    other.SetExclusive(readOnly);
    other.SetReadOnly(readOnly);
    other.OpenCursor(false);
    EXPECT_EQ(ErrorCodeOf([&] {
                other.AddSecondaryIndex(IndexOn("ByName", {NAME_FIELD}, false), false, false,
                                        false);
              }),
              readOnly ? ZELTIM_OSEACCES : ZELTIM_NEEDEXCLACCESS);
    other.CloseCursor(false);
  }

  // Thirty secondary indexes are the most a table has.
  TDataCursor& full = TableCursor(STOCK_TABLE);
  full.OpenCursor(false);
  for (int32_t i = 2; i <= MAX_SECONDARY_INDEXES; ++i) {
    full.AddSecondaryIndex(IndexOn("I" + std::to_string(i), {CODE_FIELD}, false), false, false,
                           false);
  }
  EXPECT_EQ(ErrorCodeOf([&] {
              full.AddSecondaryIndex(IndexOn("I31", {CODE_FIELD}, false), false, false, false);
            }),
            ZELTIM_INDEXLIMIT);
  EXPECT_EQ(full.IndexCount(), MAX_SECONDARY_INDEXES);
  ExpectSoundIndexes(full, live);
}

// Dropping: a secondary index in the middle moves the later ones down, the user primary index
// gives way to the automatic one rebuilt from the live records, a name no index has is
// refused, and dropping everything leaves the automatic index alone.
TEST_F(IndexBuildTest, DroppedIndexesMoveTheRestAndRestoreTheAutomaticIndex) {
  TDefinitionSet set = StockSet();
  set.Indexes[PRIMARY_INDEX_POS].KeyFields[0] = CODE_FIELD;
  for (const char* name : {"A", "B", "C", "D"}) set.AddIndex(name, {NAME_FIELD}, false);
  TDataCursor& cursor = OpenStock(set);
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < 120; ++i)
    numbers.push_back(PutRow(cursor, i, "n" + std::to_string(i % 7)));
  cursor.RemoveRecordAfterKeyViolation(numbers[10], PHYSICAL_INDEX_POS);
  const std::vector<int32_t> live = LiveRecords(cursor);

  cursor.DeleteIndex(" b ");
  ASSERT_EQ(cursor.IndexCount(), 3);
  std::vector<std::string> names;
  for (uint8_t slot = 1; slot <= 3; ++slot)
    names.push_back(cursor.GetIndexDefinition(slot)->IndexName);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "D"}));
  ExpectSoundIndexes(cursor, live);

  EXPECT_EQ(ErrorCodeOf([&] { cursor.DeleteIndex("B"); }), ZELTIM_INVALIDINDEXNAME);

  // A wrong count is put right by the rebuild.
  cursor.SetTotalRecordCount(999);
  cursor.DeleteIndex("");
  EXPECT_TRUE(cursor.AutoPrimaryIndex());
  EXPECT_EQ(cursor.IndexPos(), PRIMARY_INDEX_POS);
  EXPECT_TRUE(cursor.IsBOF());
  ExpectSoundIndexes(cursor, live);

  cursor.DeleteAllIndexes();
  EXPECT_EQ(cursor.IndexCount(), 0);
  EXPECT_TRUE(cursor.AutoPrimaryIndex());
  ExpectSoundIndexes(cursor, live);
}

// The pages of a dropped index, and those of the automatic index a user primary index
// replaces, go to the free list and are used again, so the file does not grow.
TEST_F(IndexBuildTest, ReplacedAndDroppedIndexesGiveTheirPagesBack) {
  TDataCursor& cursor = OpenStock(StockSet());
  for (int32_t i = 0; i < 400; ++i) PutRow(cursor, i, "n" + std::to_string(i % 11));
  const int32_t pages = cursor.PhysicalPagesUsed();
  // Codes rise with the record IDs, so the new primary index has the automatic one's shape.
  cursor.AddPrimaryIndex(IndexOn("", {CODE_FIELD}, true), false, false, false);
  EXPECT_EQ(cursor.PhysicalPagesUsed(), pages);

  const TIndexDefinition byName = IndexOn("ByName", {NAME_FIELD}, false);
  cursor.AddSecondaryIndex(byName, false, false, false);
  const int32_t withName = cursor.PhysicalPagesUsed();
  EXPECT_GT(withName, pages);
  cursor.DeleteIndex("ByName");
  cursor.AddSecondaryIndex(byName, false, false, false);
  EXPECT_EQ(cursor.PhysicalPagesUsed(), withName);
  ExpectSoundIndexes(cursor, LiveRecords(cursor));
}

// A primary index is unique, also when its definition does not say so: its key carries no
// record-ID tail, and its size is that of its fields.
TEST_F(IndexBuildTest, APrimaryIndexKeyHasNoRecordIDTail) {
  TDataCursor& cursor = OpenStock(StockSet());
  for (int32_t i = 0; i < 20; ++i) PutRow(cursor, i, "n" + std::to_string(i));
  cursor.AddPrimaryIndex(IndexOn("", {NAME_FIELD, CODE_FIELD}, false), false, false, false);
  const TIndexDefinition* primary = cursor.GetIndexDefinition(PRIMARY_INDEX_POS);
  ASSERT_NE(primary, nullptr);
  EXPECT_TRUE(primary->KeyUnique);
  EXPECT_EQ(primary->KeySize, (1 + STOCK_NAME_LENGTH + 1) + (1 + 4));
  ExpectSoundIndexes(cursor, LiveRecords(cursor));
}

// The dump of a root over two leaves, byte for byte; the statistics of the same tree; and the
// tree with a page met twice: the dump ends with what it had, the statistics and the drop
// raise 8965 and no page is released.
TEST_F(IndexBuildTest, DumpAndStatisticsOfATwoLevelIndex) {
  FDir.SkipTableCensus();  // the tree is damaged on purpose
  TDefinitionSet set = StockSet();
  set.Indexes[PRIMARY_INDEX_POS].KeyFields[0] = NAME_FIELD;
  TDataCursor& cursor = OpenStock(set);
  EXPECT_EQ(cursor.DumpIndex(PRIMARY_INDEX_POS), "");
  for (int32_t i = 1; i <= 12; ++i) {
    PutRow(cursor, i, (i < 10 ? "k0" : "k") + std::to_string(i));
  }

  const std::string rule(30, '=');
  const auto page = [&](const std::string& Heading, int32_t Number,
                        const std::vector<std::pair<std::string, int32_t>>& Keys) {
    std::string text = "\r\n\r\n" + Heading + " # " + std::to_string(Number) + "\r\n" + rule +
                       "\r\nKey Count: " + std::to_string(Keys.size()) +
                       "\r\nTotal Page Size: 0\r\n" + rule + "\r\n";
    for (const auto& [key, pointer] : Keys) {
      text += "\x01" + key + "\r\n\r\nRow/Page Pointer: " + std::to_string(pointer) + "\r\n\r\n";
    }
    return text;
  };
  std::vector<std::pair<std::string, int32_t>> left;
  std::vector<std::pair<std::string, int32_t>> right;
  for (int32_t i = 1; i <= 12; ++i) {
    (i <= 5 ? left : right).emplace_back((i < 10 ? "k0" : "k") + std::to_string(i), i);
  }
  const std::string expected = page("Root Page", 3, {{"k01", 1}, {"k06", 2}}) +
                               page("External Page", 1, left) + page("External Page", 2, right);
  EXPECT_EQ(cursor.DumpIndex(PRIMARY_INDEX_POS), expected);

  // A page holds 1,011 bytes of entries; a key takes 102 bytes (the flag byte and the 101 of
  // the field), 8 more on the root and 4 more on a leaf.
  int32_t internalCount = 0, internalSpace = 0, externalCount = 0, externalSpace = 0, keys = 0;
  cursor.GetIndexFreeSpaceStats(PRIMARY_INDEX_POS, internalCount, internalSpace, externalCount,
                                externalSpace);
  EXPECT_EQ((std::vector<int32_t>{internalCount, internalSpace, externalCount, externalSpace}),
            (std::vector<int32_t>{1, 1011 - 2 * 110, 2, 2 * 1011 - 12 * 106}));
  cursor.GetIndexSpaceStats(PRIMARY_INDEX_POS, internalCount, internalSpace, externalCount,
                            externalSpace, keys);
  EXPECT_EQ(
      (std::vector<int32_t>{internalCount, internalSpace, externalCount, externalSpace, keys}),
      (std::vector<int32_t>{1, 2 * 110, 2, 12 * 106, 12}));

  // The root's second entry leads back to the root.
  TCursorKeyPath path;
  LoadIndexKeyPath(*cursor.DataTable(), PRIMARY_INDEX_POS, path);
  TIndexTree tree(path, *cursor.DataTable(), &cursor);
  {
    TPageRef root(tree);
    bool restart = false;
    ASSERT_TRUE(tree.GetRootPage(root, restart));
    root->SetRecordNumber(2, root->Number());
    root->SetIsDirty(true);
  }
  const int32_t freeHead = tree.GetNextFreePageNumber();
  EXPECT_EQ(cursor.DumpIndex(PRIMARY_INDEX_POS),
            page("Root Page", 3, {{"k01", 1}, {"k06", 3}}) + page("External Page", 1, left));
  EXPECT_EQ(ErrorCodeOf([&] {
              cursor.GetIndexSpaceStats(PRIMARY_INDEX_POS, internalCount, internalSpace,
                                        externalCount, externalSpace, keys);
            }),
            ZELTIM_INDEXCORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { cursor.DeleteIndex(""); }), ZELTIM_INDEXCORRUPT);
  EXPECT_EQ(tree.GetNextFreePageNumber(), freeHead);
  EXPECT_FALSE(cursor.AutoPrimaryIndex());
}

}  // namespace
}  // namespace zeltim::test
