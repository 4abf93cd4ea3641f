// The walks the navigation and record-change benchmarks repeat on both sides: a cursor read
// from its current place to its end, and SQLite stepping a query to its last row, each
// summing one integer column so that the two sides can be compared.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "engine/cursor/core/data_cursor.h"

namespace zeltim::bench {

// The integer field FieldNum of the record in Buffer; 0 when blank.
inline int32_t IntegerField(TDataCursor& Cursor, std::vector<uint8_t>& Buffer, uint16_t FieldNum) {
  int32_t value = 0;
  bool blank = true;
  Cursor.GetField(FieldNum, Buffer.data(), &value, blank);
  return value;
}

// Reads every record after the cursor's position into Buffer and sums field FieldNum.
inline int64_t SumToTheEnd(TDataCursor& Cursor, std::vector<uint8_t>& Buffer, uint16_t FieldNum) {
  int64_t sum = 0;
  while (Cursor.GetNextRecord(Buffer.data()) == 0) sum += IntegerField(Cursor, Buffer, FieldNum);
  return sum;
}

// Steps Sql to its last row and sums its first column.
inline int64_t SqliteSumFirstColumn(sqlite3* Db, const char* Sql) {
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(Db, Sql, -1, &query, nullptr);
  int64_t sum = 0;
  while (sqlite3_step(query) == SQLITE_ROW) sum += sqlite3_column_int(query, 0);
  sqlite3_finalize(query);
  return sum;
}

}  // namespace zeltim::bench
