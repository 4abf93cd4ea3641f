#include "tests/soak/soak_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_session.h"
#include "tests/soak/soak_check.h"
#include "tests/soak/soak_log.h"
#include "tests/soak/soak_rows.h"
#include "tests/soak/soak_worker.h"

namespace zeltim::soak {
namespace {

constexpr int32_t WRITERS = 6;
constexpr int32_t READERS = 2;
constexpr int32_t CHECK_EVERY_KILLS = 10;
// A worker told to stop that has not ended by then hangs.
constexpr int32_t STOP_SECONDS = 120;
// Workers run until they are stopped; this only ends one whose parent is gone.
constexpr int32_t WORKER_SECONDS = 3600;

using TClock = std::chrono::steady_clock;

struct TChild {
  pid_t Pid = -1;
  int32_t Process = 0;
  bool Writer = true;
};

std::string ReadText(const std::string& Path) {
  std::ifstream in(Path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TSoakRun {
 public:
  TSoakRun(const std::string& Self, const std::string& Folder, TSoakFigures& Figures)
      : FSelf(Self), FFolder(Folder), FFigures(Figures), FRandom(20261213) {}

  void CreateTable() {
    TDataEngine& engine = *GetDataEngine();
    if (!engine.Initialized()) engine.Initialize("zeltim.lck");
    TDataSession* session = nullptr;
    engine.StartDataSession(session);
    CreateSoakTable(*session->OpenDataDirectory("Make", FFolder, false, false, true));
    engine.CloseDataSession(session);
  }

  void Phase(double Seconds, TWriterMode Mode) {
    FMode = Mode;
    const bool Kills = Mode == TWriterMode::Crash;
    const auto end = TClock::now() + std::chrono::microseconds(int64_t(Seconds * 1e6));
    StartAll();
    int64_t killsInBatch = 0;
    std::vector<std::string>& batchMoments = FBatchMoments;
    while (TClock::now() < end) {
      const bool halted =
          WaitOrHalt(std::chrono::milliseconds(Kills ? 100 + FRandom() % 800 : 200));
      if (halted) EndHalt();
      const bool damaged = Reap();
      if (Kills && !halted && TClock::now() < end) {
        batchMoments.push_back(KillOneWriter());
        ++killsInBatch;
      }
      // A kill that may have cut a flush short is checked at once, and no other writer runs
      // between the kill and the check: no journal mends the files, only a repair, and a
      // change another process made meanwhile could take blocks or pages the cut-short
      // change left named twice, and be lost in the repair.
      if (damaged || FFlushKillsSinceCheck > 0 || killsInBatch >= CHECK_EVERY_KILLS ||
          FKillsSinceCheck >= 2 * CHECK_EVERY_KILLS) {
        StopAll();
        Check(batchMoments);
        batchMoments.clear();
        killsInBatch = 0;
        if (TClock::now() < end) StartAll();
      }
    }
    StopAll();
    Check(batchMoments);
  }

 private:
  void Start(bool Writer, bool Strict = false) {
    TChild child;
    child.Process = FNextProcess++;
    child.Writer = Writer;
    std::vector<std::string> arguments = {Writer ? "--writer" : "--reader", FFolder,
                                          std::to_string(child.Process),
                                          std::to_string(WORKER_SECONDS)};
    arguments.push_back(!Writer                          ? (Strict ? "strict" : "refresh")
                        : FMode == TWriterMode::Crash    ? "crash"
                        : FMode == TWriterMode::FullDisk ? "full"
                                                         : "contention");
    child.Pid = StartSelf(FSelf, arguments);
    FChildren.push_back(child);
  }

  void StartAll() {
    for (int32_t i = 0; i < WRITERS; ++i) Start(true);
    // Readers of both kinds.
    for (int32_t i = 0; i < READERS; ++i) Start(false, i % 2 == 0);
  }

  // Notes a worker's end; true when it found the table damaged.
  bool Ended(const TChild& Child, int Status) {
    const int code = WIFEXITED(Status) ? WEXITSTATUS(Status) : -WTERMSIG(Status);
    if (code == WORKER_DONE) return false;
    if (code == -SIGKILL && Child.Writer) {
      const TLogSummary summary = ReadLog(LogPath(FFolder, Child.Process));
      if (!summary.KilledAt.empty()) {
        // A writer that killed itself at a write of a flush.
        const std::string moment =
            std::string(MomentName(summary.Moment)) + ", " + summary.KilledAt;
        ++FFigures.Kills;
        ++FKillsSinceCheck;
        ++FFlushKillsSinceCheck;
        ++FFigures.KillMoments[moment].first;
        FBatchMoments.push_back(moment);
        return false;
      }
    }
    const std::string error = ReadText(ErrorPath(FFolder, Child.Process));
    if (code == WORKER_MISSED && FFlushKillsSinceCheck > 0) {
      // Rows a kill left damaged may be missing from an index: a fault only when the check
      // that follows finds the table sound.
      FMissed += "process " + std::to_string(Child.Process) + ": " + error;
      return true;
    }
    if (code == WORKER_DAMAGED && FFlushKillsSinceCheck > 0) {
      // After a kill, damage another process meets is what repair is for.
      std::cerr << "soak: process " << Child.Process << " met damage after a kill: " << error;
      return true;
    }
    ++FFigures.Faults;
    std::cerr << "soak: process " << Child.Process << " ended with " << code << ": " << error;
    return code == WORKER_DAMAGED;
  }

  // Collects workers that ended by themselves; true when one of them found damage. Writers
  // that killed themselves come first, so that the damage another worker met is seen after
  // the kill that left it.
  bool Reap() {
    std::vector<std::pair<TChild, int>> ended;
    for (auto it = FChildren.begin(); it != FChildren.end();) {
      int status = 0;
      if (waitpid(it->Pid, &status, WNOHANG) == it->Pid) {
        ended.emplace_back(*it, status);
        it = FChildren.erase(it);
      } else {
        ++it;
      }
    }
    std::stable_partition(ended.begin(), ended.end(), [](const std::pair<TChild, int>& Each) {
      return WIFSIGNALED(Each.second) && WTERMSIG(Each.second) == SIGKILL;
    });
    bool damaged = false;
    for (const auto& [child, status] : ended) {
      const int64_t kills = FKillsSinceCheck;
      damaged = Ended(child, status) || damaged;
      if (FKillsSinceCheck > kills) Start(true);
    }
    return damaged;
  }

  // Kills the writer at Index; the moment of its log at which it died. A bystander, killed only
  // so that it cannot write on a flush another kill cut short, counts in no figure.
  std::string KillWriterAt(size_t Index, bool Bystander = false) {
    const TChild child = FChildren[Index];
    kill(child.Pid, SIGKILL);
    int status = 0;
    waitpid(child.Pid, &status, 0);
    FChildren.erase(FChildren.begin() + long(Index));
    const TMoment at = ReadLog(LogPath(FFolder, child.Process)).Moment;
    const std::string moment = MomentName(at);
    // Between changes, and inside a transaction before its commit, nothing is being written.
    const bool inChange = at != TMoment::Idle && at != TMoment::InTransaction;
    if (Bystander) {
      if (inChange) ++FBystandersInChange;
      return moment;
    }
    ++FFigures.Kills;
    ++FKillsSinceCheck;
    ++FFigures.KillMoments[moment].first;
    if (inChange) ++FFlushKillsSinceCheck;
    return moment;
  }

  // Kills one writer at a random moment. Every writer is stopped first: when the kill lands
  // inside a change, the others are killed too before any of them runs again, so that nobody
  // writes on a flush the kill may have cut short before the check that follows.
  std::string KillOneWriter() {
    std::vector<pid_t> writers;
    for (const TChild& child : FChildren) {
      if (child.Writer) writers.push_back(child.Pid);
    }
    if (writers.empty()) return MomentName(TMoment::Idle);
    const pid_t target = writers[FRandom() % writers.size()];
    for (const pid_t pid : writers) kill(pid, SIGSTOP);
    for (const pid_t pid : writers) {
      int status = 0;
      if (waitpid(pid, &status, WUNTRACED) == pid && !WIFSTOPPED(status)) {
        // It ended by itself meanwhile.
        const auto it = std::find_if(FChildren.begin(), FChildren.end(),
                                     [pid](const TChild& Child) { return Child.Pid == pid; });
        const TChild child = *it;
        FChildren.erase(it);
        Ended(child, status);
      }
    }
    const auto at = std::find_if(FChildren.begin(), FChildren.end(),
                                 [target](const TChild& Child) { return Child.Pid == target; });
    const int64_t flushKills = FFlushKillsSinceCheck;
    const std::string moment = at == FChildren.end()
                                   ? MomentName(TMoment::Idle)
                                   : KillWriterAt(static_cast<size_t>(at - FChildren.begin()));
    const bool inChange = FFlushKillsSinceCheck > flushKills;
    for (size_t i = FChildren.size(); i-- > 0;) {
      if (!FChildren[i].Writer) continue;
      if (inChange) {
        KillWriterAt(i, true);
      } else {
        kill(FChildren[i].Pid, SIGCONT);
      }
    }
    if (!inChange) Start(true);
    return moment;
  }

  // The process id of a writer that reached the write it aimed at and waits to be killed; 0
  // when none does.
  pid_t HaltedWriter() const {
    std::ifstream in(HaltPath(FFolder));
    pid_t pid = 0;
    return in >> pid ? pid : 0;
  }

  // Waits for Duration, or until a writer halts; true when one did.
  bool WaitOrHalt(std::chrono::milliseconds Duration) {
    const auto until = TClock::now() + Duration;
    while (TClock::now() < until) {
      if (HaltedWriter() != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return HaltedWriter() != 0;
  }

  // A writer halted under the table's write lock at the write it aimed at: every other writer
  // is killed first (none of them can be writing: the lock is held), then the halted one, so
  // that nobody writes on its cut-short flush before the check that follows.
  void EndHalt() {
    const pid_t halted = HaltedWriter();
    for (size_t i = FChildren.size(); i-- > 0;) {
      if (FChildren[i].Writer && FChildren[i].Pid != halted) KillWriterAt(i, true);
    }
    for (auto it = FChildren.begin(); it != FChildren.end(); ++it) {
      if (it->Pid != halted) continue;
      const TChild child = *it;
      FChildren.erase(it);
      kill(child.Pid, SIGKILL);
      int status = 0;
      waitpid(child.Pid, &status, 0);
      Ended(child, status);
      break;
    }
    std::remove(HaltPath(FFolder).c_str());
  }

  void StopAll() {
    for (const TChild& child : FChildren) kill(child.Pid, SIGTERM);
    const auto deadline = TClock::now() + std::chrono::seconds(STOP_SECONDS);
    while (!FChildren.empty()) {
      // A writer may halt while the others stop: they could otherwise finish their change
      // on its cut-short flush.
      if (HaltedWriter() != 0) EndHalt();
      for (auto it = FChildren.begin(); it != FChildren.end();) {
        int status = 0;
        if (waitpid(it->Pid, &status, WNOHANG) == it->Pid) {
          const TChild child = *it;
          it = FChildren.erase(it);
          Ended(child, status);
        } else {
          ++it;
        }
      }
      if (FChildren.empty()) break;
      if (TClock::now() > deadline) {
        for (const TChild& child : FChildren) {
          std::cerr << "soak: process " << child.Process << " did not stop: it hangs\n";
          ++FFigures.Faults;
          kill(child.Pid, SIGKILL);
          int status = 0;
          waitpid(child.Pid, &status, 0);
        }
        FChildren.clear();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Check(const std::vector<std::string>& Moments) {
    TExpectedTable expected;
    for (int32_t process = 0; process < FNextProcess; ++process) {
      const TLogSummary summary = ReadLog(LogPath(FFolder, process));
      if (summary.Corrupt) {
        std::cerr << "soak: the log of process " << process << " cannot be read\n";
        ++FFigures.Faults;
      }
      expected.Add(summary);
    }
    FFigures.Operations = expected.Operations;
    FFigures.ReaderPasses = expected.ReaderPasses;
    FFigures.RowsSeenByReaders = expected.RowsSeen;
    FFigures.FailedWrites = expected.FailedWrites;
    const TCheckResult result = CheckTable(FFolder, expected);
    if (result.NeededRepair) {
      FFigures.KillsNeedingRepair += FFlushKillsSinceCheck;
      for (const std::string& moment : Moments) ++FFigures.KillMoments[moment].second;
    }
    if (result.LockLeft) ++FFigures.Faults;
    if (!FMissed.empty() && !result.NeededRepair) {
      std::cerr << "soak: a reader missed rows of a table that needed no repair: " << FMissed;
      ++FFigures.Faults;
    }
    FMissed.clear();
    if (result.NeededRepair && FFlushKillsSinceCheck == 0 && FBystandersInChange == 0) {
      std::cerr << "soak: the table needed repair, but no kill since the last check came while "
                   "a change was being written\n";
      ++FFigures.Faults;
    }
    FFigures.RecordsLost = std::max(FFigures.RecordsLost, result.RowsDiffering);
    if (result.CorruptLeft) ++FFigures.CorruptTablesLeft;
    std::cerr << "soak: check after " << FFigures.Kills << " kills, " << result.Rows << " rows"
              << (result.NeededRepair ? ", repaired" : "") << (result.Report.empty() ? "" : ": ")
              << result.Report << "\n";
    FKillsSinceCheck = 0;
    FFlushKillsSinceCheck = 0;
    FBystandersInChange = 0;
  }

  std::string FSelf;
  std::string FFolder;
  TSoakFigures& FFigures;
  std::mt19937 FRandom;
  std::vector<TChild> FChildren;
  int32_t FNextProcess = 0;
  int64_t FKillsSinceCheck = 0;
  int64_t FFlushKillsSinceCheck = 0;       // of them, those that may have cut a flush short
  int64_t FBystandersInChange = 0;         // writers killed beside them inside a change
  std::string FMissed;                     // what readers missed since the last check, after kills
  std::vector<std::string> FBatchMoments;  // the kills' moments since the last check
  TWriterMode FMode = TWriterMode::Contention;
};

}  // namespace

pid_t StartSelf(const std::string& Self, const std::vector<std::string>& Arguments) {
  // SIGTERM is blocked in the child from its first moment until the worker has set up its
  // handler: a stop that comes before is then not a kill.
  sigset_t terminate, before;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  sigprocmask(SIG_BLOCK, &terminate, &before);
  const pid_t pid = fork();
  if (pid != 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return pid;
  }
  // A fresh program that holds nothing of the parent's.
  for (int descriptor = 3; descriptor < 1024; ++descriptor) close(descriptor);
  std::vector<char*> argv = {const_cast<char*>(Self.c_str())};
  for (const std::string& argument : Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(Self.c_str(), argv.data());
  _exit(127);
}

void RunSoak(const std::string& Self, const std::string& Folder, double ContentionSeconds,
             double CrashSeconds, double FullDiskSeconds, TSoakFigures& Figures) {
  Figures.Processes = WRITERS + READERS;
  TSoakRun run(Self, Folder, Figures);
  run.CreateTable();
  const auto start = TClock::now();
  run.Phase(ContentionSeconds, TWriterMode::Contention);
  run.Phase(CrashSeconds, TWriterMode::Crash);
  run.Phase(FullDiskSeconds, TWriterMode::FullDisk);
  Figures.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
}

}  // namespace zeltim::soak
