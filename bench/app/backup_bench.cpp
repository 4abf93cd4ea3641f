// The register program's backup of a period: 100,000 entries in its two registers and 1,000
// attachment copies (left out of the archive), zipped under the period's write barrier into
// its next slot, beside SQLite's online backup of a database holding the same rows, in the
// same run. Both times, their ratio and the memory each took.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/backup/period_backup.h"
#include "app/data/creation_scripts.h"
#include "app/data/data_layout.h"
#include "app/data/table_creation.h"
#include "app/settings/program_values.h"
#include "bench/support/side_by_side.h"
#include "components/database/zeltim_database.h"
#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "components/query/zeltim_query.h"
#include "components/session/zeltim_session.h"
#include "components/table/zeltim_table.h"

namespace {

using namespace zeltim;

constexpr int ENTRIES = 100000;  // half in each register
constexpr int ATTACHMENTS = 1000;
constexpr int32_t PERIOD = 1;

const char* const SQLITE_REGISTER =
    "(REF_ID INTEGER PRIMARY KEY, SN REAL UNIQUE, YER VARCHAR(100), NOSU VARCHAR(50), "
    "TARIH DATE, CINSI VARCHAR(50), EKI VARCHAR(50), OZU VARCHAR(90), CNO VARCHAR(50), "
    "DNO VARCHAR(50), BIRIM_ADI VARCHAR(35), UYARI_TARIH DATE)";

// The I-th entry's texts, the same on both sides.
std::string Place(int I) { return "Yer " + std::to_string(I % 81) + " Müdürlüğü"; }
std::string Summary(int I) { return "Evrak özeti " + std::to_string(I) + " hakkında bilgi"; }

// A data root with period 1 filled on the engine's side, and an SQLite database of the same
// rows beside it.
struct TPeriodSides {
  TPeriodSides() : Folder("backup-bench") {
    if (!EngineInstance()) InitializeZELTIMComponents();
    korvadin::program_folder = Folder.Path + "/";
    korvadin::auto_backup_folder = Folder.Path + "/yedek/";
    const std::string period = korvadin::PeriodFolder(PERIOD);
    std::filesystem::create_directories(period + "GelenEvrakDosyalar");
    {
      TZELTIMQuery creator;
      korvadin::CreatePeriodTables(creator, period);
    }
    FillEngine(period);
    const std::string copy(4096, 'x');
    for (int i = 1; i <= ATTACHMENTS; ++i)
      std::ofstream(period + "GelenEvrakDosyalar/" + std::to_string(i) + ".pdf") << copy;
    FillSqlite();
    MainSession()->DropConnections();
  }
  ~TPeriodSides() { sqlite3_close(Db); }

  void FillEngine(const std::string& Period) {
    TZELTIMDatabase database(nullptr);
    database.SetDatabaseName("doldur");
    database.SetDirectory(Period);
    database.Open();
    for (const char* name : {korvadin::INCOMING_TABLE, korvadin::OUTGOING_TABLE}) {
      TZELTIMTable table;
      table.SetDatabaseName("doldur");
      table.SetTableName(name);
      table.Open();
      database.StartTransaction();
      for (int i = 0; i < ENTRIES / 2; ++i) {
        table.Append();
        table.FieldByName("SN")->SetAsFloat(i + 1);
        table.FieldByName("YER")->SetAsString(Place(i));
        table.FieldByName("OZU")->SetAsString(Summary(i));
        table.Post();
      }
      database.Commit();
    }
  }

  void FillSqlite() {
    sqlite3_open((Folder.Path + "/sqlite.db").c_str(), &Db);
    sqlite3_exec(Db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr);
    for (const char* name : {"Gelen", "Giden"}) {
      sqlite3_exec(Db, ("CREATE TABLE " + std::string(name) + SQLITE_REGISTER).c_str(), nullptr,
                   nullptr, nullptr);
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(
          Db, ("INSERT INTO " + std::string(name) + " (SN, YER, OZU) VALUES (?, ?, ?)").c_str(), -1,
          &insert, nullptr);
      for (int i = 0; i < ENTRIES / 2; ++i) {
        const std::string place = Place(i), summary = Summary(i);
        sqlite3_bind_double(insert, 1, i + 1);
        sqlite3_bind_text(insert, 2, place.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, summary.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
      sqlite3_finalize(insert);
    }
    sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
  }

  // SQLite's online backup of the whole database into a new file; false when it failed.
  bool SqliteBackup(int Round) {
    sqlite3* target = nullptr;
    const std::string name = Folder.Path + "/sqlite-yedek" + std::to_string(Round) + ".db";
    sqlite3_open(name.c_str(), &target);
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", Db, "main");
    bool done = false;
    if (backup != nullptr) {
      done = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
      sqlite3_backup_finish(backup);
    }
    sqlite3_close(target);
    return done;
  }

  bench::TScratchFolder Folder;
  sqlite3* Db = nullptr;
};

void BM_PeriodBackup(benchmark::State& State) {
  TPeriodSides sides;
  int round = 0;
  for (auto _ : State) {
    ++round;
    bool engineDone = false, sqliteDone = false;
    const bench::TPhase engine =
        bench::TimePhase([&] { engineDone = !korvadin::BackupPeriod(PERIOD).empty(); });
    const bench::TPhase sqlite = bench::TimePhase([&] { sqliteDone = sides.SqliteBackup(round); });
    if (!engineDone || !sqliteDone) {
      State.SkipWithError("a backup failed");
      break;
    }
    bench::ReportPhases(State, engine, sqlite, ENTRIES);
    State.counters["archive_mb"] =
        double(std::filesystem::file_size(korvadin::BackupArchive(PERIOD, round))) / 1e6;
  }
}

BENCHMARK(BM_PeriodBackup)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
