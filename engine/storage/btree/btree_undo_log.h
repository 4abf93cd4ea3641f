// The undo log of one insert, delete or replace in a B-tree: the pages the change fetched, held
// until it ends, what each of them was before the change, the pages it appended, and the root
// and free-list head it started from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/btree/btree_index.h"

namespace zeltim {

// The scope holds each page it saw until it ends, so that the cache cannot write a half-made
// change to the file to make room: it writes only buffers nobody holds.
//
// A page is saved whole (an image) before anything but its lower-key counts changes. The
// descent of a change only reads the pages on its path and moves one count on each by one:
// those pages are held without an image and their counts logged with the values before,
// which are all a failed change has to put back on them. Should such a page be fetched again
// to be changed further, its image is taken then, and the logged counts are put back over
// the image.
//
// The log stays with the tree from one change to the next, and the entries and images of an
// ended change are kept for the next one, so that a change allocates nothing once the tree
// has worked.
struct TIndexTree::TUndoLog {
  struct TSavedPage {
    int32_t Number = 0;
    TPage* Page = nullptr;
    // The page before the change; none while only its counts have moved, and none when the
    // index file's journal keeps the page.
    TPage* Image = nullptr;
    bool Journaled = false;
  };
  // A lower-key count moved on a page held without an image, and its value before.
  struct TCountChange {
    TPage* Page = nullptr;
    int32_t Entry = 0;
    int32_t Before = 0;
  };

  bool Active = false;
  // While set, pages fetched are held without an image: the change only reads them or moves
  // their counts through NoteCount.
  bool Descending = false;
  std::vector<TSavedPage> Pages;
  std::vector<TCountChange> Counts;
  std::vector<TPage*> Appended;
  int32_t Root = 0;
  int32_t FreeHead = 0;

  // Holds the page fetched as PageNum until the change ends, saving its image unless the log
  // is Descending (or the journal keeps it); a page held already gets its image now if it has
  // none. Tree makes the page objects for the images.
  void Save(const TIndexTree& Tree, int32_t PageNum, TPage& Page);
  // Before a count of Page, held by the log, moves: logs its value unless an image keeps it.
  void NoteCount(TPage& Page, int32_t Entry);
  // Puts every page saved back as it was before the change.
  void PutBack() noexcept;
  // Ends the change: the entries and images are kept for the next one.
  void Clear() noexcept;

 private:
  TSavedPage* Find(int32_t PageNum);
  void TakeImage(const TIndexTree& Tree, TSavedPage& Saved);

  // Images in use are Images[0, ImagesUsed), the rest spare.
  std::vector<std::unique_ptr<TPage>> Images;
  size_t ImagesUsed = 0;
};

}  // namespace zeltim
