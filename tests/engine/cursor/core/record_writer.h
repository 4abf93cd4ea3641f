// Records and their index keys written, read and deleted through the storage engine's own
// routines, below the cursor's checks, for the tests that build a table row by row or damage
// it on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"

namespace zeltim::test {

// Writes through an open cursor that holds the write lock for the life of the object; the
// buffers are flushed at the end, so that other cursors and processes see one change.
class TRecordWriter {
 public:
  // Slots: the index positions every record has a key in. FlushHeaders: the end flushes the
  // data and BLOB headers as well, for tables whose BLOB file the writes touch.
  TRecordWriter(TDataCursor& Cursor, std::initializer_list<uint8_t> Slots, bool FlushHeaders)
      : FCursor(Cursor), FSlots(Slots), FFlushHeaders(FlushHeaders) {
    FCursor.WriteLockTable();
  }
  ~TRecordWriter() {
    FCursor.FlushBuffers(true, false, FFlushHeaders, FFlushHeaders, FFlushHeaders);
    FCursor.WriteUnlockTable();
  }
  TRecordWriter(const TRecordWriter&) = delete;
  TRecordWriter& operator=(const TRecordWriter&) = delete;

  struct TPlaced {
    int32_t Number = 0;
    int32_t RecordID = 0;
  };

  // A live record in the free list's head or a new place, with its keys in every index.
  // Fill(Buffer, Place) writes the fields into the cleared buffer, whose header is set
  // already; Place holds what the place held before, BLOB chains included.
  template <typename TFill>
  TPlaced Insert(TFill&& Fill) {
    TRecord* record = nullptr;
    while (!FCursor.AllocateRecord(record)) {
    }
    const std::vector<uint8_t> place(record->Buffer(), record->Buffer() + record->Size());
    std::vector<uint8_t> buffer(FCursor.RecordSize(), 0);
    FCursor.ClearRecord(buffer.data());
    const TPlaced placed{record->Number(), FCursor.NextRecordID()};
    TDataCursor::PutRecordStatus(RECORD_IN_USE, buffer.data());
    TDataCursor::PutRecordNo(placed.Number, buffer.data());
    TDataCursor::PutRecordID(placed.RecordID, buffer.data());
    Fill(buffer.data(), place.data());
    std::memcpy(record->Buffer(), buffer.data(), FCursor.DataTable()->RecordSize());
    record->SetIsDirty(true);
    FCursor.ReleaseRecordBuffer(record);
    FCursor.DataTable()->IncRecordCount();
    ForEachKey(buffer.data(), [&](TIndexTree& Tree, const uint8_t* Key) {
      Tree.InsertIndexKey(Key, placed.Number);
    });
    return placed;
  }

  // The record's keys leave every index and the record joins the free list; its BLOB chains
  // stay in place.
  void Delete(int32_t Number) {
    std::vector<uint8_t> buffer = Read(Number);
    ForEachKey(buffer.data(),
               [&](TIndexTree& Tree, const uint8_t* Key) { Tree.DeleteIndexKey(Key); });
    TRecord* record = Fetch(Number);
    FCursor.ReleaseRecord(record);
    FCursor.ReleaseRecordBuffer(record);
    FCursor.DataTable()->DecRecordCount();
  }

  std::vector<uint8_t> Read(int32_t Number) {
    TRecord* record = Fetch(Number);
    std::vector<uint8_t> buffer(record->Buffer(), record->Buffer() + record->Size());
    FCursor.ReleaseRecordBuffer(record);
    return buffer;
  }

  // Stores Buffer as record Number, as it is.
  void Write(int32_t Number, const std::vector<uint8_t>& Buffer) {
    TRecord* record = Fetch(Number);
    std::memcpy(record->Buffer(), Buffer.data(), Buffer.size());
    record->SetIsDirty(true);
    FCursor.ReleaseRecordBuffer(record);
  }

  // Changes record Number's bytes through Change; with Rehash its hash is made sound again.
  template <typename TChange>
  void Change(int32_t Number, TChange&& Change, bool Rehash = false) {
    std::vector<uint8_t> buffer = Read(Number);
    Change(buffer.data());
    if (Rehash) TDataCursor::PutRecordHash(FCursor.CalcRecordHash(buffer.data()), buffer.data());
    Write(Number, buffer);
  }

  // Takes the key Buffer gives out of the index in Slot alone.
  void RemoveKey(uint8_t Slot, const uint8_t* Buffer) {
    FCursor.SelectIndexPos(Slot);
    TIndexTree tree(FCursor, *FCursor.DataTable(), &FCursor);
    TKeyBuffer key{};
    FCursor.GetKeyValues(Buffer, key.data());
    tree.DeleteIndexKey(key.data());
  }

  // Action(Tree, Key) for each index and the key Buffer gives in it.
  template <typename TAction>
  void ForEachKey(const uint8_t* Buffer, TAction&& Action) {
    for (uint8_t slot : FSlots) {
      FCursor.SelectIndexPos(slot);
      TIndexTree tree(FCursor, *FCursor.DataTable(), &FCursor);
      TKeyBuffer key{};
      FCursor.GetKeyValues(Buffer, key.data());
      Action(tree, key.data());
    }
  }

 protected:
  TDataCursor& Cursor() { return FCursor; }

 private:
  TRecord* Fetch(int32_t Number) {
    TRecord* record = nullptr;
    while (!FCursor.FetchRecordBuffer(Number, false, 0, false, record)) {
    }
    return record;
  }

  TDataCursor& FCursor;
  const std::vector<uint8_t> FSlots;
  const bool FFlushHeaders;
};

}  // namespace zeltim::test
