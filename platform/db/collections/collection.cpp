/*
 * Keeps an ordered list of items whose membership is driven from the item side: an item's
 * constructor, destructor and SetCollection call InsertItem and RemoveItem, which keep FItems and
 * the item's back pointer in step. Add, Delete and Clear therefore create or delete items and
 * leave the vector to those two. List changes end in Changed, which calls Update unless
 * FUpdateCount shows an open bracket.
 */
#include "platform/db/collections/collection.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"

namespace zplat {
namespace {

[[noreturn]] void IndexError(int Index) {
  throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
}

}  // namespace

TCollectionItem::TCollectionItem(TCollection* Collection) { SetCollection(Collection); }

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (Value == FCollection) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto& items = FCollection->FItems;
  return int(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  int current = Index();
  if (current < 0 || Value == current) return;
  auto& items = FCollection->FItems;
  if (Value < 0 || Value >= int(items.size())) IndexError(Value);
  // Value is the position after the move, since the item is taken out before it goes back in: in A
  // B C D, moving A to 2 gives B C A D.
  items.erase(items.begin() + current);
  items.insert(items.begin() + Value, this);
  Changed(true);
}

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

TCollection::TCollection(TItemClass ItemClass) : FItemClass(std::move(ItemClass)) {}

// Each delete shrinks FItems through the item's destructor, which ends the loop. Notify reaches
// the base version here, as the derived parts of the collection are already gone.
TCollection::~TCollection() {
  FUpdateCount = 1;  // no announcements while the collection goes away
  while (!FItems.empty()) delete FItems.back();
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[size_t(Index)];
}

TCollectionItem* TCollection::Add() { return FItemClass(this); }

TCollectionItem* TCollection::Insert(int Index) {
  TCollectionItem* item = Add();
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(int Index) { delete Items(Index); }

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  try {
    while (!FItems.empty()) delete FItems.back();
  } catch (...) {
    // Closes the bracket on failure too, or later changes would never reach Update.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* item : FItems)
    if (item->FID == ID) return item;
  return nullptr;
}

void TCollection::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  Changed();
}

void TCollection::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TCollection*>(Source);
  if (!other) return TPersistent::Assign(Source);
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* item : other->FItems) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::Update(TCollectionItem*) {}
void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}
void TCollection::SetItemName(TCollectionItem*) {}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  // IDs count up and are not reused: after items 0, 1 and 2, deleting 2 and adding another gives
  // 3.
  Item->FID = FNextID++;
  SetItemName(Item);
  Notify(Item, TCollectionNotification::cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  // Sent before the erase, so Index still finds the item during the call.
  Notify(Item, TCollectionNotification::cnExtracting);
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
  Item->FCollection = nullptr;
  Changed();
}

}  // namespace zplat
