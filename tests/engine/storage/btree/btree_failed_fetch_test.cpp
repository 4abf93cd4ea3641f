// Changes of the B-tree that fail at each page they fetch in turn, as a read error or a failed
// write to make room in the cache would fail them: every page the change had counted or
// changed by then must be back as it was, in the file, in the cache and in the tree, whether
// the tree puts it back alone or inside a record change's journal.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/btree/index_page_store.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/tables/data_table.h"
#include "tests/engine/storage/btree/btree_test_tree.h"

namespace zeltim::test {
namespace {

// Unique keys of 300 bytes: three to any page, so that a few keys make a deep tree whose
// changes split, merge and balance pages at every level.
constexpr uint16_t THREE_KEYS_A_PAGE = 298;

// Thrown by the planted failure, and by nothing else.
struct TPlantedFailure {};

// The table's pages, the FailAt-th fetch from the last Arm on failing.
class TFailingFetches : public TIndexPageStore {
 public:
  explicit TFailingFetches(TIndexPageStore& Table) : FTable(Table) {}

  void Arm(int32_t FailAt) {
    FFailAt = FailAt;
    FFetches = 0;
  }

  bool GetPage(TBufferCursor* DataCursor, uint8_t DefinitionPos, int32_t PageNum,
               TPage*& PageToGet) override {
    if (++FFetches == FFailAt) throw TPlantedFailure{};
    return FTable.GetPage(DataCursor, DefinitionPos, PageNum, PageToGet);
  }
  void PutPage(TPage* Page) override { FTable.PutPage(Page); }
  std::unique_ptr<TPage> CreatePage(uint8_t IndexPos) override {
    return FTable.CreatePage(IndexPos);
  }
  int32_t GetRootPageNumber(uint8_t IndexPos) const override {
    return FTable.GetRootPageNumber(IndexPos);
  }
  void SetRootPageNumber(uint8_t IndexPos, int32_t Value) override {
    FTable.SetRootPageNumber(IndexPos, Value);
  }
  int32_t GetDataRootPageNumber(uint8_t IndexPos) const override {
    return FTable.GetDataRootPageNumber(IndexPos);
  }
  void SetDataRootPageNumber(uint8_t IndexPos, int32_t Value) override {
    FTable.SetDataRootPageNumber(IndexPos, Value);
  }
  int32_t GetNextFreePageNumber() const override { return FTable.GetNextFreePageNumber(); }
  void SetNextFreePageNumber(int32_t Value) override { FTable.SetNextFreePageNumber(Value); }
  int32_t FreePageListHead() const override { return FTable.FreePageListHead(); }
  TIndexDefinition* GetIndexDefinition(uint8_t IndexPos) override {
    return FTable.GetIndexDefinition(IndexPos);
  }
  int32_t RecordCount() const override { return FTable.RecordCount(); }
  int32_t PhysicalRecordsUsed() const override { return FTable.PhysicalRecordsUsed(); }
  int32_t PhysicalPagesUsed() const override { return FTable.PhysicalPagesUsed(); }
  int32_t IndexPageBufferSize() const override { return FTable.IndexPageBufferSize(); }
  std::string ProperDataDirectoryName() const override { return FTable.ProperDataDirectoryName(); }
  std::string ProperTableName() const override { return FTable.ProperTableName(); }

 private:
  TIndexPageStore& FTable;
  int32_t FFailAt = 0;
  int32_t FFetches = 0;
};

struct TChange {
  std::string Name;
  std::function<void()> Run;
};

class BTreeFailedFetchTest : public BTreeTest {
 protected:
  // Every page of the index as the cache shows it, from page 1 to Pages.
  std::string CachedPages(int32_t Pages) {
    std::string shown;
    for (int32_t number = 1; number <= Pages; ++number) {
      const TPageImage page = ReadPage(number);
      shown += std::to_string(number) + ":" + std::to_string(page.Type) + "," +
               std::to_string(page.Left) + "," + std::to_string(page.Right);
      for (size_t k = 0; k < page.Keys.size(); ++k) {
        shown += " " + std::string(page.Keys[k].begin(), page.Keys[k].end()) + "/" +
                 std::to_string(page.Pointers[k]) + "/" + std::to_string(page.Counts[k]);
      }
      shown += "\n";
    }
    return shown;
  }

  // The changes below, each failed at every fetch in turn until it succeeds. InJournal runs
  // each inside the index file's journal, as a record change does: the tree then leaves the
  // pages to the journal, which copies a page only when the change first writes it and keeps
  // just the bytes of the counts the descent moves.
  void FailEveryChangeAtEveryFetch(bool InJournal);
};

void BTreeFailedFetchTest::FailEveryChangeAtEveryFetch(bool InJournal) {
  MakeTree(THREE_KEYS_A_PAGE, true, KEY_COMPRESSION_NONE);
  std::set<int32_t> keys;
  for (int32_t value = 10; value <= 300; value += 10) {
    Insert(KeyOf(value), 1);
    keys.insert(value);
  }
  ASSERT_GE(Depth(), 4);
  TFailingFetches store(*FTable);
  TIndexTree tree(FPath, store, nullptr);
  // The pages as the file holds them; the header's stamp rises with every flush that writes.
  const auto pages = [this] {
    FTable->FlushBuffers(false, false, false, false, false);
    return FileImages()[1].substr(INDEX_PAGES_START);
  };

  std::vector<TChange> changes;
  const auto insert = [&](int32_t Value) {
    changes.push_back({"insert " + std::to_string(Value), [&, Value] {
                         tree.InsertIndexKey(KeyOf(Value).data(), 1);
                         keys.insert(Value);
                       }});
  };
  const auto remove = [&](int32_t Value) {
    changes.push_back({"delete " + std::to_string(Value), [&, Value] {
                         tree.DeleteIndexKey(KeyOf(Value).data());
                         keys.erase(Value);
                       }});
  };
  // Splits carried up from the middle, new first keys up the left edge, splits at the right.
  for (int32_t value : {155, 156, 157, 158, 159, 151, 152, 153, 5, 4, 3, 2, 305, 306, 307}) {
    insert(value);
  }
  // Emptied leaves unlinked, internal pages merged and balanced, first keys replaced, a new
  // key taking a freed page.
  for (int32_t value : {150, 151, 152, 153, 155, 156, 157, 158, 159, 2,   3,  4,
                        5,   10,  20,  30,  40,  50,  60,  70,  300, 305, 306}) {
    remove(value);
  }
  insert(45);
  changes.push_back({"replace 100 by 301", [&] {
                       tree.ReplaceIndexKey(KeyOf(100).data(), KeyOf(301).data(), 1);
                       keys.erase(100);
                       keys.insert(301);
                     }});

  TIndexFile& file = FTable->IndexFile();
  for (const TChange& change : changes) {
    SCOPED_TRACE(change.Name);
    int32_t failAt = 1;
    for (;; ++failAt) {
      const std::string before = pages();
      const int32_t root = Root();
      const int32_t used = FTable->PhysicalPagesUsed();
      const std::string cached = CachedPages(used);
      store.Arm(failAt);
      bool failed = false;
      if (InJournal) file.OpenJournal();
      try {
        change.Run();
        if (InJournal) file.CommitJournal();
      } catch (const TPlantedFailure&) {
        if (InJournal) file.RollbackJournal();
        failed = true;
      }
      store.Arm(0);
      if (!failed) break;
      ASSERT_EQ(CachedPages(used), cached) << "failed at fetch " << failAt;
      if (InJournal) {
        // The journal drops the pages the change appended, and leaves every page it put back
        // as clean as it found it.
        ASSERT_EQ(FTable->PhysicalPagesUsed(), used) << "failed at fetch " << failAt;
        for (TBuffer* page = file.FirstBuffer(); page != nullptr; page = page->NextBuffer()) {
          ASSERT_FALSE(page->IsDirty()) << "page " << page->Number() << ", fetch " << failAt;
        }
      }
      // Pages the tree alone appended are left over, on the free list.
      const std::string after = pages();
      ASSERT_GE(after.size(), before.size());
      ASSERT_TRUE(after.substr(0, before.size()) == before) << "failed at fetch " << failAt;
      ASSERT_EQ(Root(), root) << "failed at fetch " << failAt;
    }
    EXPECT_GT(failAt, 2);
    std::vector<TKey> expected;
    for (int32_t value : keys) expected.push_back(KeyOf(value));
    ASSERT_EQ(LeafKeys(), expected);
    ASSERT_TRUE(FTree->VerifyIndexSubtree(Root(), nullptr, static_cast<int32_t>(keys.size())));
  }
}

TEST_F(BTreeFailedFetchTest, AChangeThatFailsAtAnyFetchLeavesEveryPageAsItWas) {
  FailEveryChangeAtEveryFetch(false);
}

TEST_F(BTreeFailedFetchTest, InsideTheJournalAFailedChangeLeavesEveryPageAndMarkAsItWas) {
  FailEveryChangeAtEveryFetch(true);
}

}  // namespace
}  // namespace zeltim::test
