// The table the maintenance benchmarks share, built alike on both sides: rows (Id, Value,
// Group) where Value is a fixed permutation of 1..Count and Group is Id % 1000, with a unique
// index on Value and a non-unique one on Group besides the primary key.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "bench/support/bulk_fill.h"
#include "bench/support/side_by_side.h"
#include "engine/storage/tables/data_directory.h"

namespace zeltim::bench {

// Creates the engine table Name with the indexes "ByValue" (slot 1) and "ByGroup" (slot 2)
// and writes a row per value, with sound record hashes and keys.
inline void BuildTwoIndexTable(TDataDirectory& Directory, const char* Name,
                               const std::vector<int32_t>& Values) {
  CreateIntegerTable(Directory, Name, {"Id", "Value", "Grp"},
                     {{"ByValue", true, 2}, {"ByGroup", false, 3}});
  BulkFillIntegerTable(
      Directory, Name, int32_t(Values.size()), true, [&](int32_t Number, uint16_t Field) {
        return Field == 1 ? Number : Field == 2 ? Values[size_t(Number - 1)] : Number % 1000;
      });
}

// The same rows in SQLite's table t(id, v, g) with the indexes tv (unique) and tg, written in
// one transaction.
inline void BuildTwoIndexTable(sqlite3* Db, const std::vector<int32_t>& Values) {
  sqlite3_exec(Db,
               "CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER, g INTEGER);"
               "CREATE UNIQUE INDEX tv ON t(v); CREATE INDEX tg ON t(g);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr);
  for (int32_t i = 1; i <= int32_t(Values.size()); ++i) {
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_int(insert, 2, Values[size_t(i - 1)]);
    sqlite3_bind_int(insert, 3, i % 1000);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace zeltim::bench
