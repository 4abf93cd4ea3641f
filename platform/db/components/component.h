// The component model: an owner frees the components it owns (last created first), names
// are unique among an owner's components, insertions and removals are announced to the
// owner's components, free notifications keep references across owners from dangling, and
// the loading state lets stored property values wait until loading ends (Loaded).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/components/persistent.h"
#include "platform/rtl/exceptions.h"

namespace zplat {

class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

enum TComponentStateFlag : uint8_t { csLoading = 1, csDestroying = 2 };
using TComponentState = uint8_t;

enum class TOperation { opInsert, opRemove };

// Components are made with new and an owner, which deletes them, or live on their own; deleting
// an owned component removes it from its owner first. A class whose owned components call back
// into it while they are freed (fields into their dataset) frees them in its own destructor.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  // "A component named %s already exists" when another component of the owner has the name
  // (letter case ignored). An empty name is always allowed.
  void SetName(const std::string& Value);

  int ComponentCount() const { return int(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(size_t(Index)); }
  TComponent* FindComponent(std::string_view Name) const;

  TComponentState ComponentState() const { return FComponentState; }
  bool IsLoading() const { return FComponentState & csLoading; }
  bool IsDestroying() const { return FComponentState & csDestroying; }

  // Takes AComponent over from its current owner (if any) and announces it.
  void InsertComponent(TComponent* AComponent);
  // Announces the removal and gives up ownership; the component lives on without owner.
  void RemoveComponent(TComponent* AComponent);
  // Frees the owned components, last first.
  void DestroyComponents();

  // Asks that AComponent hear of this component's removal (and the reverse), also when the
  // two have different owners.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Loading from stored properties: BeginLoading marks this component and every component it
  // owns as loading; EndLoading calls Loaded on the owned components in creation order and
  // then on this one.
  void BeginLoading();
  void EndLoading();

  // Marks this component and those it owns as being destroyed; derived destructors call it
  // first so that their own clean-up fires no events.
  void Destroying();

 protected:
  // Told of every component inserted into or removed from the owner (and of free
  // notifications). The base forgets a removed component's free notification and passes
  // the news on to the components this one owns. Overrides call the base first.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Loading has ended: the base clears the loading flag; overrides call it first and then
  // apply the stored values they held back.
  virtual void Loaded();

 private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FComponentState = 0;
};

}  // namespace zplat
