/*
 * Keeps raw pointers in registration order, without nulls or duplicates, so that resets run oldest
 * first and frees newest first.
 */
#include "engine/storage/tables/directory_objects.h"

#include <algorithm>

namespace zeltim {

void TDirectoryObjectList::Add(TDirectoryObject* Object) {
  // A second entry for one object would let FreeAll reach it again.
  if (Object != nullptr && !Contains(Object)) FObjects.push_back(Object);
}

void TDirectoryObjectList::Remove(TDirectoryObject* Object) {
  const auto found = std::find(FObjects.begin(), FObjects.end(), Object);
  // Only the pointer goes, the object is not deleted; the others keep their order.
  if (found != FObjects.end()) FObjects.erase(found);
}

bool TDirectoryObjectList::Contains(const TDirectoryObject* Object) const {
  return std::find(FObjects.begin(), FObjects.end(), Object) != FObjects.end();
}

void TDirectoryObjectList::ResetAll() {
  // By position, checked at each step: a reset may free objects of the list.
  for (size_t i = 0; i < FObjects.size(); ++i) FObjects[i]->Reset();
}

void TDirectoryObjectList::CheckCallbacks(void* NewClientData) {
  for (size_t i = 0; i < FObjects.size(); ++i) FObjects[i]->CheckCallbacks(NewClientData);
}

void TDirectoryObjectList::FreeAll() noexcept {
  // Tested afresh after each delete, as a destructor may remove more entries: with A, B, C, if
  // freeing C frees B, A is next.
  while (!FObjects.empty()) {
    TDirectoryObject* object = FObjects.back();
    FObjects.pop_back();
    delete object;
  }
}

}  // namespace zeltim
