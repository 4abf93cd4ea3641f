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
constexpr int32_t CHECK_EVERY_KILLS = 20;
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

  // The workers run on through every kill: a killed writer's change is undone by whichever
  // process locks the table next, and a new writer takes the killed one's place at once. The
  // run stops every worker only for the periodic checks and the one at the phase's end.
  void Phase(double Seconds, TWriterMode Mode) {
    FMode = Mode;
    const bool kills = Mode == TWriterMode::Crash;
    const auto end = TClock::now() + std::chrono::microseconds(int64_t(Seconds * 1e6));
    StartAll();
    while (TClock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kills ? 100 + FRandom() % 800 : 200));
      const bool damaged = Reap();
      if (kills && TClock::now() < end) KillOneWriter();
      if (damaged || FKillsSinceCheck >= CHECK_EVERY_KILLS) {
        StopAll();
        Check();
        if (TClock::now() < end) StartAll();
      }
    }
    StopAll();
    Check();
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

  // Counts a writer's death by SIGKILL under the moment its log ended at (and the write it
  // aimed at, when it killed itself).
  void CountKill(const TChild& Child) {
    const TLogSummary summary = ReadLog(LogPath(FFolder, Child.Process));
    std::string moment = MomentName(summary.Moment);
    if (!summary.KilledAt.empty()) moment += ", " + summary.KilledAt;
    ++FFigures.Kills;
    ++FKillsSinceCheck;
    ++FFigures.KillMoments[moment].first;
    FBatchMoments.push_back(moment);
  }

  // Notes a worker's end, and starts a writer in a killed one's place when Replace; true when
  // it met damage or missed rows, after which the table is checked at once. Every end but a
  // writer's kill and a worker's stop is a fault: a kill leaves nothing for another process
  // to meet.
  bool Ended(const TChild& Child, int Status, bool Replace) {
    const int code = WIFEXITED(Status) ? WEXITSTATUS(Status) : -WTERMSIG(Status);
    if (code == WORKER_DONE) return false;
    if (code == -SIGKILL && Child.Writer) {
      CountKill(Child);
      if (Replace) Start(true);
      return false;
    }
    ++FFigures.Faults;
    std::cerr << "soak: process " << Child.Process << " ended with " << code << ": "
              << ReadText(ErrorPath(FFolder, Child.Process));
    return code == WORKER_DAMAGED || code == WORKER_MISSED;
  }

  // Collects workers that ended by themselves; true when one of them met damage or missed rows.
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
    bool damaged = false;
    for (const auto& [child, status] : ended) damaged = Ended(child, status, true) || damaged;
    return damaged;
  }

  // Kills one writer at a random moment while every other worker goes on.
  void KillOneWriter() {
    std::vector<size_t> writers;
    for (size_t i = 0; i < FChildren.size(); ++i) {
      if (FChildren[i].Writer) writers.push_back(i);
    }
    if (writers.empty()) return;
    const size_t at = writers[FRandom() % writers.size()];
    const TChild child = FChildren[at];
    FChildren.erase(FChildren.begin() + long(at));
    kill(child.Pid, SIGKILL);
    int status = 0;
    waitpid(child.Pid, &status, 0);
    // It may have ended by itself first, killed at the write it aimed at or otherwise.
    Ended(child, status, true);
  }

  void StopAll() {
    for (const TChild& child : FChildren) kill(child.Pid, SIGTERM);
    const auto deadline = TClock::now() + std::chrono::seconds(STOP_SECONDS);
    while (!FChildren.empty()) {
      for (auto it = FChildren.begin(); it != FChildren.end();) {
        int status = 0;
        if (waitpid(it->Pid, &status, WNOHANG) == it->Pid) {
          const TChild child = *it;
          it = FChildren.erase(it);
          // A writer that kills itself at its last change is not replaced while all stop.
          Ended(child, status, false);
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

  // With every worker stopped: the table must verify valid as the kills left it (the next
  // lock undoes a killed change), pass the census, and hold every row the logs settled, the
  // killed changes whole or absent. A table that needs a repair is a failure; the repair runs
  // only so that the run can go on and count the rows it lost.
  void Check() {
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
      ++FFigures.ChecksNotValid;
      for (const std::string& moment : FBatchMoments) ++FFigures.KillMoments[moment].second;
    }
    if (result.LockLeft) ++FFigures.Faults;
    // The logs hold the whole run: a row lost once differs in every later check.
    FFigures.RecordsLost = std::max(FFigures.RecordsLost, result.RowsDiffering);
    if (result.CorruptLeft) ++FFigures.CorruptTablesLeft;
    std::cerr << "soak: check after " << FFigures.Kills << " kills, " << result.Rows << " rows"
              << (result.NeededRepair ? ", NOT VALID, repaired" : "")
              << (result.Report.empty() ? "" : ": ") << result.Report << "\n";
    FKillsSinceCheck = 0;
    FBatchMoments.clear();
  }

  std::string FSelf;
  std::string FFolder;
  TSoakFigures& FFigures;
  std::mt19937 FRandom;
  std::vector<TChild> FChildren;
  int32_t FNextProcess = 0;
  int64_t FKillsSinceCheck = 0;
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
