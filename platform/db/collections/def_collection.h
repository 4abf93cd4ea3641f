// A collection of named definitions that belongs to a dataset: it remembers whether it is up to
// date with the dataset's source, Update brings it up to date through the dataset's definition
// step, and every change is announced through OnUpdate.
#pragma once

#include <functional>
#include <string_view>

#include "platform/db/collections/named_item.h"

namespace zplat {

class TComponent;
class TStringList;

class TDefCollection : public TCollection {
 public:
  // DataSet names the collection in errors and its loading state holds announcements back.
  TDefCollection(TComponent* DataSet, TItemClass ItemClass);

  TComponent* DataSet() const { return FDataSet; }
  TPersistent* Owner() const override;

  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }

  // Runs the dataset's definition step (set by the dataset); nothing without one.
  virtual void Update();
  void SetUpdateStep(std::function<void()> Step) { FUpdateStep = std::move(Step); }

  // The item of that name (letter case ignored), none when absent.
  TNamedItem* Find(std::string_view Name) const;
  int IndexOf(std::string_view Name) const;
  void GetItemNames(TStringList& List) const;

  // Told of every change while the dataset is not loading.
  std::function<void(TDefCollection* Sender)> OnUpdate;

 protected:
  using TCollection::Update;
  void Update(TCollectionItem* Item) override;

 private:
  TComponent* FDataSet;
  bool FUpdated = false;
  std::function<void()> FUpdateStep;
};

}  // namespace zplat
