/*
 * Judges the soak table from its files and the workers' logs. CheckTable first probes the lock
 * file, then verifies the table, takes a census of its files and reads the rows and indexes
 * through a TCheckSession. If one of those steps fails it repairs the table, verifies and reads it
 * again, and compares whatever rows could be read with the logs. Findings gather in one report
 * string, while the flags keep the state before the repair apart from the state after it.
 */
#include "tests/soak/soak_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/tables/data_session.h"
#include "tests/soak/soak_rows.h"
#include "tests/support/table_census.h"

namespace zeltim::soak {
namespace {

// Owns one engine session for the length of a check. The engine itself is shared by the process,
// so it is initialized only if that has not happened yet, and the destructor closes just the
// session.
class TCheckSession {
 public:
  explicit TCheckSession(const std::string& Folder) {
    TDataEngine& engine = *GetDataEngine();
    if (!engine.Initialized()) engine.Initialize("zeltim.lck");
    engine.StartDataSession(FSession);
    FDirectory = FSession->OpenDataDirectory("Check", Folder, false, false, true);
  }
  ~TCheckSession() { GetDataEngine()->CloseDataSession(FSession); }
  TCheckSession(const TCheckSession&) = delete;
  TCheckSession& operator=(const TCheckSession&) = delete;

  // Verifies (VerifyOnly) or repairs the closed table; true when it was found valid. The
  // first findings go to Findings.
  bool Repair(bool VerifyOnly, std::string* Findings = nullptr) {
    TDataCursor cursor(FDirectory);
    cursor.SetTableName(SOAK_TABLE);
    cursor.SetExclusive(true);
    // Passed to the log callback as an untyped pointer. It lives on this stack frame, which
    // outlasts the RepairTable call that uses it.
    struct TFindings {
      std::string* Text;
      int32_t Count = 0;
    } findings{Findings};
    if (Findings != nullptr) {
      cursor.SetLogCallback(&findings, [](void* Data, const std::string& Line) {
        auto& found = *static_cast<TFindings*>(Data);
        // The run's start and end lines are no findings.
        if (Line.starts_with("Verification of table")) return;
        if (++found.Count <= 5) *found.Text += "verify: " + Line + "; ";
      });
    }
    return cursor.RepairTable(VerifyOnly, false, false, false, false, false);
  }

  // Reads the rows and walks the indexes; false with Report set when the table could not.
  bool Read(std::vector<TStoredRow>& Rows, std::string& IndexReport, std::string& Report) {
    // Only engine errors become a report and a false result; other exceptions pass through to the
    // caller.
    try {
      TDataCursor cursor(FDirectory);
      cursor.SetTableName(SOAK_TABLE);
      cursor.OpenCursor(false);
      Rows = ReadAllRows(cursor);
      IndexReport = CheckIndexOrder(cursor);
      cursor.CloseCursor(false);
      return true;
    } catch (const EZELTIMEngineError& E) {
      Report += std::string("reading: ") + E.what() + "; ";
      return false;
    }
  }

 private:
  TDataSession* FSession = nullptr;
  TDataDirectory* FDirectory = nullptr;
};

}  // namespace

bool LockFileHasLocks(const std::string& Folder) {
  const int descriptor = open((Folder + "zeltim.lck").c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  // Zeroing matters beyond tidiness: the open file description lock commands require l_pid to be
  // 0.
  struct flock lock = {};
  // Asks whether a write lock could be had, since that conflicts with read and write locks alike.
  // A length of 0 extends the range to the end of the file, however far it grows.
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  // A query that fails counts as held, so an error is not mistaken for a free file.
  const bool held = fcntl(descriptor, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
  close(descriptor);
  return held;
}

TCheckResult CheckTable(const std::string& Folder, const TExpectedTable& Expected) {
  TCheckResult result;
  // Probed before the session below exists, so that locks of this check's own session cannot be
  // counted as left behind.
  result.LockLeft = LockFileHasLocks(Folder);
  if (result.LockLeft) result.Report += "a lock is left in the lock file; ";
  TCheckSession session(Folder);
  std::vector<TStoredRow> rows;
  std::string indexReport;
  bool clean = false;
  try {
    clean = session.Repair(true, &result.Report);
  } catch (const EZELTIMEngineError& E) {
    result.Report += std::string("verifying: ") + E.what() + "; ";
  }
  // The verify has undone a change a kill cut short, as any lock of the table does; the census
  // reads the closed table's files as they stand after it.
  std::vector<std::string> census;
  if (clean) census = test::TableCensus(Folder + SOAK_TABLE + GetDataEngine()->DataExtension());
  // Evaluated left to right: the rows are read only after a valid verify and an empty census, and
  // otherwise read stays false and leads into the repair.
  bool read = clean && census.empty() && session.Read(rows, indexReport, result.Report);
  if (!clean || !read || !indexReport.empty()) {
    if (!indexReport.empty()) result.Report += "before repair: " + indexReport;
    for (size_t i = 0; i < census.size() && i < 5; ++i) {
      result.Report += "census: " + census[i] + "; ";
    }
    result.NeededRepair = true;
    // The findings so far are already in the report; what the second reading adds decides whether
    // corruption is left.
    indexReport.clear();
    try {
      session.Repair(false);
      // The repair's own result is not used; a separate verify decides whether it worked.
      clean = session.Repair(true);
    } catch (const EZELTIMEngineError& E) {
      result.Report += std::string("repairing: ") + E.what() + "; ";
      clean = false;
    }
    read = clean && session.Read(rows, indexReport, result.Report);
  }
  result.CorruptLeft = !clean || !read || !indexReport.empty();
  if (!clean) result.Report += "the table does not verify clean; ";
  result.Report += indexReport;
  // When the table could not be read, both row figures stay 0, so they mean something only
  // together with CorruptLeft.
  if (read) {
    std::string differences;
    result.RowsDiffering = CompareWithLogs(Expected, rows, differences);
    result.Report += differences;
    result.Rows = static_cast<int64_t>(rows.size());
  }
  return result;
}

}  // namespace zeltim::soak
