// Keys that arrive in ascending order: a tree kept from insert to insert searches the pages of
// the right edge from their last key first, and must leave every byte of the index file as a
// tree that searches each page afresh does, through splits at every level, duplicates of a
// non-unique index, keys out of order and inserts taken back.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/btree/btree_index.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/index/index_header.h"
#include "tests/engine/storage/btree/btree_test_tree.h"

namespace zeltim::test {
namespace {

struct AscendingCase {
  const char* Name;
  uint16_t NameLength;
  bool Unique;
  uint8_t Compression;
  int32_t Keys;
};

struct TAscendingStep {
  enum TKind {
    Insert,
    // An insert of a key the unique index holds: refused, nothing changes.
    Refused,
    // An insert inside a tree change that ends without its commit.
    TakenBack,
    // An insert inside the index file's journal, which is rolled back.
    JournalTakenBack,
  };
  TKind Kind;
  int32_t Value;
  int32_t Id;
};

// Ascending keys, with every seventh key twice more (by ascending record IDs in a non-unique
// index, refused by a unique one), now and then a key below the last, and inserts above it
// that are taken back.
std::vector<TAscendingStep> AscendingStepsOf(const AscendingCase& Case) {
  std::vector<TAscendingStep> steps;
  int32_t id = 0;
  for (int32_t i = 1; i <= Case.Keys; ++i) {
    const int32_t value = 10 * i;
    steps.push_back({TAscendingStep::Insert, value, ++id});
    if (i % 7 == 0) {
      if (Case.Unique) {
        steps.push_back({TAscendingStep::Refused, value, ++id});
      } else {
        steps.push_back({TAscendingStep::Insert, value, ++id});
        steps.push_back({TAscendingStep::Insert, value, ++id});
      }
    }
    if (i % 50 == 25) steps.push_back({TAscendingStep::Insert, 10 * (i / 2) + 5, ++id});
    if (i % 50 == 30) steps.push_back({TAscendingStep::TakenBack, value + 5, ++id});
    if (i % 50 == 40) steps.push_back({TAscendingStep::JournalTakenBack, value + 5, ++id});
  }
  return steps;
}

constexpr int32_t ASCENDING_RECORDS = 16;

class BTreeAscendingTest : public TableTest, public ::testing::WithParamInterface<AscendingCase> {
 protected:
  // The key of Value with record ID Id (the ID only in a non-unique index).
  TKey KeyOf(const TCursorKeyPath& Path, int32_t Value, int32_t Id) const {
    char text[16];
    std::snprintf(text, sizeof text, "k%05d", Value);
    TKey key(Path.FKeySize, 0);
    key[0] = 1;
    for (size_t i = 0; text[i] != 0 && i < GetParam().NameLength; ++i) key[1 + i] = text[i];
    if (!Path.FKeyUnique) {
      const uint32_t sortForm = static_cast<uint32_t>(Id) ^ 0x80000000u;
      for (int i = 0; i < 4; ++i) key[Path.FKeySize - 4 + i] = uint8_t(sortForm >> (24 - 8 * i));
    }
    return key;
  }

  // Makes table Name with the case's index, runs every step on it and answers the index
  // file's bytes. KeepTree: one tree for every step; else a new tree for each, which knows
  // nothing of where the keys before went.
  std::string Run(const std::string& Name, bool KeepTree) {
    const AscendingCase& c = GetParam();
    std::vector<TFieldDefinition> fields = {SampleField("Id", dtInteger),
                                            SampleField("Name", dtString, 0, c.NameLength)};
    fields = LaidOut(std::move(fields));
    TIndexDefinition byName = OneFieldIndex(
        "ByName", 2, static_cast<uint16_t>(c.NameLength + 2 + (c.Unique ? 0 : KEY_RECORD_ID_SIZE)),
        c.Unique);
    byName.KeyCompressionType = c.Compression;
    TIndexDefinitionSlots indexes{};
    indexes[1] = &byName;
    TDataTable& table = NewTable(OpenDirectory(NewSession()), Name);
    table.SetExclusive(true);
    table.CreateTable(0, 1, 0, false, "", "Tree", 1024, 512, -1, fields, 1, indexes, false, false);
    for (int32_t i = 1; i <= ASCENDING_RECORDS; ++i) AppendRecord(table, i);

    TCursorKeyPath path;
    path.FIndexName = "ByName";
    path.FIndexPos = 1;
    path.FKeySize = byName.KeySize;
    path.FKeyUnique = c.Unique;
    path.FKeyFieldCount = 1;
    path.FKeyFields[0] = 2;
    path.FKeyFieldDefinitions[0] = table.GetFieldDefinitionByNumber(2);
    path.FKeyCompressionType = c.Compression;

    std::unique_ptr<TIndexTree> kept;
    const auto tree = [&]() -> TIndexTree& {
      if (!KeepTree || kept == nullptr) {
        kept.reset();
        kept = std::make_unique<TIndexTree>(path, table, nullptr);
      }
      return *kept;
    };
    int32_t keys = 0;
    for (const TAscendingStep& step : AscendingStepsOf(c)) {
      const TKey key = KeyOf(path, step.Value, step.Id);
      const int32_t record = step.Id % ASCENDING_RECORDS + 1;
      switch (step.Kind) {
        case TAscendingStep::Insert:
          tree().InsertIndexKey(key.data(), record);
          ++keys;
          break;
        case TAscendingStep::Refused:
          EXPECT_FALSE(tree().InsertNewIndexKey(key.data(), record)) << step.Value;
          break;
        case TAscendingStep::TakenBack: {
          TIndexTree& changed = tree();
          TTreeChange change(changed);
          changed.InsertIndexKey(key.data(), record);
          break;
        }
        case TAscendingStep::JournalTakenBack:
          table.IndexFile().OpenJournal();
          tree().InsertIndexKey(key.data(), record);
          table.IndexFile().RollbackJournal();
          break;
      }
    }
    TIndexTree& last = tree();
    EXPECT_TRUE(last.VerifyIndexSubtree(last.GetRootPageNumber(), nullptr, keys));
    // Splits at several levels: the root is three or more levels above the leaves.
    TPageRef page(last);
    int32_t depth = 1;
    EXPECT_TRUE(last.GetPage(last.GetRootPageNumber(), page));
    while (!page->IsLeaf() && depth < MAX_INDEX_LEVELS) {
      EXPECT_TRUE(last.GetPage(page->GetRecordNumber(1), page));
      ++depth;
    }
    page.reset();
    EXPECT_GE(depth, 3);
    kept.reset();
    table.FlushBuffers(false, false, false, false, false);
    return ReadFileContents(FDir.File(Name + ".idx")).substr(INDEX_PAGES_START);
  }
};

TEST_P(BTreeAscendingTest, KeptTreeLeavesTheSameBytesAsATreePerInsert) {
  const std::string fresh = Run("fresh", false);
  const std::string kept = Run("kept", true);
  ASSERT_EQ(fresh.size(), kept.size());
  // The first page that differs, rather than two images of many kilobytes.
  const int32_t pageSize = 1024;
  for (size_t at = 0; at < fresh.size(); at += pageSize) {
    ASSERT_TRUE(fresh.compare(at, pageSize, kept, at, pageSize) == 0)
        << "page " << at / pageSize + 1 << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BTreeAscendingTest,
    ::testing::Values(AscendingCase{"UniqueThreeToAPage", 298, true, KEY_COMPRESSION_NONE, 160},
                      AscendingCase{"NonUniqueThreeToAPage", 294, false, KEY_COMPRESSION_NONE, 160},
                      AscendingCase{"UniqueSmallBoth", 8, true, KEY_COMPRESSION_BOTH, 6000},
                      AscendingCase{"NonUniqueSmallLead", 8, false, KEY_COMPRESSION_LEAD, 6000},
                      AscendingCase{"NonUniqueTrail", 40, false, KEY_COMPRESSION_TRAIL, 600},
                      AscendingCase{"NonUniqueSmallBoth", 8, false, KEY_COMPRESSION_BOTH, 6000}),
    [](const ::testing::TestParamInfo<AscendingCase>& Info) { return Info.param.Name; });

}  // namespace
}  // namespace zeltim::test
