/*
 * Records what a soak worker does as one tagged line per step and later works out which table
 * contents those lines allow. An intent is logged before a change and its outcome after it, so a
 * log that breaks off shows what was under way. ReadLog replays one log into settled rows, with a
 * single known state, and rows in doubt, with several possible ones. TExpectedTable merges these
 * summaries, and CompareWithLogs holds the stored rows against them.
 */
#include "tests/soak/soak_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "engine/storage/errors/error_codes.h"

namespace zeltim::soak {

TSoakLog::TSoakLog(const std::string& Path) {
  // Appending lets a worker that opens the same path again continue its log. If opening fails, the
  // negative descriptor turns Write into a no-op.
  FDescriptor = open(Path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

TSoakLog::~TSoakLog() {
  if (FDescriptor >= 0) close(FDescriptor);
}

// Goes straight to the file descriptor without a buffer in the process, so lines already written
// survive a kill. The loop continues after a short write and gives up silently on an error.
void TSoakLog::Write(const std::string& Line) {
  const std::string text = Line + "\n";
  size_t done = 0;
  while (FDescriptor >= 0 && done < text.size()) {
    const ssize_t count = write(FDescriptor, text.data() + done, text.size() - done);
    if (count <= 0) break;
    done += static_cast<size_t>(count);
  }
}

void TSoakLog::Intent(char Kind, const TSoakRow& Row) {
  // An append is logged as "I A" and the row's text, a deletion as "I D" and the Id alone. That
  // second D is the kind of change, not the tag D that starts a completion line.
  Write(std::string("I ") + Kind + " " + (Kind == 'D' ? std::to_string(Row.Id) : Row.Text()));
}
void TSoakLog::Done(int32_t Id, int32_t Seq, int32_t RecordID) {
  Write("D " + std::to_string(Id) + " " + std::to_string(Seq) + " " + std::to_string(RecordID));
}
void TSoakLog::Failed(int32_t Id, uint16_t Code) {
  Write("X " + std::to_string(Id) + " " + std::to_string(Code));
}
// ReadLog treats both forms alike; the letter after T is not evaluated there.
void TSoakLog::TransactionStarted(bool Restricted) { Write(Restricted ? "T r" : "T u"); }
void TSoakLog::Committing() { Write("c"); }
void TSoakLog::Committed() { Write("C"); }
void TSoakLog::RollingBack() { Write("r"); }
void TSoakLog::RolledBack() { Write("R"); }
void TSoakLog::Killed(const std::string& Where) { Write("K " + Where); }
void TSoakLog::Read(int64_t Rows) { Write("Q " + std::to_string(Rows)); }

// Orders states for the sets of possible ones. Every compared field counts, so two states that
// differ only in record ID both stay in a set.
bool TRowState::operator<(const TRowState& Other) const {
  const auto key = [](const TRowState& S) {
    return std::tie(S.Present, S.Row.Id, S.Row.Code, S.Row.Grp, S.Row.NoteSeed, S.Row.NoteLength,
                    S.Row.PicSeed, S.Row.PicLength, S.Row.Seq, S.Row.RecordID);
  };
  return key(*this) < key(Other);
}

bool TRowState::Matches(const TStoredRow* Stored) const {
  // With either side absent, the two match only if both are: no stored row fits a deleted state,
  // but not a present one.
  if (Stored == nullptr || !Present) return (Stored == nullptr) == !Present;
  const TSoakRow& row = Stored->Row;
  // A sequence value or record ID the log could not learn (an append cut short) is any.
  return row.Id == Row.Id && row.Code == Row.Code && row.Grp == Row.Grp &&
         (Row.Seq == 0 || row.Seq == Row.Seq) &&
         (Row.RecordID == 0 || row.RecordID == Row.RecordID) &&
         Stored->Note == NoteText(Row.NoteSeed, Row.NoteLength) &&
         Stored->Pic == PicBytes(Row.PicSeed, Row.PicLength);
}

const char* MomentName(TMoment Moment) {
  switch (Moment) {
    case TMoment::Idle:
      return "between changes";
    case TMoment::Append:
      return "append";
    case TMoment::Modify:
      return "modify";
    case TMoment::Delete:
      return "delete";
    case TMoment::InTransaction:
      return "in a transaction";
    case TMoment::Commit:
      return "commit";
    case TMoment::Rollback:
      return "rollback";
  }
  return "?";
}

TLogSummary ReadLog(const std::string& Path) {
  TLogSummary summary;
  // Changes made inside a transaction go in here at once, before its commit; the saved earlier
  // states undo them if it does not complete.
  std::map<int32_t, TRowState>& current = summary.Settled;
  std::ifstream in(Path);
  bool inTransaction = false;
  char ending = 0;                      // 'c' or 'r': a commit or rollback under way
  std::map<int32_t, TRowState> before;  // rows the transaction touched, as they were
  bool pending = false;
  char pendingKind = 0;
  TRowState pendingState;
  // Yields an absent state carrying the Id for a row this log has not settled, so that "not there"
  // can be saved and compared like any other state.
  const auto stateOf = [&](int32_t Id) {
    const auto it = current.find(Id);
    if (it != current.end()) return it->second;
    TRowState absent;
    absent.Row.Id = Id;
    return absent;
  };
  std::string line;
  while (std::getline(in, line)) {
    // A line cut by the kill is the last; it is never complete without its newline.
    if (in.eof()) break;
    std::istringstream fields(line);
    char tag = 0;
    fields >> tag;
    switch (tag) {
      case 'I': {
        fields >> pendingKind;
        std::string rest;
        std::getline(fields, rest);
        pendingState = TRowState();
        if (pendingKind == 'D') {
          pendingState.Row.Id = std::stoi(rest);
        } else if (!TSoakRow::FromText(rest, pendingState.Row)) {
          summary.Corrupt = true;
        }
        pendingState.Present = pendingKind != 'D';
        // Counts intents, so changes that failed or were cut short are included.
        ++summary.Touches[pendingState.Row.Id];
        if (pendingKind == 'M') {
          // A modification keeps the row's sequence value and record ID, taken here from the last
          // known state. If that state is unknown they stay 0, which matches any value.
          pendingState.Row.Seq = stateOf(pendingState.Row.Id).Row.Seq;
          pendingState.Row.RecordID = stateOf(pendingState.Row.Id).Row.RecordID;
        }
        // Only the first touch in a transaction saves the state. Saving again on a second change
        // would keep an uncommitted state as the one to return to.
        if (inTransaction && !before.count(pendingState.Row.Id)) {
          before[pendingState.Row.Id] = stateOf(pendingState.Row.Id);
        }
        pending = true;
        break;
      }
      case 'D': {
        int32_t id = 0, seq = 0, recordID = 0;
        fields >> id >> seq >> recordID;
        // A completion must answer the intent still open, for the same Id; otherwise the log is
        // marked corrupt.
        if (!pending || id != pendingState.Row.Id) {
          summary.Corrupt = true;
          break;
        }
        if (pendingKind == 'A') {
          pendingState.Row.Seq = seq;
          pendingState.Row.RecordID = recordID;
        }
        // A deletion is stored as an absent state rather than erased, so a deleted row that turns
        // up in the table is still noticed.
        current[id] = pendingState;
        pending = false;
        ++summary.Operations;
        break;
      }
      case 'X': {
        int32_t id = 0;
        uint16_t code = 0;
        fields >> id >> code;
        if (code == ZELTIM_WRITEERR) ++summary.FailedWrites;
        // Dropping the open intent is enough: the row's state changes only on a completion line,
        // so it remains what it was before.
        pending = false;
        ++summary.Operations;
        break;
      }
      case 'K':
        std::getline(fields >> std::ws, summary.KilledAt);
        break;
      case 'T':
        inTransaction = true;
        before.clear();
        break;
      case 'c':
      case 'r':
        // Kept until the matching C or R line, so a log ending in between shows which of the two
        // was running.
        ending = tag;
        break;
      case 'C':
        inTransaction = false;
        ending = 0;
        ++summary.Operations;
        break;
      case 'R':
        for (const auto& [id, state] : before) current[id] = state;
        inTransaction = false;
        ending = 0;
        ++summary.Operations;
        break;
      case 'Q': {
        int64_t rows = 0;
        fields >> rows;
        ++summary.Operations;
        ++summary.ReaderPasses;
        summary.RowsSeen += rows;
        break;
      }
      default:
        summary.Corrupt = true;
    }
  }
  // What was under way when the log ended. A change outside a transaction may have reached
  // the files or not.
  if (pending && !inTransaction) {
    const int32_t id = pendingState.Row.Id;
    // For an append cut short the two possibilities are no row, and the row with its sequence
    // value and record ID still 0.
    summary.InDoubt[id].insert(stateOf(id));
    summary.InDoubt[id].insert(pendingState);
    summary.Moment = pendingKind == 'A'   ? TMoment::Append
                     : pendingKind == 'M' ? TMoment::Modify
                                          : TMoment::Delete;
  }
  // Nothing of a transaction reaches the files before its commit: until the commit began,
  // only the state before it stands; while it ran, each row is as before or as after it.
  if (inTransaction) {
    // If a transaction appended row 7 and the log ends during the commit, row 7 may be absent or
    // present. If it ends earlier, or during a rollback, row 7 is set back to absent. A row whose
    // state came out unchanged needs no doubt.
    for (const auto& [id, state] : before) {
      if (ending == 'c' && stateOf(id) == state) continue;
      if (ending == 'c') {
        summary.InDoubt[id] = {state, stateOf(id)};
      } else {
        current[id] = state;
      }
    }
    summary.Moment = ending == 'c'   ? TMoment::Commit
                     : ending == 'r' ? TMoment::Rollback
                                     : TMoment::InTransaction;
  }
  // Leaves each Id either settled or in doubt, not both.
  for (const auto& [id, states] : summary.InDoubt) current.erase(id);
  return summary;
}

void TExpectedTable::Add(const TLogSummary& Summary) {
  // States replace what an earlier summary gave for the same Id, while the counts below add up.
  // The outcome is therefore independent of the order of the logs only if no two of them hold the
  // same Id.
  for (const auto& [id, state] : Summary.Settled) Rows[id] = {state};
  for (const auto& [id, states] : Summary.InDoubt) Rows[id] = states;
  for (const auto& [id, count] : Summary.Touches) Touches[id] += count;
  Operations += Summary.Operations;
  ReaderPasses += Summary.ReaderPasses;
  RowsSeen += Summary.RowsSeen;
  FailedWrites += Summary.FailedWrites;
}

TExpectedTable ReadAllLogs(const std::string& Folder) {
  TExpectedTable expected;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
    const std::string name = entry.path().filename().string();
    // The length test demands something between prefix and extension: "log.txt" has 7 characters
    // and is skipped, "log1.txt" has 8 and is read.
    if (name.rfind("log", 0) == 0 && name.size() > 7 && name.ends_with(".txt")) {
      expected.Add(ReadLog(entry.path().string()));
    }
  }
  return expected;
}

int64_t CompareWithLogs(const TExpectedTable& Expected, const std::vector<TStoredRow>& Stored,
                        std::string& Report) {
  std::ostringstream out;
  int64_t differences = 0;
  const auto note = [&](const std::string& Text) {
    // Only the first five differences are spelled out, but all are counted.
    if (++differences <= 5) out << Text << "; ";
  };
  std::map<int32_t, const TStoredRow*> byId;
  std::set<int32_t> sequences;
  std::set<std::string> codes;
  for (const TStoredRow& row : Stored) {
    if (!codes.insert(row.Row.Code).second) note("code " + row.Row.Code + " twice");
    // When an Id occurs twice the map keeps the first row, and that one is compared with the logs
    // below.
    if (!byId.emplace(row.Row.Id, &row).second) note("Id " + std::to_string(row.Row.Id) + " twice");
    if (!sequences.insert(row.Row.Seq).second) {
      note("sequence value " + std::to_string(row.Row.Seq) + " twice");
    }
    if (!Expected.Rows.count(row.Row.Id)) note("row " + row.Row.Text() + " was never logged");
  }
  for (const auto& [id, states] : Expected.Rows) {
    const auto found = byId.find(id);
    const TStoredRow* stored = found == byId.end() ? nullptr : found->second;
    bool matched = false;
    // Fitting any one of the possible states is enough; a null pointer stands for a row missing
    // from the table.
    for (const TRowState& state : states) {
      matched = matched || state.Matches(stored);
    }
    if (!matched) {
      // The state shown is the first in the set's order, where absent comes before present. An
      // append in doubt is therefore reported as "deleted" with the mark "(in doubt)".
      note("row " + std::to_string(id) + (stored ? " is " + stored->Row.Text() : " is missing") +
           (states.size() > 1 ? " (in doubt)" : "") + ", logged " +
           (states.begin()->Present ? states.begin()->Row.Text() : "deleted"));
    }
  }
  Report = out.str();
  return differences;
}

}  // namespace zeltim::soak
