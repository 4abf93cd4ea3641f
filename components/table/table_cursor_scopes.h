// The guards a table-level operation of the table component runs under: a database-use flag,
// the cursor it works on (the own one, or a maintenance cursor freed at the end) and the
// engine reports installed on that cursor for the call. Each releases what it took when the
// operation fails; on success the operation releases them itself, in reverse order, so that
// a failure of that release still reaches the caller.
#pragma once

#include "components/table/zeltim_table.h"
#include "engine/cursor/core/data_cursor.h"

namespace zeltim {

class TTableUseFlag {
 public:
  TTableUseFlag(TZELTIMTable& Table, int Flag)
      : FTable(Table), FFlag(Flag), FHeldBefore(Table.MarkDatabaseUse(Flag, true)) {}
  ~TTableUseFlag() {
    try {
      Release();
    } catch (...) {
      // The operation's own failure is the one to report.
    }
  }
  TTableUseFlag(const TTableUseFlag&) = delete;
  TTableUseFlag& operator=(const TTableUseFlag&) = delete;

  // A flag an enclosing operation already held stays held.
  void Release() {
    if (FReleased) return;
    FReleased = true;
    if (!FHeldBefore) FTable.MarkDatabaseUse(FFlag, false);
  }

 private:
  TZELTIMTable& FTable;
  int FFlag;
  bool FHeldBefore;
  bool FReleased = false;
};

class TTableCursorScope {
 public:
  TTableCursorScope(TZELTIMTable& Table, TDataCursor* Cursor) : FTable(Table), FCursor(Cursor) {}
  ~TTableCursorScope() {
    try {
      Close();
    } catch (...) {
      // The operation's own failure is the one to report.
    }
  }
  TTableCursorScope(const TTableCursorScope&) = delete;
  TTableCursorScope& operator=(const TTableCursorScope&) = delete;

  TDataCursor* operator->() const { return FCursor; }
  TDataCursor& operator*() const { return *FCursor; }
  bool Own() const { return FCursor == FTable.Handle(); }

  void Close() {
    TDataCursor* cursor = FCursor;
    FCursor = nullptr;
    if (cursor) FTable.CloseMaintenanceCursor(cursor);
  }

 private:
  TZELTIMTable& FTable;
  TDataCursor* FCursor;
};

// Installs report callbacks on a cursor for one call and removes them all at its end.
class TCursorReports {
 public:
  TCursorReports(TDataCursor& Cursor, void* ClientData)
      : FCursor(Cursor), FClientData(ClientData) {}
  ~TCursorReports() {
    FCursor.SetProgressCallback(nullptr, nullptr);
    FCursor.SetSteppedProgressCallback(nullptr, nullptr);
    FCursor.SetLogCallback(nullptr, nullptr);
    FCursor.SetDataLostCallback(nullptr, nullptr);
  }
  TCursorReports(const TCursorReports&) = delete;
  TCursorReports& operator=(const TCursorReports&) = delete;

  // Each installs its relay only when Wanted (the matching event is assigned) and answers
  // whether it did.
  bool Progress(bool Wanted, pProgressCallback Relay) {
    if (Wanted) FCursor.SetProgressCallback(FClientData, Relay);
    return Wanted;
  }
  bool SteppedProgress(bool Wanted, pSteppedProgressCallback Relay) {
    if (Wanted) FCursor.SetSteppedProgressCallback(FClientData, Relay);
    return Wanted;
  }
  bool Log(bool Wanted, pLogCallback Relay) {
    if (Wanted) FCursor.SetLogCallback(FClientData, Relay);
    return Wanted;
  }
  bool DataLost(bool Wanted, pDataLostCallback Relay) {
    if (Wanted) FCursor.SetDataLostCallback(FClientData, Relay);
    return Wanted;
  }

 private:
  TDataCursor& FCursor;
  void* FClientData;
};

template <typename TBody>
void TZELTIMTable::WithSharedCursor(int Flag, TBody&& Body) {
  TTableUseFlag flag(*this, Flag);
  TTableCursorScope cursor(*this, FHandle ? FHandle : OpenMaintenanceCursor(false, true));
  Body(*cursor);
  cursor.Close();
  flag.Release();
}

template <typename TBody>
void TZELTIMTable::WithClosedTableCursor(TBody&& Body) {
  CheckInactive();
  TTableUseFlag flag(*this, DBFLAG_TABLE_OPERATION);
  TTableCursorScope cursor(*this, OpenMaintenanceCursor(true, false));
  Body(*cursor);
  cursor.Close();
  flag.Release();
}

}  // namespace zeltim
