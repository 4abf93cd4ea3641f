// TIndexTree, the B-tree of one index of an open table as a cursor works on it: pages through
// the table's block cache, the free-page list, key searches, stepping along the leaves,
// sequence numbers, key ranges, consistency checks, and inserting and removing keys.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/cache/buffer_cursor.h"
#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/index/index_page.h"

namespace zeltim {

class TDataBitmap;
class TIndexPageStore;
class TIndexTree;

// A page fetched from the block cache, returned to it when the holder lets go.
class TPageRef {
 public:
  explicit TPageRef(TIndexTree& Tree) : FTree(&Tree) {}
  ~TPageRef() { reset(); }
  TPageRef(const TPageRef&) = delete;
  TPageRef& operator=(const TPageRef&) = delete;

  TPage* get() const { return FPage; }
  TPage* operator->() const { return FPage; }
  TPage& operator*() const { return *FPage; }
  explicit operator bool() const { return FPage != nullptr; }
  // Returns the page held (if any) and holds Page instead.
  void reset(TPage* Page = nullptr) noexcept;
  void swap(TPageRef& Other) noexcept { std::swap(FPage, Other.FPage); }

 private:
  TIndexTree* FTree;
  TPage* FPage = nullptr;
};

// Works on the key path of a cursor (its current index, position, range, filters and the
// level stack of an insert or delete), on the shared table's index file and, for change
// detection on cache misses, on the cursor's TBufferCursor (nullptr for none).
//
// Keys are numbered 1..N in key order; the sequence number of a key is counted from the
// lower-key counts of the internal entries left of the path to it. Walks that fetch pages
// report Restart when the cache found the table changed by another process: the walk gives
// up and is repeated once the cursor has caught up. Insert and delete run under the table's
// write lock and treat such a report as corruption.
//
// Every descent stops at 64 levels and every walk along a level at the number of pages in
// use, raising 8965, so that a damaged tree can neither loop nor exhaust the stack.
//
// An insert, delete or replace that raises gives back every page and header value it
// changed before the error leaves it: the index stays as it was.
class TIndexTree {
 public:
  // A key path without a current page gets one owned by the tree for its lifetime.
  TIndexTree(TCursorKeyPath& KeyPath, TIndexPageStore& Table, TBufferCursor* Cursor);
  virtual ~TIndexTree();
  TIndexTree(const TIndexTree&) = delete;
  TIndexTree& operator=(const TIndexTree&) = delete;

  TCursorKeyPath& KeyPath() { return FKeyPath; }
  TIndexPageStore& Table() { return FTable; }

  // ---- Pages (btree_pages.cpp) ----
  int32_t GetRootPageNumber() const;
  void SetRootPageNumber(int32_t Value);
  int32_t GetDataRootPageNumber() const;
  void SetDataRootPageNumber(int32_t Value);
  // The head of the free list, or the page appended next when the list is empty.
  int32_t GetNextFreePageNumber() const;
  void SetNextFreePageNumber(int32_t Value);
  // Page PageNum of the current index (of the full-text slot for GetDataPage), the one held
  // before returned; false, holding none, when the cache found the table changed. 8965 for
  // a number that names no page in use.
  bool GetPage(int32_t PageNum, TPageRef& Page);
  bool GetDataPage(int32_t PageNum, TPageRef& Page);
  void PutPage(TPage* Page) noexcept;
  // A private page object, initialised for the current index.
  std::unique_ptr<TPage> CreatePage() const;
  // False with Restart false for an empty index, with Restart true after a change; 8965 for a
  // root that is not a root page with keys.
  bool GetRootPage(TPageRef& Page, bool& Restart);
  // The first page of the full-text parameter chain; false when there is none.
  bool GetFirstDataPage(TPageRef& Page);
  // The head of the free list (or a new page at the end), zeroed for the current index.
  void AllocatePage(TPageRef& Page);
  void AllocateDataPage(TPageRef& Page);
  // Puts the page at the head of the free list.
  void ReleasePage(TPage& Page);

  // The level stack of an insert or delete; level 1 is the root.
  int32_t GetLevelKeyCounter() const;
  void SetLevelKeyCounter(int32_t Value);
  // The level stack's entry in Parent, taken after stepping up to it; 8965 unless that entry
  // leads to Child, so a damaged stack or tree never changes the wrong entry.
  int32_t ParentEntryOf(const TPage& Parent, const TPage& Child) const;
  int32_t GetLevelParentPage() const;
  void SetLevelParentPage(int32_t Value);
  void ClearLevelKeyCounters();
  void ClearParentPages();
  // 8965 past 64 levels.
  void DescendIndexLevel();
  void AscendIndexLevel();

  bool IsUniqueIndex(uint8_t IndexPos);
  const uint8_t* GetCurrentKey() const;
  [[noreturn]] void RaiseKeyViolation() const;
  [[noreturn]] void RaiseCorrupt() const;

  // ---- Searches (btree_search.cpp) ----
  // Positions on a key equal to Key: over the whole key in a unique index, without the
  // record-ID tail in a non-unique one.
  bool FindKeyPosition(const uint8_t* Key);
  // Whether the index holds Key (whole key); the position stays.
  bool SearchKey(const uint8_t* Key);
  bool KeyExists(const uint8_t* Key) { return SearchKey(Key); }
  // Positions on Key with its sequence number.
  bool FindKeySequence(const uint8_t* Key, bool& Restart);
  // Descends to the leaf entry of the first key not below Key (the last key when every key
  // is below it), counting its sequence number; whether that key equals Key. Page is empty
  // for an empty index, and after a reported change with Restart set.
  bool DescendToNearestKey(const uint8_t* Key, TPageRef& Page, int32_t& KeyCounter,
                           int32_t& Sequence, bool& Restart);

  // The binary searches of one page; 8965 for a page without keys. On an internal page each
  // ends on the entry whose child covers the key. On a leaf: SearchPage, SearchPageCounted
  // without Nearest, the range-end and delete searches on the last key below it (or entry
  // 1), the range-begin searches and SearchPageCounted with Nearest on the first key not
  // below it (or the last), the insert search on the entry after which it goes (0: in
  // front). The counted ones add the keys before the entry to Sequence.
  bool SearchPage(const TPage& Page, const uint8_t* Key, int32_t Length, int32_t& KeyCounter);
  bool SearchPageCounted(const TPage& Page, const uint8_t* Key, bool Nearest, int32_t& KeyCounter,
                         int32_t& Sequence);
  void CountToRangeBegin(const TPage& Page, const uint8_t* Key, int32_t& KeyCounter,
                         int32_t& Sequence);
  void CountToRangeEnd(const TPage& Page, const uint8_t* Key, int32_t& KeyCounter,
                       int32_t& Sequence);
  int32_t SearchPageForRangeBegin(const TPage& Page, const uint8_t* Key);
  int32_t SearchPageForRangeEnd(const TPage& Page, const uint8_t* Key);
  // Equal: the page holds a key equal to Key (on a leaf, where the key would go, or the key
  // itself for a delete).
  int32_t SearchPageForDelete(const TPage& Page, const uint8_t* Key, bool& Equal);
  // AboveAllLikely: the key is likely above every key of the page; the answer is the same,
  // found with one compare when it is.
  int32_t SearchPageForInsert(const TPage& Page, const uint8_t* Key, bool& Equal,
                              bool AboveAllLikely = false);
  void PositionOnFirstPageKey(const TPage& Page, int32_t& KeyCounter, int32_t& Sequence);
  void PositionOnLastPageKey(const TPage& Page, int32_t& Sequence, int32_t& KeyCounter);

  // ---- Steps and positions (btree_steps.cpp) ----
  // One key forward or back along the leaves; Moved tells whether a step took place.
  bool StepToRightPage(TPageRef& Page, bool& Restart, int32_t& KeyCounter);
  bool StepToLeftPage(TPageRef& Page, bool& Restart, int32_t& KeyCounter);
  bool StepNextKey(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                   int32_t& KeyCounter);
  bool StepPriorKey(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                    int32_t& KeyCounter);
  bool StepNextKeyInRange(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                          int32_t& KeyCounter);
  bool StepPriorKeyInRange(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                           int32_t& KeyCounter);
  bool StepNextKeyInRangeAndFilter(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                                   int32_t& KeyCounter);
  bool StepPriorKeyInRangeAndFilter(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                                    int32_t& KeyCounter);
  bool StepNextKeyInFilter(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                           int32_t& KeyCounter);
  bool StepPriorKeyInFilter(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                            int32_t& KeyCounter);

  // Positions on the record at visible position Value (1-based, inside range and filters).
  void GoToSequenceNumber(int32_t Value);
  bool SearchPageBySequence(const TPage& Page, int32_t Target, int32_t& KeyCounter,
                            int32_t& Sequence);
  // In physical order: the live record nearest to Value.
  void GoToPhysicalRecord(int32_t Value);

  // What the tree needs of the cursor's navigation; the cursor replaces them with its own.
  // Records visible through range and filters.
  virtual int32_t VisibleRecordCount() const;
  virtual void ClearPosition();
  // The first (last) key inside the range whose record passes the filters, with its
  // sequence number; the position is cleared when there is none.
  virtual void MoveToFirstRecord();
  virtual void MoveToLastRecord();
  virtual void ResyncPhysicalPosition();
  // Rebuilds the sorted list of the keys that pass the filters; the cursor does.
  virtual void BuildFilterKeys() {}

  // ---- Ranges (btree_ranges.cpp) ----
  void SetRangeBeginKey(const uint8_t* Key);
  void SetRangeEndKey(const uint8_t* Key);
  void ActivateRange() { FKeyPath.FRangeInEffect = true; }
  void ClearRange();
  void CalcRangeSequenceNumbers();
  bool SearchPageInRange(const TPage& Page, const uint8_t* Key, bool Nearest, int32_t& KeyCounter,
                         int32_t& Sequence, const uint8_t* EndKey);
  // Sets the bit of every record from the current leaf entry up to EndKey.
  void MarkKeyRangeInBitmap(TPageRef& Page, TDataBitmap& Bitmap, bool& Restart, int32_t& KeyCounter,
                            const uint8_t* EndKey);
  // Entries from Start whose record numbers run on one by one, at most MaxCount.
  int32_t CountSequentialRecordNumbers(const TPage& Page, int32_t MaxCount, int32_t Start,
                                       bool Forward);

  // ---- Checks (btree_verify.cpp) ----
  bool VerifyKeyEntry(const uint8_t* Key, int32_t RecordNumber);
  // The subtree under PageNum: keys in order, each entry's key the first key of its child,
  // record numbers of the data file, and (with key statistics) ExpectedCount keys in all
  // (-1: not checked). ParentKey nullptr: none to compare.
  bool VerifyIndexSubtree(int32_t PageNum, const uint8_t* ParentKey, int32_t ExpectedCount);

  // ---- Insert and delete (btree_insert.cpp, btree_delete.cpp) ----
  void AddIndexKey(const uint8_t* Key, int32_t RecordNumber) { InsertIndexKey(Key, RecordNumber); }
  void InsertIndexKey(const uint8_t* Key, int32_t RecordNumber);
  // As InsertIndexKey, unless the index holds a key equal to Key: then false, and the tree is
  // left as it was. The one descent that finds the key's place answers the question, so a
  // unique index needs no search of its own before the insert.
  bool InsertNewIndexKey(const uint8_t* Key, int32_t RecordNumber);
  void InsertPageKey(TPage& Page, const uint8_t* Key, int32_t LowerKeyCount, int32_t Pointer);
  void SplitPage(TPage& Page, TPage& NewPage);
  void UpdateParentKey(const uint8_t* NewKey);
  // 8965 when OldKey (Key) is not in the index, changing nothing. With RefuseEqual, false when
  // another key equal to NewKey is in the index: the removal of OldKey is then undone with the
  // change scope (or, when the index file's journal is open, with the journal's rollback,
  // which the caller must then run).
  bool ReplaceIndexKey(const uint8_t* OldKey, const uint8_t* NewKey, int32_t RecordNumber,
                       bool RefuseEqual = false);
  // 8965 when Key is not in the index, changing nothing.
  void DeleteIndexKey(const uint8_t* Key);
  void RemovePageKey(TPage& Page);
  void BalanceWithLeftPage(TPage& Page, TPage& Sibling);
  void BalanceWithRightPage(TPage& Page, TPage& Sibling);
  void MergeIntoLeftPage(TPage& Page, TPage& Sibling);
  void MergeIntoRightPage(TPage& Page, TPage& Sibling);

 protected:
  // Compares two keys of the current index over Length bytes (KeySize when 0).
  int32_t Compare(const uint8_t* Key1, const uint8_t* Key2, int32_t Length = 0) const;
  // The page becomes the cursor's position at KeyCounter.
  void TakePosition(const TPage& Page, int32_t KeyCounter, int32_t Sequence);
  bool RecordPasses(const TPage& Page, int32_t KeyCounter) const;

 private:
  friend class TTreeChange;
  friend class TLevelWalk;
  struct TUndoLog;

  // Fetches a page of the current index that must exist; a reported change raises 8965.
  void FetchPage(int32_t PageNum, TPageRef& Page);
  // Replaces Page by the child of its entry KeyCounter one level down (Level counts the
  // levels, 8965 past 64); false after a reported change. 8965 for a child that is no
  // internal page or leaf with keys.
  bool DescendToChild(TPageRef& Page, int32_t KeyCounter, int32_t& Level);
  bool FetchForSlot(uint8_t Slot, int32_t PageNum, TPageRef& Page);
  // Descends from the root to the leaf where Key is inserted or from which it is deleted,
  // held in Page, keeping the path in the level stack and counting the key in or out of
  // every internal entry passed. An insert whose leaf holds an equal key stops there with
  // RefuseEqual, and a delete whose leaf lacks the key always: false, and nothing counted.
  // False with Page empty for an empty index. Only inside a change scope, which holds the
  // pages passed and saves the leaf whole, ready to be changed.
  bool DescendForChange(TPageRef& Page, const uint8_t* Key, bool Inserting,
                        bool RefuseEqual = false);
  // Moves Page to its sibling leaf Sibling (0: none), on its first or last key.
  bool StepToSiblingPage(TPageRef& Page, int32_t Sibling, bool ToFirstKey, bool& Restart,
                         int32_t& KeyCounter);
  // Counts one step along a level inside a bounded walk.
  void CountLevelStep();
  void InsertFirstKey(const uint8_t* Key, int32_t RecordNumber);
  bool InsertKeyUnlessEqual(const uint8_t* Key, int32_t RecordNumber, bool RefuseEqual);
  void GrowRoot(TPage& Page, TPage& NewPage);
  void SplitUpwards(TPage& Page);
  void RebalanceInternalPage(TPage& Page);
  void CollapseRoot(TPage& Root);
  void RemoveEmptyPage(TPage& Page);
  bool VerifySubtree(int32_t PageNum, const uint8_t* ParentKey, int32_t ExpectedCount,
                     int32_t Level, int32_t& PagesSeen);
  // Moves the last entry of Page to the front of NewPage, or the first of NewPage to the end
  // of Page, keeping the compression counts and sizes of both.
  void ShiftEntryRight(TPage& Page, TPage& NewPage);
  void ShiftEntryLeft(TPage& Page, TPage& NewPage);
  // Steps in the way the cursor's range and filters ask for.
  bool StepNextVisible(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                       int32_t& KeyCounter);
  bool StepPriorVisible(TPageRef& Page, int32_t& Sequence, bool& Moved, bool& Restart,
                        int32_t& KeyCounter);
  bool GoToFilterKeySequence(int32_t Value);
  bool GoToIndexSequence(int32_t Value);
  bool CalcRangeBegin(int32_t& Value);
  bool CalcRangeEnd(int32_t& Value);

  TCursorKeyPath& FKeyPath;
  TIndexPageStore& FTable;
  TBufferCursor* FCursor;
  std::unique_ptr<TPage> FOwnedCurrentPage;
  std::unique_ptr<TUndoLog> FUndo;
  int32_t FWalkDepth = 0;
  int32_t FWalkSteps = 0;
  // By index slot: whether the last insert went after the last key of the tree. Only a hint
  // of where the next key will go; a wrong one costs a compare.
  std::bitset<256> FInsertsAtEnd;
};

// Makes the insert or delete it spans all-or-nothing: the pages fetched while it is active
// are saved before they change (those a descent only counts, by their counts), and unless
// Commit is called the saved pages, the root and the free list are put back (pages appended
// meanwhile join the free list). Nested scopes join the outer.
class TTreeChange {
 public:
  explicit TTreeChange(TIndexTree& Tree);
  ~TTreeChange();
  TTreeChange(const TTreeChange&) = delete;
  TTreeChange& operator=(const TTreeChange&) = delete;
  void Commit() { FCommitted = true; }

 private:
  TIndexTree& FTree;
  bool FOwner = false;
  bool FCommitted = false;
};

// Goes one level up the level stack for the life of the guard, to work on a parent.
class TLevelUp {
 public:
  explicit TLevelUp(TCursorKeyPath& Path) : FPath(Path), FLevel(Path.FCurIndexLevel) {
    if (FPath.FCurIndexLevel > 1) --FPath.FCurIndexLevel;
  }
  ~TLevelUp() { FPath.FCurIndexLevel = FLevel; }
  TLevelUp(const TLevelUp&) = delete;
  TLevelUp& operator=(const TLevelUp&) = delete;

 private:
  TCursorKeyPath& FPath;
  uint8_t FLevel;
};

// Bounds the steps along a level of one walk by the pages in use.
class TLevelWalk {
 public:
  explicit TLevelWalk(TIndexTree& Tree);
  ~TLevelWalk();
  TLevelWalk(const TLevelWalk&) = delete;
  TLevelWalk& operator=(const TLevelWalk&) = delete;

 private:
  TIndexTree& FTree;
};

}  // namespace zeltim
