// The soak's mix without kills, timed beside SQLite: eight processes on one table (six
// writers appending, modifying and deleting their own rows, every twenty-fifth change
// starting a transaction of five, and two readers walking group ranges through a filter),
// once on the engine and once on SQLite in WAL mode with the same schema and the same
// changes. The engine keeps the BLOB compressed, SQLite as it is. Reports both times and
// their ratio (engine / SQLite); the operations are the items.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_session.h"
#include "tests/soak/soak_rows.h"

namespace {

using namespace zeltim;
using soak::TSoakRow;

// Process numbers 0 to 5 write and 6 and 7 read; both process bodies split on Process >= WRITERS.
constexpr int32_t WRITERS = 6;
constexpr int32_t READERS = 2;
constexpr int32_t CHANGES = 400;  // per writer
constexpr int32_t SCANS = 60;     // per reader
// With 400 changes, steps 0-4, 25-29 and so on to 375-379 run in transactions: 16 of them, 80
// changes, the other 320 standing alone. CHANGES must let the last one end: 402 would start one at
// step 400 and never reach its end at step 404.
constexpr int32_t TRANSACTION_EVERY = 25;
constexpr int32_t TRANSACTION_CHANGES = 5;

// What one writer does, the same on both sides: a change of a kind on a row.
struct TChange {
  char Kind;  // 'A', 'M' or 'D'
  // A delete uses only the Id; the other fields are filled all the same.
  TSoakRow Row;
  bool StartsTransaction;
  bool EndsTransaction;
};

// The seed depends on the writer's number alone, so both sides replay the same list. A writer
// picks only from its own live rows, so no writer touches another's.
std::vector<TChange> WriterChanges(int32_t Writer) {
  std::mt19937 random(uint32_t(Writer) * 31u + 5u);
  std::vector<TChange> changes;
  std::vector<TSoakRow> live;
  int32_t serial = 0;
  for (int32_t step = 0; step < CHANGES; ++step) {
    TChange change{};
    const uint32_t choice = random() % 100;
    TSoakRow row;
    // The first change has to be an append, as there is nothing to modify or delete yet. After
    // that 45 in 100 append, 35 modify (45-79) and 20 delete (80-99).
    if (live.empty() || choice < 45) {
      change.Kind = 'A';
      // Serial rises here and again for the code, so writer 1's first row has Id 100001 and code
      // "p1_2". At most two steps a change keep it within 800, far below the 100000 that separates
      // the writers' Ids.
      row.Id = Writer * 100000 + ++serial;
    } else {
      const size_t at = random() % live.size();
      row.Id = live[at].Id;
      change.Kind = choice < 80 ? 'M' : 'D';
      if (change.Kind == 'D') live.erase(live.begin() + long(at));
    }
    // Built piece by piece from characters: GCC 12 at -O3 warns falsely of an overlapping copy
    // when a short literal starts the text.
    std::string code(1, 'p');
    code += std::to_string(Writer);
    code += '_';
    code += std::to_string(++serial);
    row.Code = std::move(code);
    row.Grp = int32_t(random() % soak::GROUPS);
    row.NoteSeed = random();
    row.NoteLength = int32_t(random() % 1500);
    row.PicSeed = random();
    row.PicLength = int32_t(random() % 5000);
    change.Row = row;
    // Only the Id is read back from this list, so a modify need not update its entry.
    if (change.Kind == 'A') live.push_back(row);
    change.StartsTransaction = step % TRANSACTION_EVERY == 0;
    change.EndsTransaction = step % TRANSACTION_EVERY == TRANSACTION_CHANGES - 1;
    changes.push_back(change);
  }
  return changes;
}

// Runs Body(n) in n = 0..7 child processes at once; the seconds until all ended, or -1 when
// one failed.
double InProcesses(const std::function<bool(int32_t)>& Body) {
  // The clock covers forking, each child's own setup and the building of its change list, on both
  // sides alike.
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (int32_t process = 0; process < WRITERS + READERS; ++process) {
    const pid_t pid = fork();
    if (pid == 0) {
      bool done = false;
      try {
        // An exception must not leave this block, or the child would carry on as a second copy of
        // the benchmark; it counts as a failure instead.
        done = Body(process);
      } catch (...) {
      }
      // _exit neither unwinds the stack nor runs exit handlers, so the child doesn't flush output
      // buffers copied from the parent or destroy the caller's scratch folder object.
      _exit(done ? 0 : 1);
    }
    children.push_back(pid);
  }
  bool failed = false;
  // Every child is waited for even after one has failed, so none is still working in the folder
  // when the caller lets go of it.
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  return failed ? -1
                : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- The engine ----

bool EngineProcess(const std::string& Folder, int32_t Process) {
  // A process of its own: nothing of the parent's engine.
  TDataEngine& engine = *GetDataEngine();
  engine.Reset();
  engine.Initialize("zeltim.lck");
  engine.SetReadLockRetries(32768);
  engine.SetWriteLockRetries(32768);
  engine.SetTransLockRetries(32768);
  TDataSession* session = nullptr;
  engine.StartDataSession(session);
  session->SetLockRetries(255);
  session->SetLockWait(20);
  session->SetLockProtocol(uint8_t(Process % 2));
  TDataDirectory* directory = session->OpenDataDirectory("Main", Folder, false, false, true);
  auto cursor = std::make_unique<TDataCursor>(directory);
  cursor->SetTableName(soak::SOAK_TABLE);
  cursor->OpenCursor(false);
  std::vector<uint8_t> buffer(cursor->RecordSize());
  if (Process >= WRITERS) {
    // The seed and the single draw per scan match SqliteProcess, so both sides walk the same group
    // ranges.
    std::mt19937 random(static_cast<uint32_t>(Process));
    std::vector<uint8_t> low(buffer.size()), high(buffer.size());
    cursor->SetIndexPos(soak::BY_GRP);
    for (int32_t scan = 0; scan < SCANS; ++scan) {
      int32_t from = int32_t(random() % soak::GROUPS), to = from + 3;
      cursor->ClearRecord(low.data());
      cursor->ClearRecord(high.data());
      cursor->PutField(soak::FIELD_GRP, low.data(), &from, false, false);
      cursor->PutField(soak::FIELD_GRP, high.data(), &to, false, false);
      cursor->SetRange(false, low.data(), 1, high.data(), 1);
      int32_t handle = 0;
      cursor->AddFilter(nullptr, "Grp < 8", nullptr, true, nullptr, false, true, false, false,
                        handle);
      cursor->ActivateFilter(handle);
      cursor->SetToBegin();
      while (cursor->GetNextRecord(buffer.data()) == 0) {
      }
      // Range and filter are set anew for each scan, so both are taken away here; otherwise
      // filters would pile up on the cursor.
      cursor->DropFilter(handle);
      cursor->ClearRange();
    }
  } else {
    // Changes name rows by Id, while the cursor is positioned by record number. The number is
    // taken from the buffer after the append, and an Id missing here makes at() throw, which fails
    // the process.
    std::map<int32_t, int32_t> numbers;  // Id -> record number
    for (const TChange& change : WriterChanges(Process)) {
      if (change.StartsTransaction) directory->StartTransaction(false, nullptr);
      if (change.Kind == 'A') {
        buffer = soak::MakeRecord(*cursor, change.Row);
        cursor->AppendRecord(buffer.data(), false, true, false, false, false);
        numbers[change.Row.Id] = TDataCursor::GetRecordNo(buffer.data());
      } else {
        cursor->SetCurrentRecord(numbers.at(change.Row.Id));
        if (cursor->GetCurrentRecord(buffer.data(), change.Kind == 'M') != 0) return false;
        if (change.Kind == 'M') {
          // The new values go over the record just read, so the read has to come first.
          soak::FillRecord(*cursor, buffer, change.Row);
          cursor->ModifyRecord(buffer.data(), true, false, false);
        } else {
          cursor->DeleteRecord(buffer.data(), false);
          numbers.erase(change.Row.Id);
        }
      }
      if (change.EndsTransaction) directory->CommitTransaction(false, true, false);
    }
  }
  // The cursor works on a directory of this session, so it goes before the session is closed.
  cursor.reset();
  engine.CloseDataSession(session);
  return true;
}

// Each run gets a new folder and an empty table, made before the clock starts. The parent closes
// its session before forking.
double EngineRun() {
  bench::TScratchFolder folder("zeltim-soak-bench");
  const std::string path = folder.Path + "/";
  {
    TDataEngine& engine = *GetDataEngine();
    // The parent's engine stays initialized from one iteration to the next.
    if (!engine.Initialized()) engine.Initialize("zeltim.lck");
    TDataSession* session = nullptr;
    engine.StartDataSession(session);
    soak::CreateSoakTable(*session->OpenDataDirectory("Make", path, false, false, true));
    engine.CloseDataSession(session);
  }
  return InProcesses([&](int32_t Process) { return EngineProcess(path, Process); });
}

// ---- SQLite ----

bool Run(sqlite3* Db, const char* Sql) {
  return sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Each child opens its own connection, since a SQLite connection must not be carried across a
// fork.
bool SqliteProcess(const std::string& Path, int32_t Process) {
  sqlite3* db = nullptr;
  if (sqlite3_open(Path.c_str(), &db) != SQLITE_OK) return false;
  // WAL mode admits one writer at a time, so the six writers wait for each other up to a minute
  // instead of failing at once.
  sqlite3_busy_timeout(db, 60000);
  bool sound = true;
  if (Process >= WRITERS) {
    std::mt19937 random(static_cast<uint32_t>(Process));
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, code, grp, note, pic FROM soak WHERE grp BETWEEN ? AND ? AND "
                       "grp < 8 ORDER BY grp",
                       -1, &scan, nullptr);
    for (int32_t i = 0; i < SCANS && sound; ++i) {
      const int from = int(random() % soak::GROUPS);
      sqlite3_bind_int(scan, 1, from);
      sqlite3_bind_int(scan, 2, from + 3);
      int step = SQLITE_ROW;
      while ((step = sqlite3_step(scan)) == SQLITE_ROW) {
      }
      sound = step == SQLITE_DONE;
      sqlite3_reset(scan);
    }
    sqlite3_finalize(scan);
  } else {
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO soak (id, code, grp, note, pic) VALUES (?, ?, ?, ?, ?)", -1,
                       &insert, nullptr);
    // The numbered parameters keep the INSERT's order, id first, so one block of binds serves both
    // statements.
    sqlite3_prepare_v2(db, "UPDATE soak SET code = ?2, grp = ?3, note = ?4, pic = ?5 WHERE id = ?1",
                       -1, &update, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM soak WHERE id = ?", -1, &remove, nullptr);
    for (const TChange& change : WriterChanges(Process)) {
      if (!sound) break;
      // IMMEDIATE takes the write lock at once, so the wait for other writers falls here and not
      // in the middle of the five changes.
      if (change.StartsTransaction) sound = Run(db, "BEGIN IMMEDIATE");
      sqlite3_stmt* statement = change.Kind == 'A' ? insert : change.Kind == 'M' ? update : remove;
      sqlite3_bind_int(statement, 1, change.Row.Id);
      if (change.Kind != 'D') {
        const std::string note = soak::NoteText(change.Row.NoteSeed, change.Row.NoteLength);
        const std::string pic = soak::PicBytes(change.Row.PicSeed, change.Row.PicLength);
        sqlite3_bind_text(statement, 2, change.Row.Code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 3, change.Row.Grp);
        // SQLITE_TRANSIENT makes SQLite copy the bytes; note and pic are gone by the time the
        // statement is stepped.
        sqlite3_bind_text(statement, 4, note.data(), int(note.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(statement, 5, pic.data(), int(pic.size()), SQLITE_TRANSIENT);
      }
      sound = sound && sqlite3_step(statement) == SQLITE_DONE;
      sqlite3_reset(statement);
      if (change.EndsTransaction) sound = sound && Run(db, "COMMIT");
    }
    // Statements are finalized first, because sqlite3_close refuses a connection that still has
    // some.
    for (sqlite3_stmt* statement : {insert, update, remove}) sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return sound;
}

double SqliteRun() {
  bench::TScratchFolder folder("zeltim-soak-bench-sqlite");
  const std::string path = folder.Path + "/soak.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // WAL mode is stored in the database file, so the children's connections find it set.
  Run(db, "PRAGMA journal_mode = WAL");
  Run(db,
      "CREATE TABLE soak (seq INTEGER PRIMARY KEY AUTOINCREMENT, id INTEGER, code TEXT UNIQUE, "
      "grp INTEGER, note TEXT, pic BLOB)");
  Run(db, "CREATE INDEX bygrp ON soak (grp)");
  Run(db, "CREATE UNIQUE INDEX byid ON soak (id)");
  sqlite3_close(db);
  return InProcesses([&](int32_t Process) { return SqliteProcess(path, Process); });
}

void BM_SoakMixEightProcesses(benchmark::State& State) {
  double engineSeconds = 0, sqliteSeconds = 0;
  for (auto _ : State) {
    const double engine = EngineRun();
    const double sqlite = SqliteRun();
    if (engine < 0 || sqlite < 0) {
      State.SkipWithError(engine < 0 ? "an engine process failed" : "a SQLite process failed");
      return;
    }
    // Only the engine's seconds become the benchmark's time; SQLite's show up in the counters.
    State.SetIterationTime(engine);
    engineSeconds += engine;
    sqliteSeconds += sqlite;
  }
  // 6 * 400 changes + 2 * 60 scans = 2520 operations; a scan counts as one, however many rows it
  // walks.
  const int64_t operations = int64_t(WRITERS) * CHANGES + int64_t(READERS) * SCANS;
  const double iterations = double(State.iterations());
  State.counters["engine_ops_s"] = engineSeconds > 0 ? operations * iterations / engineSeconds : 0;
  State.counters["sqlite_ops_s"] = sqliteSeconds > 0 ? operations * iterations / sqliteSeconds : 0;
  // A ratio of summed times, so longer iterations weigh more; below 1 the engine was faster.
  State.counters["ratio"] = sqliteSeconds > 0 ? engineSeconds / sqliteSeconds : 0;
  State.SetItemsProcessed(int64_t(iterations) * operations);
}
BENCHMARK(BM_SoakMixEightProcesses)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
