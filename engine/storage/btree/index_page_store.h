// What the B-tree needs of the open table whose index it works on: the index pages through
// the table's block cache, the root and free-page numbers kept in the index file's header,
// the definitions, and the sizes and names its checks and errors report. The shared open
// table provides it; the tree needs nothing else of the table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zeltim {

class TBufferCursor;
class TPage;
struct TIndexDefinition;

class TIndexPageStore {
 public:
  virtual ~TIndexPageStore() = default;

  // A page of index DefinitionPos from the cache, held until PutPage; false when the cache
  // found the table changed by another process (the caller starts over).
  virtual bool GetPage(TBufferCursor* DataCursor, uint8_t DefinitionPos, int32_t PageNum,
                       TPage*& PageToGet) = 0;
  virtual void PutPage(TPage* Page) = 0;
  // A page buffer of index IndexPos outside the cache.
  virtual std::unique_ptr<TPage> CreatePage(uint8_t IndexPos) = 0;

  virtual int32_t GetRootPageNumber(uint8_t IndexPos) const = 0;
  virtual void SetRootPageNumber(uint8_t IndexPos, int32_t Value) = 0;
  virtual int32_t GetDataRootPageNumber(uint8_t IndexPos) const = 0;
  virtual void SetDataRootPageNumber(uint8_t IndexPos, int32_t Value) = 0;
  // The page a new page takes: the head of the free list, else the next page at the end.
  virtual int32_t GetNextFreePageNumber() const = 0;
  virtual void SetNextFreePageNumber(int32_t Value) = 0;
  // The head of the free-page list alone, 0 when the list is empty.
  virtual int32_t FreePageListHead() const = 0;
  virtual TIndexDefinition* GetIndexDefinition(uint8_t IndexPos) = 0;

  virtual int32_t RecordCount() const = 0;
  virtual int32_t PhysicalRecordsUsed() const = 0;
  virtual int32_t PhysicalPagesUsed() const = 0;
  virtual int32_t IndexPageBufferSize() const = 0;
  virtual std::string ProperDataDirectoryName() const = 0;
  virtual std::string ProperTableName() const = 0;
};

}  // namespace zeltim
