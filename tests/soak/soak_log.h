// The log each soak process keeps of its changes, and the merge of every log into what the
// table must hold. A line is written only after the call it reports returned (a change, a
// transaction's start, commit or rollback); an intent line before each change and each
// commit or rollback tells what was under way when a process was killed, so that exactly
// those rows may be in either state. A transaction's rows count as changed only once its
// commit began.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/soak/soak_rows.h"

namespace zeltim::soak {

// One process's log file, written line by line straight to the file (no buffer a kill could
// lose); each line is one write.
class TSoakLog {
 public:
  explicit TSoakLog(const std::string& Path);
  ~TSoakLog();
  TSoakLog(const TSoakLog&) = delete;
  TSoakLog& operator=(const TSoakLog&) = delete;

  // A change about to be made: Kind 'A' (append), 'M' (modify) or 'D' (delete; Row holds
  // only the Id).
  void Intent(char Kind, const TSoakRow& Row);
  // The change returned; for an append the table's sequence value and record ID.
  void Done(int32_t Id, int32_t Seq, int32_t RecordID);
  // The change failed with Code and, as every change is all or nothing, left the row as it was.
  void Failed(int32_t Id, uint16_t Code);
  void TransactionStarted(bool Restricted);
  void Committing();
  void Committed();
  void RollingBack();
  void RolledBack();
  // The writer kills itself at the write of the change or commit under way that Where names.
  void Killed(const std::string& Where);
  // A read pass of a reader that was shown Rows rows.
  void Read(int64_t Rows);

 private:
  void Write(const std::string& Line);
  int FDescriptor = -1;
};

// What the logs say a row must be: present with values (Seq and RecordID when known), or
// absent; a row whose change was under way at a kill may be any of several states.
struct TRowState {
  bool Present = false;
  TSoakRow Row;
  bool operator<(const TRowState& Other) const;
  bool operator==(const TRowState& Other) const { return !(*this < Other) && !(Other < *this); }
  // Whether a stored row (nullptr: none) is this state, its memo and BLOB included.
  bool Matches(const TStoredRow* Stored) const;
};

// The moment at which a process's log ends: what it last began and had not finished.
enum class TMoment { Idle, Append, Modify, Delete, InTransaction, Commit, Rollback };
const char* MomentName(TMoment Moment);

struct TLogSummary {
  // Rows the log settles, and rows in doubt with every state they may be in.
  std::map<int32_t, TRowState> Settled;
  std::map<int32_t, std::set<TRowState>> InDoubt;
  // How many changes the log began on each row, so that a reader can tell a row nobody
  // touched while it read.
  std::map<int32_t, int64_t> Touches;
  TMoment Moment = TMoment::Idle;
  int64_t Operations = 0;
  int64_t ReaderPasses = 0;
  int64_t RowsSeen = 0;      // by readers
  int64_t FailedWrites = 0;  // changes refused by a failed write
  std::string KilledAt;      // the write at which the writer killed itself; empty: it did not
  bool Corrupt = false;      // a line that could not be read
};

TLogSummary ReadLog(const std::string& Path);

// Every log merged: Id -> states allowed (one for a settled row).
struct TExpectedTable {
  std::map<int32_t, std::set<TRowState>> Rows;
  std::map<int32_t, int64_t> Touches;
  int64_t Operations = 0;
  int64_t ReaderPasses = 0;
  int64_t RowsSeen = 0;
  int64_t FailedWrites = 0;
  void Add(const TLogSummary& Summary);
};

// Every log file in Folder merged, as it stands now.
TExpectedTable ReadAllLogs(const std::string& Folder);

// Compares the stored rows with what the logs allow; counts rows that differ (a logged
// change missing, a deleted row back, a row nobody logged, a duplicate Id or sequence
// value), and writes the first differences to Report. A row whose change was under way at a
// kill is one of its states whole, with that state's memo and BLOB, after a repair too.
int64_t CompareWithLogs(const TExpectedTable& Expected, const std::vector<TStoredRow>& Stored,
                        std::string& Report);

}  // namespace zeltim::soak
