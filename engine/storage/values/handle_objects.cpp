/*
 * Hands out small integer handles for objects and finds the objects again by handle. The bitmap
 * FHandles says which handles are taken, and FObjects holds each object in the slot of its handle.
 * Handles start at 1, so 0 means not registered and slot 0 stays unused. A handle's bit is set
 * only after the array has grown to reach its slot, so lookups may index FObjects once the bit is
 * found set.
 */
#include "engine/storage/values/handle_objects.h"

#include <algorithm>

#include "engine/storage/values/number_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/win/memory_blocks.h"

namespace zeltim {

THandleObjects::THandleObjects(int32_t MaximumSize, bool ObjectsAreLockable)
    : FLockableObjects(ObjectsAreLockable) {
  MaximumSize = std::max(MaximumSize, 0);
  FHandles.SetBitCount(MaximumSize);
  // A sixteenth of the capacity, at least 1: 1600 handles grow in steps of 100, 10 handles in
  // steps of 1.
  FObjectExpandCount = std::max(MaximumSize / 16, 1);
}

// Objects still registered are deleted with the container; those removed or cleared earlier are
// not.
THandleObjects::~THandleObjects() { FreeObjects(); }

void THandleObjects::AddObject(THandleObject* Value, bool /*AcquireLock*/) {
  // Searching from 0 finds the lowest clear bit, so freed handles are reused first.
  int32_t Handle = 0;
  if (!FHandles.NextBitClear(Handle))
    throw zplat::Exception("Handle objects container capacity (" + IntegerToText(Capacity()) +
                           ") exceeded");
  // Grow first: a failed allocation then leaves the handle free.
  if (FNumObjects < Handle + 1) SetNumObjects(Handle + 1);
  FHandles.SetBit(Handle);
  StoreObjectAt(Handle, Value);
}

bool THandleObjects::RemoveObject(THandleObject* Value, bool /*ReleaseLock*/) {
  int32_t Handle = Value->Handle();
  if (Handle == 0) return false;
  bool Result = ObjectExists(Handle);
  if (Result) {
    FHandles.ClearBit(Handle);
    FObjects[Handle] = nullptr;
  }
  // Reset even when the handle was not registered here; the object itself is not deleted.
  Value->SetHandle(0);
  return Result;
}

bool THandleObjects::ObjectExists(int32_t Handle) const {
  return ValidHandle(Handle) && FHandles.BitSet(Handle);
}

THandleObject* THandleObjects::FindObject(int32_t Handle) const {
  return ObjectExists(Handle) ? FObjects[Handle] : nullptr;
}

bool THandleObjects::NextObject(int32_t& Handle, THandleObject*& HandleObject) const {
  // The search starts after Handle, so passing the last result back continues the walk, and 0 or a
  // negative number begins it. At the end Handle keeps its value.
  int32_t Next = std::max(Handle, 0);
  if (Next < Capacity() && FHandles.NextBitSet(Next)) {
    Handle = Next;
    HandleObject = FObjects[Next];
    return true;
  }
  HandleObject = nullptr;
  return false;
}

// Registers the object under the handle it already carries, instead of choosing one as AddObject
// does.
void THandleObjects::SetObject(THandleObject* Value) {
  int32_t Handle = Value->Handle();
  if (!ValidHandle(Handle)) return;
  if (FNumObjects < Handle + 1) SetNumObjects(Handle + 1);
  FHandles.SetBit(Handle);
  StoreObjectAt(Handle, Value);
}

// Unlike RemoveObject, leaves the object's own handle number as it is.
void THandleObjects::ClearObject(THandleObject* Value) {
  int32_t Handle = Value->Handle();
  if (!ValidHandle(Handle)) return;
  FHandles.ClearBit(Handle);
  if (Handle < ObjectCapacity()) FObjects[Handle] = nullptr;
}

void THandleObjects::ClearObjects() {
  int32_t Handle = 0;
  THandleObject* Object = nullptr;
  while (NextObject(Handle, Object)) ClearObject(Object);
}

void THandleObjects::FreeObjects() {
  struct TFreeingGuard {
    bool& Flag;
    explicit TFreeingGuard(bool& F) : Flag(F) { Flag = true; }
    ~TFreeingGuard() { Flag = false; }
  } Guard(FFreeing);
  // Cleared before it is deleted, so an object whose destructor removes itself from the
  // registry finds its handle already free.
  int32_t Handle = 0;
  THandleObject* Object = nullptr;
  // Clearing the current bit does not disturb the walk, which only looks at higher handles.
  while (NextObject(Handle, Object)) {
    FHandles.ClearBit(Handle);
    FObjects[Handle] = nullptr;
    delete Object;
  }
}

void THandleObjects::SetNumObjects(int32_t Value) {
  if (Value <= FNumObjects) return;
  GrowObjectArrays(Value);
  // Set after growing, so a failed allocation leaves the old count.
  FNumObjects = Value;
}

void THandleObjects::StoreObjectAt(int32_t Handle, THandleObject* Value) {
  // The slot of a free handle is always empty, and SetObject deliberately overwrites, so
  // there is never an occupant to free here.
  FObjects[Handle] = Value;
  Value->SetHandle(Handle);
}

void THandleObjects::GrowObjectArrays(int32_t NewNumObjects) {
  int32_t Wanted = zplat::RoundUpToMultiple(NewNumObjects, FObjectExpandCount);
  if (ObjectCapacity() >= Wanted) return;
  FObjects.resize(Wanted, nullptr);
}

}  // namespace zeltim
