// Collections of items that belong to them: an item knows its collection and index, every
// change of an item or of the item list reaches the collection's Update once, and changes
// made inside a (nested) update bracket reach it once when the outermost bracket closes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/components/persistent.h"

namespace zplat {

class TCollection;

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
 public:
  // Joins Collection (when given) at its end.
  explicit TCollectionItem(TCollection* Collection = nullptr);
  // Leaves its collection first.
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return FCollection; }
  // Moves the item to another collection (or none, which leaves it to its holder).
  void SetCollection(TCollection* Value);
  // A number unique within the collection, given when the item joins it.
  int ID() const { return FID; }
  int Index() const;
  void SetIndex(int Value);
  // The class name by default; named items answer their name.
  virtual std::string DisplayName() const { return ClassName(); }

 protected:
  // Reports a change: the collection's Update with this item, or with none when AllItems.
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

class TCollection : public TPersistent {
 public:
  // Makes a new item that joins the given collection: the collection's item class.
  using TItemClass = std::function<TCollectionItem*(TCollection* Collection)>;

  explicit TCollection(TItemClass ItemClass);
  // Frees the items.
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int Count() const { return int(FItems.size()); }
  // "List index out of bounds (%d)" outside 0 to Count - 1.
  TCollectionItem* Items(int Index) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  TCollectionItem* FindItemID(int ID) const;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // The object that holds the collection, when it has one.
  virtual TPersistent* Owner() const { return nullptr; }

  // From another collection: clears this one and adds a copy of each item (Assign), inside
  // one update bracket.
  void Assign(TPersistent* Source) override;

 protected:
  // One call per change outside a bracket (the changed item, or none when the list or all
  // items changed) and one with none when the outermost bracket closes.
  virtual void Update(TCollectionItem* Item);
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
  // Names a new item before it is announced; the base does nothing.
  virtual void SetItemName(TCollectionItem* Item);
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);

  TItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  int FUpdateCount = 0;
  int FNextID = 0;
};

// The items of a collection as their own class.
template <typename T>
T* ItemAs(const TCollection& Collection, int Index) {
  return static_cast<T*>(Collection.Items(Index));
}

}  // namespace zplat
