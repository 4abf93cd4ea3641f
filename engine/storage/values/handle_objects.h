// Registries that number the objects outside code refers to (a session's open directories, a
// cursor's filters and BLOB buffers): each registered object gets the lowest free handle from
// 1 to the registry's fixed capacity. A registry takes no locks; its owner serialises access.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/values/data_bitmap.h"

namespace zeltim {

// An object that can be registered under a handle; 0 means not registered. Destroyed through
// this class by THandleObjects::FreeObjects, hence the virtual destructor.
class THandleObject {
 public:
  THandleObject() = default;
  virtual ~THandleObject() = default;
  THandleObject(const THandleObject&) = delete;
  THandleObject& operator=(const THandleObject&) = delete;

  int32_t Handle() const { return FHandle; }
  void SetHandle(int32_t Value) { FHandle = Value; }

 private:
  int32_t FHandle = 0;
};

// Ownership: the registry holds plain pointers and does not own what it holds, except that
// FreeObjects (and so the destructor) deletes every object still registered. An object that
// may still be registered when that happens must therefore come from `new`; an owner that
// frees an object itself removes it first.
class THandleObjects {
 public:
  // MaximumSize is the capacity (a negative one counts as 0); the slot array grows in steps of
  // MaximumSize / 16 (at least 1). No registry here is lockable, so ObjectsAreLockable and
  // the lock arguments below are kept for the callers' sake and have no effect.
  THandleObjects(int32_t MaximumSize, bool ObjectsAreLockable);
  // Frees every object still registered.
  virtual ~THandleObjects();
  THandleObjects(const THandleObjects&) = delete;
  THandleObjects& operator=(const THandleObjects&) = delete;

  int32_t Capacity() const { return FHandles.BitCount(); }
  bool LockableObjects() const { return FLockableObjects; }
  bool Freeing() const { return FFreeing; }
  // Slots in the array now; slot h holds the object of handle h.
  int32_t ObjectCapacity() const { return static_cast<int32_t>(FObjects.size()); }

  // Registers Value under the lowest free handle and stores that handle in Value. A full
  // registry throws zplat::Exception "Handle objects container capacity (n) exceeded" and is
  // left unchanged.
  void AddObject(THandleObject* Value, bool AcquireLock = false);
  // Unregisters Value (which stays alive) and sets its handle to 0; true when its handle
  // was in use.
  bool RemoveObject(THandleObject* Value, bool ReleaseLock = false);
  bool ObjectExists(int32_t Handle) const;
  // The object of a handle in use; nullptr for a free or out-of-range handle.
  THandleObject* FindObject(int32_t Handle) const;
  // Moves Handle to the next handle in use above it and answers its object; false, with
  // HandleObject nullptr and Handle unchanged, when there is none. Start with Handle 0.
  bool NextObject(int32_t& Handle, THandleObject*& HandleObject) const;
  // Registers Value again under its own handle (when valid), without touching an object
  // that occupied that slot.
  void SetObject(THandleObject* Value);
  // Frees Value's handle and slot (when its handle is valid); Value and its handle stay.
  void ClearObject(THandleObject* Value);
  void ClearObjects();
  // ClearObject and delete for every registered object, in handle order.
  void FreeObjects();

  // One more than the highest handle ever stored; only ever grows.
  int32_t NumObjects() const { return FNumObjects; }
  void SetNumObjects(int32_t Value);

  bool ValidHandle(int32_t Handle) const { return Handle >= 1 && Handle <= Capacity(); }

 private:
  void StoreObjectAt(int32_t Handle, THandleObject* Value);
  void GrowObjectArrays(int32_t NewNumObjects);

  TDataBitmap FHandles;
  bool FLockableObjects = false;
  bool FFreeing = false;
  std::vector<THandleObject*> FObjects;
  int32_t FNumObjects = 0;
  int32_t FObjectExpandCount = 1;
};

}  // namespace zeltim
