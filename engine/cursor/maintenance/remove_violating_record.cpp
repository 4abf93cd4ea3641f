// Removing a record an index build found in the way of a unique key: everything of the
// record goes as a delete would take it (keys of every index that holds them, full-text
// keys, BLOB contents), and the record joins the free list.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// Drops the BLOB values the engine opened for the removal on every way out, so that no
// handle outlives it.
class TEngineBlobsRelease {
 public:
  explicit TEngineBlobsRelease(TBlobValues& Blobs) : FBlobs(Blobs) {}
  ~TEngineBlobsRelease() {
    try {
      FBlobs.FreeAllBlobs(false);
    } catch (...) {
    }
  }
  TEngineBlobsRelease(const TEngineBlobsRelease&) = delete;
  TEngineBlobsRelease& operator=(const TEngineBlobsRelease&) = delete;

 private:
  TBlobValues& FBlobs;
};

}  // namespace

void TDataCursor::RemoveRecordAfterKeyViolation(int32_t RecordNumber, uint8_t IndexPos) {
  // The record is worked on in a copy, so that the cache never holds the handles of the
  // BLOB values opened on the way; the copy goes back once it holds stored references again.
  const int32_t physicalSize = FDataTable->RecordSize();
  std::vector<uint8_t> buffer(std::max<int32_t>(physicalSize, FRecordSize), 0);
  // The callers remove records in ascending order: a miss reads the ones that follow too.
  {
    TRecordRef record(*FDataTable);
    if (!FDataTable->GetRecord(this, RecordNumber, true, READ_AHEAD_FORWARD, record.get()) ||
        record->Status() == RECORD_FREE) {
      RaiseCursorError(ZELTIM_INDEXCORRUPT);
    }
    std::memcpy(buffer.data(), record->Buffer(), physicalSize);
  }

  // A slot holds the record's key only with the record's own number: in a unique index the
  // equal key of the record that stays must not go.
  const uint8_t lastSlot = FDataTable->IndexCount();
  TKeyBuffer key{};
  for (uint8_t slot = PRIMARY_INDEX_POS; slot <= lastSlot; ++slot) {
    if (slot == IndexPos) continue;
    TCursorKeyPath path;
    LoadIndexKeyPath(*FDataTable, slot, path);
    TIndexTree tree(path, *FDataTable, this);
    key.fill(0);
    BuildRecordKey(path, buffer.data(), key.data());
    if (tree.VerifyKeyEntry(key.data(), RecordNumber)) tree.DeleteIndexKey(key.data());
  }
  FDataTable->DecRecordCount();

  if (FDataTable->HasBlobFields()) {
    TBlobValues blobs(*this);
    TEngineBlobsRelease release(blobs);
    // Emptied first, so that the full-text keys of memos come from the saved old contents.
    blobs.DeleteAllBlobs(buffer.data());
    DeleteTextIndexKeys(buffer.data());
    blobs.UpdateBlobSignatures(buffer.data(), true);
    blobs.WriteDirtyBlobs(buffer.data(), true);
    blobs.UpdateBlobBlocks(buffer.data(), false, true);
  } else {
    DeleteTextIndexKeys(buffer.data());
  }

  TRecordRef record(*FDataTable);
  if (!FDataTable->GetRecord(this, RecordNumber, false, READ_AHEAD_NONE, record.get())) {
    RaiseCursorError(ZELTIM_INDEXCORRUPT);
  }
  std::memcpy(record->Buffer(), buffer.data(), physicalSize);
  record->SetIsDirty(true);
  ReleaseRecord(record.get());
}

}  // namespace zeltim
