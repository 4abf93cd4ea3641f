// A real disk that fills up: a 2 MB tmpfs mounted in a mount namespace of the test's own
// (which needs root; the test says so and skips otherwise), two processes appending records
// and growing memos on one table there until every change fails. Every change that failed
// must have failed with the engine's write error and left its record whole or absent, every
// committed record and memo must read back byte for byte, the table must verify clean, and
// another process must read every record.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "platform/win/os_fault.h"
#include "tests/engine/sql/changes/changes_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zeltim::test {
namespace {

constexpr int SKIPPED = 77;
constexpr int WORKERS = 2;
// A worker stops after this many failed changes in a row: the disk is full for good.
constexpr int FAILURES_TO_STOP = 12;
constexpr int MAX_STEPS = 4000;
constexpr const char* FULL_DISK_ERROR_TEXT = "Error writing to the table or backup file 'w'";

// A session of this process on the folder; the other process holds the table for a moment now
// and then.
class TSessionOn : public TFolderSession {
 public:
  explicit TSessionOn(const std::string& Folder) : TFolderSession(Folder) {
    Session().SetLockRetries(200);
    Session().SetLockWait(2);
  }

  // Key to memo of every record.
  std::map<int32_t, std::string> Records() {
    std::map<int32_t, std::string> records;
    for (const std::string& row : Rows("SELECT k, m FROM w ORDER BY k")) {
      const size_t bar = row.find('|');
      const std::string memo = row.substr(bar + 1);
      records[std::stoi(row.substr(0, bar))] = memo == "N" ? std::string() : memo;
    }
    return records;
  }
};

// Worker W's changes until the disk is full: appends of keys of its own with memos of 300 to
// 1,500 bytes, and every other step a memo of one of them grown by 200 to 1,200 bytes. Each
// change goes to the log as "ok" or "failed", its key and the memo's length; the result is 0,
// or 1 when a change failed with anything but the write error.
int Work(int W, const std::string& Folder, const std::string& LogPath) {
  zplat::DisarmOSFault();
  TDataEngine& engine = *GetDataEngine();
  engine.Reset();
  engine.Initialize("zeltim.lck");
  engine.SetWriteLockRetries(2000);
  engine.SetReadLockRetries(2000);
  engine.SetTransLockRetries(2000);
  std::ofstream log(LogPath);
  TSessionOn session(Folder);
  std::vector<std::pair<int32_t, int32_t>> mine;  // key, memo length committed
  uint32_t seed = 12345u + static_cast<uint32_t>(W);
  const auto next = [&](uint32_t Range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % Range;
  };
  int failuresInARow = 0;
  for (int step = 0; step < MAX_STEPS && failuresInARow < FAILURES_TO_STOP; ++step) {
    const bool grow = step % 2 == 1 && !mine.empty();
    int32_t key = 0;
    int32_t from = 0;
    int32_t to = 0;
    std::string text;
    if (grow) {
      auto& [k, length] = mine[next(static_cast<uint32_t>(mine.size()))];
      key = k;
      from = length;
      to = length + 200 + static_cast<int32_t>(next(1000));
      text = "UPDATE w SET m = m || '" + MemoText(key, to).substr(static_cast<size_t>(from)) +
             "' WHERE k = " + std::to_string(key);
    } else {
      key = W * 100000 + step;
      to = 300 + static_cast<int32_t>(next(1200));
      text = "INSERT INTO w VALUES (" + std::to_string(key) + ", '" + MemoText(key, to) + "')";
    }
    try {
      session.Change(text);
      failuresInARow = 0;
      log << "ok " << key << " " << to << "\n";
      if (grow) {
        for (auto& entry : mine) {
          if (entry.first == key) entry.second = to;
        }
      } else {
        mine.emplace_back(key, to);
      }
    } catch (const EZELTIMEngineError& E) {
      log << "failed " << key << " " << to << "\n";
      log.flush();
      if (E.ErrorCode() != ZELTIM_WRITEERR || E.ErrorText() != FULL_DISK_ERROR_TEXT) {
        log << "error " << E.ErrorCode() << " " << E.ErrorText() << "\n";
        return 1;
      }
      ++failuresInARow;
    }
  }
  log << "steps done\n";
  return 0;
}

// Where the workers' logs and the checks' findings go: outside the small disk.
struct TFolders {
  TTempDir Logs;
  TTempDir Mount;
};

// The whole run, in a process of its own, so that its mount namespace goes with it. Findings
// go to the report file; the result is 0, SKIPPED or 1.
int RunOnFullDisk(const TFolders& Folders) {
  std::ofstream report(Folders.Logs.File("report.txt"));
  const std::string mount = Folders.Mount.Path();
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=2m") != 0) {
    report << "no tmpfs could be mounted in a mount namespace of the test's own";
    return SKIPPED;
  }
  zplat::DisarmOSFault();
  TDataEngine& engine = *GetDataEngine();
  engine.Reset();
  engine.Initialize("zeltim.lck");
  {
    TSessionOn session(mount);
    session.Change("CREATE TABLE w (k INTEGER, m MEMO, PRIMARY KEY (k) BLOB BLOCK SIZE 512)");
  }

  std::vector<std::unique_ptr<TChildProcess>> workers;
  for (int w = 1; w <= WORKERS; ++w) {
    const std::string log = Folders.Logs.File("worker" + std::to_string(w) + ".txt");
    workers.push_back(
        std::make_unique<TChildProcess>([w, mount, log] { return Work(w, mount, log); }));
  }
  bool sound = true;
  for (auto& worker : workers) {
    if (worker->Result() != 0) {
      report << "a worker failed otherwise than with the write error\n";
      sound = false;
    }
    worker->Release();
  }

  // Each key's memo as committed, and the one a failed change tried to give it after that.
  std::map<int32_t, std::string> committed;
  std::map<int32_t, std::string> attempted;
  int failures = 0;
  for (int w = 1; w <= WORKERS; ++w) {
    std::istringstream lines(
        ReadFileContents(Folders.Logs.File("worker" + std::to_string(w) + ".txt")));
    std::string word;
    int32_t key = 0;
    int32_t length = 0;
    while (lines >> word) {
      if (word == "steps") {
        lines >> word;
        continue;
      }
      if (word == "error") {
        std::string rest;
        std::getline(lines, rest);
        report << "worker " << w << ": error" << rest << "\n";
        continue;
      }
      lines >> key >> length;
      if (word == "ok") {
        committed[key] = MemoText(key, length);
        attempted.erase(key);
      } else {
        ++failures;
        attempted[key] = MemoText(key, length);
      }
    }
  }
  if (failures == 0) {
    report << "the disk never filled up\n";
    sound = false;
  }

  std::map<int32_t, std::string> records;
  std::vector<std::string> findings;
  {
    TSessionOn session(mount);
    records = session.Records();
    TDataCursor cursor(&session.Directory());
    cursor.SetTableName("w");
    cursor.SetExclusive(true);
    cursor.SetLogCallback(&findings, [](void* Lines, const std::string& Line) {
      static_cast<std::vector<std::string>*>(Lines)->push_back(Line);
    });
    if (cursor.RepairTable(true, false, false, false, false, false)) findings.clear();
  }
  for (const std::string& finding : findings) report << "verify: " << finding << "\n";
  sound = sound && findings.empty();
  for (const auto& [key, memo] : committed) {
    const auto found = records.find(key);
    if (found == records.end()) {
      report << "committed record " << key << " is gone\n";
      sound = false;
    } else if (found->second != memo && attempted[key] != found->second) {
      report << "record " << key << " holds a memo of " << found->second.size()
             << " bytes that no change gave it\n";
      sound = false;
    }
  }
  for (const auto& [key, memo] : records) {
    if (!committed.contains(key) && attempted[key] != memo) {
      report << "record " << key << " was never committed whole\n";
      sound = false;
    }
  }
  // Another process reads every record as this one does.
  const size_t count = records.size();
  const int elsewhere = RunInChildProcess([&] {
    ForgetInheritedFiles();
    TSessionOn session(mount);
    return session.Records() == records ? 1 : 0;
  });
  if (elsewhere != 1) {
    report << "another process read otherwise (" << elsewhere << ")\n";
    sound = false;
  }
  report << count << " records, " << failures << " failed changes\n";
  ::umount2(mount.c_str(), MNT_DETACH);
  return sound ? 0 : 1;
}

TEST(FullDiskTest, TwoProcessesFillingASmallDiskLoseNothingCommitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "skipped: mounting a small tmpfs needs root";
  TFolders folders;
  const int result = RunInChildProcess([&] { return RunOnFullDisk(folders); });
  const std::string report = ReadFileContents(folders.Logs.File("report.txt"));
  if (result == SKIPPED) GTEST_SKIP() << "skipped: " << report;
  EXPECT_EQ(result, 0) << report;
}

}  // namespace
}  // namespace zeltim::test
