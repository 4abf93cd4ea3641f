// Set-up of the B-tree tests: a table on 1,024-byte index pages whose one secondary index
// covers a string field of a chosen length (so the key size, and with it how many keys a page
// holds, is the test's choice), a key path on that index, the tree on both, keys made from
// numbers, and readers of the pages that the checks look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/btree/btree_index.h"
#include "tests/engine/storage/tables/table_test_fixture.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {

using TKey = std::vector<uint8_t>;

// One page as the checks see it.
struct TPageImage {
  int32_t Number = 0;
  uint8_t Type = 0;
  int32_t Left = 0;
  int32_t Right = 0;
  std::vector<TKey> Keys;
  std::vector<int32_t> Pointers;
  std::vector<int32_t> Counts;
};

class BTreeTest : public TableTest {
 protected:
  // Creates the table, its records 1 to Records and the tree on the index over a string of
  // NameLength characters.
  void MakeTree(uint16_t NameLength, bool Unique, uint8_t Compression, int32_t Records = 64,
                bool NoKeyStatistics = false) {
    std::vector<TFieldDefinition> fields = {SampleField("Id", dtInteger),
                                            SampleField("Name", dtString, 0, NameLength)};
    fields = LaidOut(std::move(fields));
    TIndexDefinition byName = OneFieldIndex(
        "ByName", 2, static_cast<uint16_t>(NameLength + 2 + (Unique ? 0 : KEY_RECORD_ID_SIZE)),
        Unique);
    byName.KeyCompressionType = Compression;
    byName.NoKeyStatistics = NoKeyStatistics;
    TIndexDefinitionSlots indexes{};
    indexes[1] = &byName;
    FTable = &NewTable(OpenDirectory(NewSession()));
    FTable->SetExclusive(true);
    FTable->CreateTable(0, 1, 0, false, "", "Tree", 1024, 512, -1, fields, 1, indexes, false,
                        false);
    for (int32_t i = 1; i <= Records; ++i) AppendRecord(*FTable, i);

    FPath.FIndexName = "ByName";
    FPath.FIndexPos = 1;
    FPath.FKeySize = byName.KeySize;
    FPath.FKeyUnique = Unique;
    FPath.FKeyFieldCount = 1;
    FPath.FKeyFields[0] = 2;
    FPath.FKeyFieldDefinitions[0] = FTable->GetFieldDefinitionByNumber(2);
    FPath.FKeyCompressionType = Compression;
    FPath.FNoKeyStatistics = NoKeyStatistics;
    FNameLength = NameLength;
    FTree = std::make_unique<TIndexTree>(FPath, *FTable, nullptr);
  }

  void TearDown() override {
    FTree.reset();
    BTreeTest::TableTest::TearDown();
  }

  // The key of the text Text with record ID Id (the ID only in a non-unique index).
  TKey KeyOfText(const std::string& Text, int32_t Id = 0) const {
    TKey key(FPath.FKeySize, 0);
    key[0] = 1;
    for (size_t i = 0; i < Text.size() && i < FNameLength; ++i) key[1 + i] = uint8_t(Text[i]);
    if (!FPath.FKeyUnique) {
      const uint32_t sortForm = static_cast<uint32_t>(Id) ^ 0x80000000u;
      for (int i = 0; i < 4; ++i) {
        key[FPath.FKeySize - 4 + i] = uint8_t(sortForm >> (24 - 8 * i));
      }
    }
    return key;
  }

  // "k" and the number in five digits.
  TKey KeyOf(int32_t Value, int32_t Id = 0) const {
    char text[16];
    std::snprintf(text, sizeof text, "k%05d", Value);
    return KeyOfText(text, Id);
  }

  void Insert(const TKey& Key, int32_t Record) { FTree->InsertIndexKey(Key.data(), Record); }

  TPageImage ReadPage(int32_t Number) {
    TPageRef page(*FTree);
    EXPECT_TRUE(FTree->GetPage(Number, page));
    TPageImage image;
    image.Number = Number;
    image.Type = page->PageType();
    image.Left = page->LeftNumber();
    image.Right = page->RightNumber();
    for (int32_t k = 1; k <= page->NumberOfKeys(); ++k) {
      image.Keys.emplace_back(page->GetKey(k), page->GetKey(k) + FPath.FKeySize);
      image.Pointers.push_back(page->GetRecordNumber(k));
      image.Counts.push_back(page->GetLowerKeyCount(k));
    }
    return image;
  }

  int32_t Root() const { return FTree->GetRootPageNumber(); }

  // The pages of one level, left to right, found down the leftmost path (level 1 the root).
  std::vector<TPageImage> Level(int32_t Depth) {
    int32_t number = Root();
    for (int32_t d = 1; d < Depth; ++d) number = ReadPage(number).Pointers.front();
    std::vector<TPageImage> pages;
    for (; number != 0 && pages.size() <= 10000; number = pages.back().Right) {
      pages.push_back(ReadPage(number));
    }
    return pages;
  }

  // Levels of the tree: 1 for a single leaf.
  int32_t Depth() {
    int32_t depth = 1;
    for (TPageImage page = ReadPage(Root()); page.Type <= PAGE_INTERNAL;
         page = ReadPage(page.Pointers.front())) {
      ++depth;
    }
    return depth;
  }

  // Every key along the leaf chain, left to right.
  std::vector<TKey> LeafKeys() {
    std::vector<TKey> keys;
    if (Root() == 0) return keys;
    for (const TPageImage& leaf : Level(Depth()))
      keys.insert(keys.end(), leaf.Keys.begin(), leaf.Keys.end());
    return keys;
  }

  TDataTable* FTable = nullptr;
  TCursorKeyPath FPath;
  uint16_t FNameLength = 0;
  std::unique_ptr<TIndexTree> FTree;
};

}  // namespace zeltim::test
