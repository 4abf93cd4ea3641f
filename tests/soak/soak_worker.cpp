#include "tests/soak/soak_worker.h"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "tests/soak/soak_log.h"
#include "tests/soak/soak_rows.h"

namespace zeltim::soak {
namespace {

volatile std::sig_atomic_t gStop = 0;
constexpr int32_t IDS_PER_PROCESS = 200000;

void OnTerminate(int) { gStop = 1; }

// The errors that say the table is damaged: after a kill they call for a repair.
bool IsDamage(uint16_t Code) {
  return Code == ZELTIM_HEADERCORRUPT || Code == ZELTIM_FILECORRUPT || Code == ZELTIM_MEMOCORRUPT ||
         Code == ZELTIM_INDEXCORRUPT || Code == ZELTIM_READERR;
}

// The errors contention alone may bring: a lock not had in the waits allowed.
bool IsContention(uint16_t Code) { return Code >= 10221 && Code <= 10260; }

struct TWorker {
  TWorker(const std::string& Folder, int32_t Process, double Seconds)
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
  TWriter(const std::string& Folder, int32_t Process, double Seconds)
      : TWorker(Folder, Process, Seconds), FLog(LogPath(Folder, Process)) {
    FNextId = Process * IDS_PER_PROCESS;
  }

  int Run() {
    while (Running()) {
      if (FInTransaction == 0 && Draw(100) < 6) StartTransaction();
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
      FLog.Failed(row.Id, E.ErrorCode());
      const bool expected =
          (repeat && E.ErrorCode() == ZELTIM_KEYVIOL) || IsContention(E.ErrorCode());
      if (!expected) return Report(std::string("change: ") + E.what(), E.ErrorCode());
    }
    return WORKER_DONE;
  }

  TSoakLog FLog;
  std::map<int32_t, TLive> FLive;
  std::set<int32_t> FTouched;
  int32_t FNextId = 0;
  int32_t FSerial = 0;
  int32_t FInTransaction = 0;  // changes left in the running transaction
};

class TReader : public TWorker {
 public:
  TReader(const std::string& Folder, int32_t Process, double Seconds)
      : TWorker(Folder, Process, Seconds), FLog(LogPath(Folder, Process)) {}

  int Run() {
    std::vector<uint8_t> buffer(FCursor->RecordSize());
    std::vector<uint8_t> low(FCursor->RecordSize()), high(FCursor->RecordSize());
    while (Running()) {
      const bool byGroup = Draw(2) == 0;
      const bool filtered = Draw(2) == 0;
      int32_t from = static_cast<int32_t>(Draw(GROUPS)), to = from + static_cast<int32_t>(Draw(4));
      const int32_t below = 1 + static_cast<int32_t>(Draw(GROUPS));
      int32_t handle = 0;
      try {
        FCursor->SetIndexPos(byGroup ? BY_GRP : BY_CODE);
        if (byGroup) {
          FCursor->ClearRecord(low.data());
          FCursor->ClearRecord(high.data());
          FCursor->PutField(FIELD_GRP, low.data(), &from, false, false);
          FCursor->PutField(FIELD_GRP, high.data(), &to, false, false);
          FCursor->SetRange(false, low.data(), 1, high.data(), 1);
        }
        if (filtered) {
          const std::string text = "Grp < " + std::to_string(below);
          FCursor->AddFilter(nullptr, text.c_str(), nullptr, true, nullptr, false, true, false,
                             false, handle);
          FCursor->ActivateFilter(handle);
        }
        FCursor->SetToBegin();
        int32_t last = -1;
        std::string lastCode;
        while (FCursor->GetNextRecord(buffer.data()) == 0) {
          const TStoredRow row = ReadRow(*FCursor, buffer.data(), 0);
          const int32_t grp = row.Row.Grp;
          bool wrong = filtered && grp >= below;
          if (byGroup) wrong = wrong || grp < from || grp > to || grp < last;
          if (wrong) {
            return Report("a reader was shown Grp " + std::to_string(grp) + " after " +
                              std::to_string(last) + " in range " + std::to_string(from) + ".." +
                              std::to_string(to) +
                              (filtered ? " below " + std::to_string(below) : ""),
                          0);
          }
          last = grp;
        }
        if (filtered) FCursor->DropFilter(handle);
        if (byGroup) FCursor->ClearRange();
        FLog.Read();
      } catch (const EZELTIMEngineError& E) {
        // A record deleted by another process while its memo was read is one the reader
        // no longer sees.
        if (!IsContention(E.ErrorCode()) && E.ErrorCode() != ZELTIM_KEYORRECDELETED) {
          return Report(std::string("read: ") + E.what(), E.ErrorCode());
        }
        if (handle != 0) FCursor->DropFilter(handle);
        FCursor->ClearRange();
      }
    }
    return WORKER_DONE;
  }

 private:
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

int RunWriter(const std::string& Folder, int32_t Process, double Seconds) {
  try {
    TWriter writer(Folder, Process, Seconds);
    return writer.Run();
  } catch (const EZELTIMEngineError& E) {
    std::ofstream(ErrorPath(Folder, Process), std::ios::app) << "writer: " << E.what() << "\n";
    return IsDamage(E.ErrorCode()) ? WORKER_DAMAGED : WORKER_FAILED;
  }
}

int RunReader(const std::string& Folder, int32_t Process, double Seconds) {
  try {
    TReader reader(Folder, Process, Seconds);
    return reader.Run();
  } catch (const EZELTIMEngineError& E) {
    std::ofstream(ErrorPath(Folder, Process), std::ios::app) << "reader: " << E.what() << "\n";
    return IsDamage(E.ErrorCode()) ? WORKER_DAMAGED : WORKER_FAILED;
  }
}

}  // namespace zeltim::soak
