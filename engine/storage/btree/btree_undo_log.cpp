// The undo log of a B-tree change: pages held and saved as they are fetched, counts logged as
// the descent moves them, and everything put back when the change fails.
#include "engine/storage/btree/btree_undo_log.h"

#include "engine/storage/cache/buffered_file.h"

namespace zeltim {

TIndexTree::TUndoLog::TSavedPage* TIndexTree::TUndoLog::Find(int32_t PageNum) {
  // A change holds a few pages a level: a search along them costs less than any index.
  for (TSavedPage& saved : Pages) {
    if (saved.Number == PageNum) return &saved;
  }
  return nullptr;
}

void TIndexTree::TUndoLog::Save(const TIndexTree& Tree, int32_t PageNum, TPage& Page) {
  if (TSavedPage* saved = Find(PageNum)) {
    if (!Descending && saved->Image == nullptr && !saved->Journaled) TakeImage(Tree, *saved);
    return;
  }
  // Inside a record change the index file's journal has saved this page as it was before
  // the change, and puts it back should anything fail: a second copy of the page would only
  // cost time. The page is held all the same.
  Pages.push_back(TSavedPage{
      .Number = PageNum, .Page = &Page, .Journaled = Page.BufferedFile()->JournalOpen()});
  Page.IncUseCount();
  if (!Descending && !Pages.back().Journaled) TakeImage(Tree, Pages.back());
}

void TIndexTree::TUndoLog::TakeImage(const TIndexTree& Tree, TSavedPage& Saved) {
  if (ImagesUsed == Images.size()) Images.push_back(Tree.CreatePage());
  TPage& image = *Images[ImagesUsed];
  image.Copy(*Saved.Page);
  Saved.Image = &image;
  ++ImagesUsed;
}

void TIndexTree::TUndoLog::NoteCount(TPage& Page, int32_t Entry) {
  for (const TSavedPage& saved : Pages) {
    if (saved.Page != &Page) continue;
    if (saved.Image == nullptr && !saved.Journaled) {
      Counts.push_back(TCountChange{&Page, Entry, Page.GetLowerKeyCount(Entry)});
    }
    return;
  }
}

void TIndexTree::TUndoLog::PutBack() noexcept {
  for (TSavedPage& saved : Pages) {
    if (saved.Image == nullptr) continue;
    saved.Page->Copy(*saved.Image);
    saved.Page->SetIsDirty(true);
  }
  // An image taken after a descent counted its page holds the moved counts: they go back
  // after the images, the latest first, so that each entry ends with its value before.
  for (auto change = Counts.rbegin(); change != Counts.rend(); ++change) {
    change->Page->SetLowerKeyCount(change->Entry, change->Before);
  }
}

void TIndexTree::TUndoLog::Clear() noexcept {
  Pages.clear();
  Counts.clear();
  Appended.clear();
  ImagesUsed = 0;
  Active = false;
  Descending = false;
}

}  // namespace zeltim
