// A table component for the definition tests: never opened, it counts the refreshes its
// definition collections ask for, fills the definitions from a test's script when the
// framework asks it to, and can refuse the next field that joins it.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "components/table/zeltim_table.h"

namespace zeltim::testing {

class TTestTable : public TZELTIMTable {
 public:
  explicit TTestTable(const std::string& Name = "Table1") { SetName(Name); }
  ~TTestTable() override {
    Destroying();
    Close();
  }

  int FieldDefLoads = 0;
  int IndexDefRefreshes = 0;
  // Run by the framework's field-definition load, when set.
  std::function<void(TTestTable&)> LoadFieldDefs;
  // The next field that joins the table raises.
  bool RefuseNextField = false;

  zplat::TFieldDefs& FrameworkFieldDefs() { return zplat::TDataSet::FieldDefs(); }

  void AttachField(zplat::TField* Field) override {
    if (RefuseNextField) {
      RefuseNextField = false;
      throw zplat::EDatabaseError("field refused");
    }
    TZELTIMTable::AttachField(Field);
  }
  bool GetFieldData(zplat::TField*, void*) override { return false; }
  void StoreFieldData(zplat::TField*, const void*) override {}

 protected:
  void LoadFieldDefsFromCursor() override {
    ++FieldDefLoads;
    if (LoadFieldDefs) LoadFieldDefs(*this);
  }
  void RefreshIndexDefs() override { ++IndexDefRefreshes; }

  void OpenRecordSource() override { throw zplat::EDatabaseError("no source"); }
  void CloseRecordSource() override {}
  bool RecordSourceIsOpen() const override { return false; }
  zplat::TRecordBuffer NewRecordBuffer() override { return nullptr; }
  void DisposeRecordBuffer(zplat::TRecordBuffer&) override {}
  void ClearRecordBuffer(zplat::TRecordBuffer) override {}
  zplat::TGetResult FetchRecord(zplat::TRecordBuffer, zplat::TGetMode, bool) override {
    return zplat::TGetResult::grEOF;
  }
  void MoveToBeginning() override {}
  void MoveToEnd() override {}
  void DeleteCursorRecord() override {}
  void PositionOnBuffer(zplat::TRecordBuffer) override {}
  void PositionOnBookmark(const zplat::TBookmark&) override {}
  zplat::TBookmarkFlag ReadBookmarkFlag(zplat::TRecordBuffer) override {
    return zplat::TBookmarkFlag::bfCurrent;
  }
  void WriteBookmarkFlag(zplat::TRecordBuffer, zplat::TBookmarkFlag) override {}
  void ReadBookmarkData(zplat::TRecordBuffer, zplat::TBookmark&) override {}
  void WriteBookmarkData(zplat::TRecordBuffer, const zplat::TBookmark&) override {}
};

}  // namespace zeltim::testing
