/*
 * Links components into ownership trees and keeps references between them current. Inserting and
 * removing go through an owner, which changes its list and sends the news down through
 * Notification; free notifications are links stored on both sides, so either component can cut
 * them. Destruction first marks the tree, then tells the linked components, frees the owned ones
 * and at last leaves the owner. Loading is marked from the top down and ended from the bottom up.
 */
#include "platform/db/components/component.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text_compare.h"

namespace zplat {
namespace {

void Erase(std::vector<TComponent*>& List, TComponent* Item) {
  auto it = std::find(List.begin(), List.end(), Item);
  if (it != List.end()) List.erase(it);
}

}  // namespace

TComponent::TComponent(TComponent* AOwner) {
  // Derived constructors have not run yet, so the owner's components meet a plain, still unnamed
  // TComponent, and the name check cannot fail.
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Each notified component drops its link back, so walk a copy from the end.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    // Both sides are unlinked before the call, so the base Notification in the other finds no link
    // left to remove.
    Erase(other->FFreeNotifies, this);
    other->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& Value) {
  if (Value == FName) return;
  if (!Value.empty() && FOwner) {
    TComponent* other = FOwner->FindComponent(Value);
    if (other && other != this)
      throw EComponentError("A component named " + Value + " already exists");
  }
  FName = Value;
}

TComponent* TComponent::FindComponent(std::string_view Name) const {
  if (Name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, Name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  if (!AComponent->FName.empty() && FindComponent(AComponent->FName))
    throw EComponentError("A component named " + AComponent->FName + " already exists");
  Insert(AComponent);
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  Notification(AComponent, TOperation::opRemove);
  Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  Erase(FComponents, AComponent);
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    // Clearing the owner first keeps the component's destructor from calling RemoveComponent here,
    // so its siblings are not told through this owner.
    Remove(last);
    delete last;
  }
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == this || AComponent == nullptr) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    AComponent->FFreeNotifies.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  Erase(FFreeNotifies, AComponent);
  Erase(AComponent->FFreeNotifies, this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove) RemoveFreeNotification(AComponent);
  // A component removed while others are told may shrink the list under us.
  for (size_t i = FComponents.size(); i-- > 0;) {
    // If telling index 4 of five leaves two components, indexes 3 and 2 are skipped and the walk
    // goes on at 1.
    if (i < FComponents.size()) FComponents[i]->Notification(AComponent, Operation);
  }
}

void TComponent::BeginLoading() {
  FComponentState |= csLoading;
  for (TComponent* c : FComponents) c->BeginLoading();
}

void TComponent::EndLoading() {
  // A copy: a Loaded step may create or free components.
  std::vector<TComponent*> owned = FComponents;
  for (TComponent* c : owned) {
    // Only the pointer is compared, so a component freed by an earlier Loaded is skipped without
    // being touched.
    if (std::find(FComponents.begin(), FComponents.end(), c) == FComponents.end()) continue;
    if (c->IsLoading()) c->EndLoading();
  }
  if (IsLoading()) Loaded();
}

// The mask is 0xFE, which leaves csDestroying, 2, as it was.
void TComponent::Loaded() { FComponentState &= uint8_t(~csLoading); }

void TComponent::Destroying() {
  if (IsDestroying()) return;
  FComponentState |= csDestroying;
  for (TComponent* c : FComponents) c->Destroying();
}

}  // namespace zplat
