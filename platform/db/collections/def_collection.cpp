/*
 * Adds lookup by name and an owning data set to the item list. Searches are linear through IndexOf
 * and compare with SameText, so the first match wins. Update without arguments runs FUpdateStep,
 * while the overload taking an item receives the base class's announcements and passes them to
 * OnUpdate.
 */
#include "platform/db/collections/def_collection.h"

#include "platform/db/components/component.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_compare.h"

namespace zplat {

TDefCollection::TDefCollection(TComponent* DataSet, TItemClass ItemClass)
    : TCollection(std::move(ItemClass)), FDataSet(DataSet) {}

TPersistent* TDefCollection::Owner() const { return FDataSet; }

void TDefCollection::Update() {
  if (FUpdateStep) FUpdateStep();
}

TNamedItem* TDefCollection::Find(std::string_view Name) const {
  int i = IndexOf(Name);
  return i < 0 ? nullptr : ItemAs<TNamedItem>(*this, i);
}

int TDefCollection::IndexOf(std::string_view Name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(ItemAs<TNamedItem>(*this, i)->Name(), Name)) return i;
  return -1;
}

void TDefCollection::GetItemNames(TStringList& List) const {
  List.BeginUpdate();
  List.Clear();
  for (int i = 0; i < Count(); ++i) List.Add(ItemAs<TNamedItem>(*this, i)->Name());
  List.EndUpdate();
}

void TDefCollection::Update(TCollectionItem*) {
  // Changes announced while the data set is loading are dropped here, not queued.
  if (FDataSet && FDataSet->IsLoading()) return;
  if (OnUpdate) OnUpdate(this);
}

}  // namespace zplat
