// The fill the benchmarks share: the records of a table written straight through the storage
// engine, as a table built in one go, and the keys of every index after; much faster than
// appending through a cursor, so a benchmark's set-up stays short.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim::bench {

// Writes records 1 to Count of the closed, empty table Name: MakeRecord(Writer, Buffer,
// Number) puts the fields of record Number into the cleared Buffer through the writing
// cursor, and the fill gives the record its number and ID, and its hash when WithHashes; then
// the keys of the primary index and of every secondary index; the last record ID and the
// headers last.
template <typename TMakeRecord>
void BulkFillTable(TDataDirectory& Directory, const char* Name, int32_t Count, bool WithHashes,
                   TMakeRecord&& MakeRecord) {
  TDataCursor writer(&Directory);
  writer.SetTableName(Name);
  writer.SetExclusive(true);
  writer.OpenCursor(false);
  TDataTable& table = *writer.DataTable();
  std::vector<uint8_t> buffer(writer.RecordSize(), 0);
  const auto makeRecord = [&](int32_t Number) {
    writer.ClearRecord(buffer.data());
    MakeRecord(writer, buffer.data(), Number);
    TDataCursor::PutRecordNo(Number, buffer.data());
    TDataCursor::PutRecordID(Number, buffer.data());
    if (WithHashes) {
      TDataCursor::PutRecordHash(writer.CalcRecordHash(buffer.data()), buffer.data());
    }
  };
  for (int slot = PRIMARY_INDEX_POS; slot <= int{table.IndexCount()}; ++slot) {
    writer.SelectIndexPos(uint8_t(slot));
    TIndexTree tree(writer, table, &writer);
    uint8_t key[MAX_KEY_SIZE] = {};
    for (int32_t number = 1; number <= Count; ++number) {
      makeRecord(number);
      if (slot == PRIMARY_INDEX_POS) {
        TRecord* record = nullptr;
        table.GetRecord(nullptr, number, false, READ_AHEAD_NONE, record);
        std::memcpy(record->Buffer(), buffer.data(), table.RecordSize());
        record->SetIsDirty(true);
        table.PutRecord(record);
        table.IncRecordCount();
      }
      writer.GetKeyValues(buffer.data(), key);
      tree.InsertIndexKey(key, number);
    }
  }
  writer.SetLastRecordID(Count);
  writer.FlushBuffers(true, false, true, true, false);
  writer.CloseCursor(false);
}

// BulkFillTable for a table of integer fields: field f of record n holds Value(n, f).
template <typename TValue>
void BulkFillIntegerTable(TDataDirectory& Directory, const char* Name, int32_t Count,
                          bool WithHashes, TValue&& Value) {
  BulkFillTable(Directory, Name, Count, WithHashes,
                [&](TDataCursor& Writer, uint8_t* Buffer, int32_t Number) {
                  const uint16_t fieldCount = Writer.DataTable()->FieldCount();
                  for (uint16_t field = 1; field <= fieldCount; ++field) {
                    const int32_t value = Value(Number, field);
                    Writer.PutField(field, Buffer, &value, false, false);
                  }
                });
}

}  // namespace zeltim::bench
