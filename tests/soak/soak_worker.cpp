#include "tests/soak/soak_worker.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "platform/win/os_fault.h"
#include "tests/soak/soak_log.h"
#include "tests/soak/soak_rows.h"

namespace zeltim::soak {
namespace {

volatile std::sig_atomic_t gStop = 0;
constexpr int32_t IDS_PER_PROCESS = 200000;
// In the crash phase a writer takes aim at a write of its flushes in one change of this many,
// and keeps the aim until it strikes: at one of the first writes of a change, before its
// first index write (the data file written, the index not), at its second BLOB block write
// (inside a chain) or at a write that adds an index page (inside a page split).
constexpr uint32_t SEAM_AIM_ODDS = 30;
constexpr uint32_t SEAM_KILL_WRITES = 12;
enum class TAim { None, AnyWrite, BeforeIndex, InBlobChain, InPageSplit };

void OnTerminate(int) { gStop = 1; }

// The errors that say the table is damaged. A killed change is undone before anyone reads the
// table, so each is a fault; a chain shorter than its value's length (8711) is what a killed
// change would leave if it were not.
bool IsDamage(uint16_t Code) {
  return Code == ZELTIM_HEADERCORRUPT || Code == ZELTIM_FILECORRUPT || Code == ZELTIM_MEMOCORRUPT ||
         Code == ZELTIM_INDEXCORRUPT || Code == ZELTIM_READERR || Code == ZELTIM_ENDOFBLOB;
}

// The errors contention alone may bring: a lock not had in the waits allowed.
bool IsContention(uint16_t Code) { return Code >= 10221 && Code <= 10260; }

struct TWorker {
  TWorker(const std::string& Folder, int32_t Process, double Seconds, bool Strict = false)
      : FFolder(Folder), FProcess(Process), FRandom(static_cast<uint32_t>(Process) * 7919u + 17u) {
    FDeadline = std::chrono::steady_clock::now() +
                std::chrono::microseconds(static_cast<int64_t>(Seconds * 1e6));
    TDataEngine& engine = *GetDataEngine();
    if (!engine.Initialized()) engine.Initialize("zeltim.lck");
    // Eight processes on one table wait long for each other now and then.
    engine.SetReadLockRetries(32768);
    engine.SetWriteLockRetries(32768);
    engine.SetTransLockRetries(32768);
    GetDataEngine()->StartDataSession(FSession);
    FSession->SetLockRetries(255);
    FSession->SetLockWait(20);
    FSession->SetLockProtocol(static_cast<uint8_t>(Process % 2));
    FSession->SetStrictChangeDetection(Strict);
    FDirectory = FSession->OpenDataDirectory("Main", Folder, false, false, true);
    FCursor = std::make_unique<TDataCursor>(FDirectory);
    FCursor->SetTableName(SOAK_TABLE);
    FCursor->OpenCursor(false);
  }
  ~TWorker() {
    FCursor.reset();
    GetDataEngine()->CloseDataSession(FSession);
  }

  bool Running() const { return gStop == 0 && std::chrono::steady_clock::now() < FDeadline; }
  uint32_t Draw(uint32_t Below) { return static_cast<uint32_t>(FRandom() % Below); }

  // Writes the error for the parent; the worker's exit code.
  int Report(const std::string& What, uint16_t Code) {
    std::ofstream(ErrorPath(FFolder, FProcess), std::ios::app) << What << "\n";
    return IsDamage(Code) ? WORKER_DAMAGED : WORKER_FAILED;
  }

  std::string FFolder;
  int32_t FProcess;
  std::mt19937 FRandom;
  std::chrono::steady_clock::time_point FDeadline;
  TDataSession* FSession = nullptr;
  TDataDirectory* FDirectory = nullptr;
  std::unique_ptr<TDataCursor> FCursor;
};

class TWriter : public TWorker {
 public:
  TWriter(const std::string& Folder, int32_t Process, double Seconds, TWriterMode Mode)
      : TWorker(Folder, Process, Seconds), FMode(Mode), FLog(LogPath(Folder, Process)) {
    FNextId = Process * IDS_PER_PROCESS;
  }

  int Run() {
    while (Running()) {
      // Writes that fail keep to single changes: a commit that fails is no change to log.
      if (FInTransaction == 0 && FMode != TWriterMode::FullDisk && Draw(100) < 6) {
        StartTransaction();
      }
      const int result = Step();
      if (result != WORKER_DONE) return result;
      if (FInTransaction > 0 && --FInTransaction == 0) {
        if (const int ended = EndTransaction(Draw(100) < 70); ended != WORKER_DONE) return ended;
      }
    }
    if (FInTransaction > 0) return EndTransaction(true);
    return WORKER_DONE;
  }

 private:
  struct TLive {
    int32_t Number;
    TSoakRow Row;
  };

  TSoakRow NewValues(int32_t Id) {
    TSoakRow row;
    row.Id = Id;
    row.Code = "p" + std::to_string(FProcess) + "_" + std::to_string(++FSerial);
    row.Grp = static_cast<int32_t>(Draw(GROUPS));
    row.NoteSeed = FRandom();
    row.NoteLength = static_cast<int32_t>(Draw(100) < 20 ? 0 : Draw(1500));
    row.PicSeed = FRandom();
    row.PicLength = static_cast<int32_t>(Draw(100) < 30 ? 0 : Draw(5000));
    return row;
  }

  void StartTransaction() {
    const bool restricted = Draw(2) == 0;
    const std::vector<std::string> tables = {SOAK_TABLE};
    FDirectory->StartTransaction(false, restricted ? &tables : nullptr);
    FLog.TransactionStarted(restricted);
    FInTransaction = 2 + static_cast<int32_t>(Draw(8));
    FTouched.clear();
  }

  int EndTransaction(bool Commit) {
    FInTransaction = 0;
    TSeamPlan seam(*this);
    try {
      if (Commit) {
        FLog.Committing();
        FDirectory->CommitTransaction(false, true, false);
        FLog.Committed();
      } else {
        FLog.RollingBack();
        FDirectory->RollbackTransaction(false);
        FLog.RolledBack();
        // Rows the transaction touched are left alone from now on: their record numbers
        // are no longer known for certain.
        for (int32_t id : FTouched) FLive.erase(id);
      }
    } catch (const EZELTIMEngineError& E) {
      return Report(std::string(Commit ? "commit" : "rollback") + ": " + E.what(), E.ErrorCode());
    }
    return WORKER_DONE;
  }

  // One change; a failure the change reports leaves the row as it was.
  int Step() {
    const uint32_t choice = Draw(100);
    TSoakRow row;
    char kind = 'A';
    bool repeat = false;
    auto it = FLive.end();
    // Ids keep to the process's own range.
    if (FNextId >= (FProcess + 1) * IDS_PER_PROCESS - 1) return WORKER_DONE;
    if (FLive.empty() || choice < 40) {
      row = NewValues(++FNextId);
    } else {
      it = std::next(FLive.begin(), static_cast<long>(Draw(static_cast<uint32_t>(FLive.size()))));
      if (choice < 45) {
        // A second row under a code already held must be refused whole.
        row = NewValues(++FNextId);
        row.Code = it->second.Row.Code;
        repeat = true;
        it = FLive.end();
      } else if (choice < 80) {
        kind = 'M';
        row = NewValues(it->first);
        if (Draw(2) == 0) row.Code = it->second.Row.Code;
      } else {
        kind = 'D';
        row = it->second.Row;
      }
    }
    if (FInTransaction > 0) FTouched.insert(row.Id);
    FLog.Intent(kind, row);
    std::vector<uint8_t> buffer;
    TSeamPlan seam(*this);
    try {
      if (kind == 'A') {
        buffer = MakeRecord(*FCursor, row);
        FCursor->AppendRecord(buffer.data(), true, true, false, false, false);
        const int32_t number = TDataCursor::GetRecordNo(buffer.data());
        // The sequence value and record ID the table gave, from the stored record.
        FCursor->SetCurrentRecord(number);
        std::vector<uint8_t> stored(FCursor->RecordSize());
        FCursor->GetCurrentRecord(stored.data(), false);
        const TStoredRow read = ReadRow(*FCursor, stored.data(), number);
        FLog.Done(row.Id, read.Row.Seq, read.Row.RecordID);
        if (read.Row.Id != row.Id) return Report("an appended row reads back as another", 0);
        if (repeat) return Report("a repeated code was taken", 0);
        FLive[row.Id] = {number, row};
      } else {
        FCursor->SetCurrentRecord(it->second.Number);
        buffer.resize(FCursor->RecordSize());
        const int32_t got = FCursor->GetCurrentRecord(buffer.data(), kind == 'M');
        if (got != 0 || ReadRow(*FCursor, buffer.data(), 0).Row.Id != row.Id) {
          FCursor->CancelRecord();
          return Report("row " + std::to_string(row.Id) + " is not where it was", 0);
        }
        if (kind == 'M') {
          FillRecord(*FCursor, buffer, row);
          FCursor->ModifyRecord(buffer.data(), true, true, false);
          it->second.Row = row;
        } else {
          FCursor->DeleteRecord(buffer.data(), true);
          FLive.erase(it);
        }
        FLog.Done(row.Id, 0, 0);
      }
    } catch (const EZELTIMEngineError& E) {
      FCursor->CancelRecord();
      // The change is given up: its changed memo and BLOB stay open in the cursor until let
      // go, and would stand in the way of the next record's values.
      TBlobValues(*FCursor).FreeAllBlobs(true);
      FLog.Failed(row.Id, E.ErrorCode());
      const bool expected = (repeat && E.ErrorCode() == ZELTIM_KEYVIOL) ||
                            IsContention(E.ErrorCode()) ||
                            (seam.FailsWrites() && E.ErrorCode() == ZELTIM_WRITEERR);
      if (!expected) return Report(std::string("change: ") + E.what(), E.ErrorCode());
    }
    return WORKER_DONE;
  }

  // The fault seam armed for one change (or commit) and disarmed after it: in the crash
  // phase a writer with an aim kills itself at the write it aims at, so that a flush stops
  // between the data and the index file, inside a BLOB chain or inside a page split; on a
  // full disk a write fails, after part of its bytes or before any.
  class TSeamPlan {
   public:
    explicit TSeamPlan(TWriter& Writer) {
      if (Writer.FMode == TWriterMode::Crash && Writer.FAim == TAim::None &&
          Writer.Draw(SEAM_AIM_ODDS) == 0) {
        Writer.FAim = static_cast<TAim>(1 + Writer.Draw(4));
      }
      if (Writer.FMode == TWriterMode::Crash && Writer.FAim != TAim::None) {
        zplat::TOSFaultPlan plan;
        plan.Calls = zplat::OSFaultBit(zplat::TOSFaultCall::Write);
        plan.Strike = 1;
        std::string where;
        const std::string folder = Writer.FFolder;
        switch (Writer.FAim) {
          case TAim::AnyWrite:
            // One change only: the aim is spent whether it struck or not.
            plan.Strike = 1 + Writer.Draw(SEAM_KILL_WRITES);
            where = "at write " + std::to_string(plan.Strike);
            Writer.FAim = TAim::None;
            break;
          case TAim::BeforeIndex:
            plan.Counts = WritesTo(folder + SOAK_TABLE + ".idx", false);
            where = "before its first index write";
            break;
          case TAim::InBlobChain:
            plan.Counts = WritesTo(folder + SOAK_TABLE + ".blb", false, true);
            plan.Strike = 2;
            where = "at its second BLOB block write";
            break;
          case TAim::InPageSplit:
            plan.Counts = WritesTo(folder + SOAK_TABLE + ".idx", true);
            where = "at a write that adds an index page";
            break;
          case TAim::None:
            break;
        }
        TSoakLog* log = &Writer.FLog;
        plan.Action = [log, where](zplat::TOSFaultCall) {
          // Dies before the write, under the table's write lock; the others go on, and the
          // next process to lock the table finds the change cut short.
          log->Killed(where);
          kill(getpid(), SIGKILL);
        };
        zplat::ArmOSFault(std::move(plan));
        FArmed = true;
      } else if (Writer.FMode == TWriterMode::FullDisk && Writer.Draw(3) == 0) {
        zplat::TOSFaultPlan plan;
        plan.Calls = zplat::OSFaultBit(zplat::TOSFaultCall::Write) |
                     zplat::OSFaultBit(zplat::TOSFaultCall::Extend);
        plan.Strike = 1 + Writer.Draw(8);
        plan.Error = Writer.Draw(2) == 0 ? ENOSPC : EDQUOT;
        plan.ShortBytes = Writer.Draw(2) == 0 ? 0 : 1 + static_cast<int32_t>(Writer.Draw(700));
        zplat::ArmOSFault(std::move(plan));
        FArmed = FFailsWrites = true;
      }
    }
    ~TSeamPlan() {
      if (FArmed) zplat::DisarmOSFault();
    }

    // Which writes count: those to the file at Path; only those at or past its end (a page
    // the flush adds) with AtEnd, only those past its header (blocks) with PastHeader.
    static std::function<bool(zplat::TOSFaultCall, int)> WritesTo(const std::string& Path,
                                                                  bool AtEnd,
                                                                  bool PastHeader = false) {
      struct stat file {};
      const ino_t inode = ::stat(Path.c_str(), &file) == 0 ? file.st_ino : 0;
      return [inode, AtEnd, PastHeader](zplat::TOSFaultCall, int Descriptor) {
        struct stat st {};
        if (inode == 0 || fstat(Descriptor, &st) != 0 || st.st_ino != inode) return false;
        const off_t at = lseek(Descriptor, 0, SEEK_CUR);
        return (!AtEnd || at >= st.st_size) && (!PastHeader || at > 0);
      };
    }
    TSeamPlan(const TSeamPlan&) = delete;
    TSeamPlan& operator=(const TSeamPlan&) = delete;
    bool FailsWrites() const { return FFailsWrites; }

   private:
    bool FArmed = false;
    bool FFailsWrites = false;
  };

  TWriterMode FMode;
  TSoakLog FLog;
  std::map<int32_t, TLive> FLive;
  std::set<int32_t> FTouched;
  int32_t FNextId = 0;
  int32_t FSerial = 0;
  int32_t FInTransaction = 0;  // changes left in the running transaction
  TAim FAim = TAim::None;      // the write a flush of this writer is to die at
};

class TReader : public TWorker {
 public:
  TReader(const std::string& Folder, int32_t Process, double Seconds, bool Strict)
      : TWorker(Folder, Process, Seconds, Strict),
        FStrict(Strict),
        FLog(LogPath(Folder, Process)) {}

  int Run() {
    std::vector<uint8_t> buffer(FCursor->RecordSize());
    std::vector<uint8_t> low(FCursor->RecordSize()), high(FCursor->RecordSize());
    while (Running()) {
      TPass pass;
      pass.ByGroup = Draw(2) == 0;
      pass.Filtered = Draw(2) == 0;
      pass.From = static_cast<int32_t>(Draw(GROUPS));
      pass.To = pass.From + static_cast<int32_t>(Draw(4));
      pass.Below = 1 + static_cast<int32_t>(Draw(GROUPS));
      // What the logs had settled before the pass began.
      const TExpectedTable before = ReadAllLogs(FFolder);
      std::map<int32_t, TStoredRow> seen;
      int64_t shown = 0;
      int32_t handle = 0;
      try {
        if (!FStrict) FCursor->Refresh();
        FCursor->SetIndexPos(pass.ByGroup ? BY_GRP : BY_CODE);
        if (pass.ByGroup) {
          FCursor->ClearRecord(low.data());
          FCursor->ClearRecord(high.data());
          FCursor->PutField(FIELD_GRP, low.data(), &pass.From, false, false);
          FCursor->PutField(FIELD_GRP, high.data(), &pass.To, false, false);
          FCursor->SetRange(false, low.data(), 1, high.data(), 1);
        }
        if (pass.Filtered) {
          const std::string text = "Grp < " + std::to_string(pass.Below);
          FCursor->AddFilter(nullptr, text.c_str(), nullptr, true, nullptr, false, true, false,
                             false, handle);
          FCursor->ActivateFilter(handle);
        }
        FCursor->SetToBegin();
        int32_t last = -1;
        while (FCursor->GetNextRecord(buffer.data()) == 0) {
          const TStoredRow row = ReadRow(*FCursor, buffer.data(), 0);
          const int32_t grp = row.Row.Grp;
          if (!pass.Shows(grp) || (pass.ByGroup && grp < last)) {
            // An index page split a kill cut short, if it were left, would show keys out of
            // order.
            std::ofstream(ErrorPath(FFolder, FProcess), std::ios::app)
                << "a reader was shown Grp " << grp << " after " << last << " in " << pass.Text()
                << "\n";
            return WORKER_MISSED;
          }
          last = grp;
          seen.emplace(row.Row.Id, row);
          ++shown;
        }
        if (pass.Filtered) FCursor->DropFilter(handle);
        if (pass.ByGroup) FCursor->ClearRange();
      } catch (const EZELTIMEngineError& E) {
        // A record deleted by another process while its memo was read is one the reader
        // no longer sees.
        if (!IsContention(E.ErrorCode()) && E.ErrorCode() != ZELTIM_KEYORRECDELETED) {
          return Report(std::string("read: ") + E.what(), E.ErrorCode());
        }
        if (handle != 0) FCursor->DropFilter(handle);
        FCursor->ClearRange();
        continue;
      }
      FLog.Read(shown);
      const std::string missed = CheckPass(pass, before, ReadAllLogs(FFolder), seen);
      if (!missed.empty()) {
        std::ofstream(ErrorPath(FFolder, FProcess), std::ios::app)
            << (FStrict ? "a strict reader" : "a refreshing reader") << " in " << pass.Text()
            << ": " << missed << "\n";
        return WORKER_MISSED;
      }
    }
    return WORKER_DONE;
  }

 private:
  struct TPass {
    bool ByGroup = false;
    bool Filtered = false;
    int32_t From = 0, To = 0, Below = 0;
    bool Shows(int32_t Grp) const {
      return (!ByGroup || (Grp >= From && Grp <= To)) && (!Filtered || Grp < Below);
    }
    std::string Text() const {
      std::string text = ByGroup ? "range " + std::to_string(From) + ".." + std::to_string(To)
                                 : std::string("code order");
      return Filtered ? text + " below " + std::to_string(Below) : text;
    }
  };

  // Every row settled before the pass and untouched until after it must have been shown as
  // settled, and no such row deleted; what differs, empty when nothing.
  static std::string CheckPass(const TPass& Pass, const TExpectedTable& Before,
                               const TExpectedTable& After,
                               const std::map<int32_t, TStoredRow>& Seen) {
    std::string report;
    int64_t wrong = 0;
    for (const auto& [id, states] : Before.Rows) {
      if (states.size() != 1) continue;
      const auto later = After.Rows.find(id);
      const auto touchedBefore = Before.Touches.find(id);
      const auto touchedAfter = After.Touches.find(id);
      const int64_t countBefore = touchedBefore == Before.Touches.end() ? 0 : touchedBefore->second;
      const int64_t countAfter = touchedAfter == After.Touches.end() ? 0 : touchedAfter->second;
      if (later == After.Rows.end() || later->second != states || countBefore != countAfter) {
        continue;
      }
      const TRowState& state = *states.begin();
      const auto shown = Seen.find(id);
      const TStoredRow* stored = shown == Seen.end() ? nullptr : &shown->second;
      const bool expected = state.Present && Pass.Shows(state.Row.Grp);
      std::string what;
      if (expected && stored == nullptr) {
        what = "missed settled row " + state.Row.Text();
      } else if (!state.Present && stored != nullptr) {
        what = "was shown deleted row " + stored->Row.Text();
      } else if (stored != nullptr && !state.Matches(stored)) {
        what = "was shown row " + stored->Row.Text() + ", settled as " + state.Row.Text();
      }
      if (!what.empty() && ++wrong <= 3) report += what + "; ";
    }
    if (wrong > 3) report += std::to_string(wrong) + " rows in all";
    return report;
  }

  bool FStrict;
  TSoakLog FLog;
};

}  // namespace

std::string LogPath(const std::string& Folder, int32_t Process) {
  return Folder + "log" + std::to_string(Process) + ".txt";
}

std::string ErrorPath(const std::string& Folder, int32_t Process) {
  return Folder + "error" + std::to_string(Process) + ".txt";
}

void StopOnTerminate() {
  std::signal(SIGTERM, OnTerminate);
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  sigprocmask(SIG_UNBLOCK, &terminate, nullptr);
}

int RunWriter(const std::string& Folder, int32_t Process, double Seconds, TWriterMode Mode) {
  try {
    TWriter writer(Folder, Process, Seconds, Mode);
    return writer.Run();
  } catch (const EZELTIMEngineError& E) {
    std::ofstream(ErrorPath(Folder, Process), std::ios::app) << "writer: " << E.what() << "\n";
    return IsDamage(E.ErrorCode()) ? WORKER_DAMAGED : WORKER_FAILED;
  }
}

int RunReader(const std::string& Folder, int32_t Process, double Seconds, bool Strict) {
  try {
    TReader reader(Folder, Process, Seconds, Strict);
    return reader.Run();
  } catch (const EZELTIMEngineError& E) {
    std::ofstream(ErrorPath(Folder, Process), std::ios::app) << "reader: " << E.what() << "\n";
    return IsDamage(E.ErrorCode()) ? WORKER_DAMAGED : WORKER_FAILED;
  }
}

}  // namespace zeltim::soak
