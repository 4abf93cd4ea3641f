// What a directory needs of the cursors and SQL statements opened on it, and the list in
// which it keeps them: it resets them when it is reset and frees those still registered
// when it goes.
#pragma once

#include <cstddef>
#include <vector>

namespace zeltim {

// The cursors and the SQL statements derive from this, so that the directory can reset and
// free them without knowing the layers above it.
class TDirectoryObject {
 public:
  TDirectoryObject() = default;
  virtual ~TDirectoryObject() = default;
  TDirectoryObject(const TDirectoryObject&) = delete;
  TDirectoryObject& operator=(const TDirectoryObject&) = delete;

  // Drops the object's open state; the object stays registered.
  virtual void Reset() = 0;
  // Gives every callback the object has set the new client data.
  virtual void CheckCallbacks(void* NewClientData) = 0;
};

// Owns the objects registered in it. An object unregisters itself when it is freed, also
// while the list frees its objects: each is taken out before it is freed, so an object freed
// by another one's destructor is taken out too and never freed twice.
class TDirectoryObjectList {
 public:
  TDirectoryObjectList() = default;
  ~TDirectoryObjectList() { FreeAll(); }
  TDirectoryObjectList(const TDirectoryObjectList&) = delete;
  TDirectoryObjectList& operator=(const TDirectoryObjectList&) = delete;

  // An object registered already is not added again.
  void Add(TDirectoryObject* Object);
  // An object that is not registered is ignored.
  void Remove(TDirectoryObject* Object);
  bool Contains(const TDirectoryObject* Object) const;
  size_t Count() const { return FObjects.size(); }

  // From the first to the last.
  void ResetAll();
  void CheckCallbacks(void* NewClientData);
  // From the last to the first.
  void FreeAll() noexcept;

 private:
  std::vector<TDirectoryObject*> FObjects;
};

}  // namespace zeltim
