// Links that tie a detail dataset to the current record of its master: the detail link names
// the dataset it drives, and the master link tells the detail when the master's record or
// the named master fields change, and when the master goes away. Before the master leaves an
// edit, the detail's own edit is settled first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/dataset/data_link.h"

namespace zplat {

class TDataSet;
class TField;

class TDetailDataLink : public TDataLink {
 public:
  // The dataset this link drives.
  virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

class TMasterDataLink : public TDetailDataLink {
 public:
  using TLinkNotifyEvent = std::function<void(TMasterDataLink* Sender)>;

  // DataSet is the detail.
  explicit TMasterDataLink(TDataSet* DataSet);

  TDataSet* GetDetailDataSet() const override { return FDataSet; }
  const std::string& FieldNames() const { return FFieldNames; }
  // Master field names separated by ";"; the link takes them up at once.
  void SetFieldNames(const std::string& Value);
  // The master's fields named by FieldNames while the link is active.
  const std::vector<TField*>& Fields() const { return FFields; }

  // The master's record, or one of the named fields, changed while the detail is open.
  TLinkNotifyEvent OnMasterChange;
  // The link lost its master (or its fields) while the detail is open.
  TLinkNotifyEvent OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;

 private:
  TDataSet* FDataSet;
  std::string FFieldNames;
  std::vector<TField*> FFields;
};

}  // namespace zplat
