// The repair's work on the indexes: each live record's keys looked up from the roots, every
// tree walked against the count of live records, and the rebuild of the emptied index file
// from the records, where a record whose unique key an earlier record holds gives way; and
// what a killed index change left in and beside the index file.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/cursor/maintenance/pending_index_copy.h"
#include "engine/cursor/maintenance/table_repair.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// The definition part of a key path, as the cursor loaded it for a slot.
void CopyKeyDefinition(const TCursorKeyPath& From, TCursorKeyPath& To) {
  To.FIndexName = From.FIndexName;
  To.FIndexPos = From.FIndexPos;
  To.FKeySize = From.FKeySize;
  To.FKeyUnique = From.FKeyUnique;
  To.FKeyFieldCount = From.FKeyFieldCount;
  To.FKeyFields = From.FKeyFields;
  To.FKeyFieldDefinitions = From.FKeyFieldDefinitions;
  To.FKeyDescendingFields = From.FKeyDescendingFields;
  To.FKeyDescending = From.FKeyDescending;
  To.FKeyCaseInsensitive = From.FKeyCaseInsensitive;
  To.FKeyCompressionType = From.FKeyCompressionType;
  To.FNoKeyStatistics = From.FNoKeyStatistics;
  To.FLocaleID = From.FLocaleID;
}

}  // namespace

void TTableRepair::PrepareIndexTrees() {
  if (!FTrees.empty()) return;
  const uint8_t count = std::min<uint8_t>(FTable.IndexCount(), MAX_SECONDARY_INDEXES);
  for (uint8_t slot = 0; slot <= count; ++slot) {
    FCursor.SelectIndexPos(slot);
    auto path = std::make_unique<TCursorKeyPath>();
    CopyKeyDefinition(FCursor, *path);
    FTrees.push_back(std::make_unique<TIndexTree>(*path, FTable, &FCursor));
    FPaths.push_back(std::move(path));
  }
  FCursor.SelectIndexPos(PHYSICAL_INDEX_POS);
}

void TTableRepair::CheckRecordKeys(int32_t Number, const uint8_t* Buffer) {
  try {
    PrepareIndexTrees();
    TKeyBuffer key{};
    for (size_t slot = 0; slot < FTrees.size() && FIndexValid; ++slot) {
      if (FPaths[slot]->FKeySize == 0) continue;
      key.fill(0);
      BuildRecordKey(*FPaths[slot], Buffer, key.data());
      if (!FTrees[slot]->VerifyKeyEntry(key.data(), Number)) FIndexValid = false;
    }
  } catch (const std::exception& Error) {
    if (DiskFailed(Error)) throw;
    FIndexValid = false;
  }
}

void TTableRepair::CheckTextIndexKeys(const uint8_t* Buffer) {
  // A failure here is the full-text tree's (a page cut off or overwritten) or, when only
  // verifying, an unreadable memo's, whose keys the repair must build again too: either way
  // only a rebuild mends it.
  try {
    if (!FCursor.VerifyTextIndexKeys(Buffer)) FIndexValid = false;
  } catch (const std::exception& Error) {
    if (DiskFailed(Error)) throw;
    FIndexValid = false;
  }
}

void TTableRepair::WalkIndexes() {
  StartProgress(FVerifyOnly ? "Verifying index data" : "Repairing index data");
  try {
    PrepareIndexTrees();
    const auto last = static_cast<int32_t>(FTrees.size()) - 1;
    // An empty table's indexes are walked too: stale keys must not pass.
    for (int32_t slot = 0; slot <= last && FIndexValid; ++slot) {
      TIndexTree& tree = *FTrees[static_cast<size_t>(slot)];
      const int32_t root = tree.GetRootPageNumber();
      const bool sound =
          root == 0 ? FLiveCount == 0 : tree.VerifyIndexSubtree(root, nullptr, FLiveCount);
      if (!sound) FIndexValid = false;
      if (last > 0) ReportProgress(slot, last);
    }
  } catch (const std::exception& Error) {
    if (DiskFailed(Error)) throw;
    FIndexValid = false;
  }
  FinishProgress();
}

void TTableRepair::RebuildIndexes() {
  // The parameters live in the index file: read before it is emptied, written at the close.
  try {
    FCursor.GetTextIndexParams();
  } catch (const std::exception& Error) {
    if (DiskFailed(Error)) throw;
    // Unreadable parameters were replaced by the defaults when they were first read.
  }
  FCursor.FTextParamsDirty = true;
  FTrees.clear();
  FPaths.clear();
  FCursor.EmptyIndex();
  PrepareIndexTrees();

  StartProgress(FForceIndexRebuild ? "Rebuilding indexes" : "Repairing indexes");
  const int32_t count = std::min(FTable.PhysicalRecordsUsed(), FRecordsInFile);
  for (int32_t number = 1; number <= count; ++number) {
    int32_t id = 0;
    try {
      {
        TRecordRef record(FTable);
        if (!FTable.GetRecord(nullptr, number, false, READ_AHEAD_NONE, record.get())) {
          FCursor.RaiseCursorError(ZELTIM_FILECORRUPT);
        }
        FBuffer.assign(record->Buffer(), record->Buffer() + FTable.RecordSize());
      }
      id = GetRecordID(FBuffer.data());
      if (GetRecordStatus(FBuffer.data()) == RECORD_IN_USE) {
        try {
          RebuildRecordKeys(number, FBuffer.data());
        } catch (const EZELTIMEngineError& Error) {
          if (Error.ErrorCode() != ZELTIM_KEYVIOL) throw;
          LogRemoved(number, id);
          RemoveRecord(number);
        }
      }
    } catch (const std::exception& Error) {
      if (DiskFailed(Error)) throw;
      LogUnexpected(Error, "rebuild of index keys", number, id, "repair");
    }
    ReportProgress(number, count);
  }
  FinishProgress();
}

void TTableRepair::RebuildRecordKeys(int32_t Number, uint8_t* Buffer) {
  std::vector<TKeyBuffer> keys(FTrees.size());
  for (size_t slot = 0; slot < FTrees.size(); ++slot) {
    keys[slot].fill(0);
    if (FPaths[slot]->FKeySize != 0) BuildRecordKey(*FPaths[slot], Buffer, keys[slot].data());
  }
  // Every unique index first, so that a record giving way leaves no key behind. Of two
  // records that meet on a unique key the later one gives way, unless the earlier one is
  // damaged and the later one sound: damage must never cost a sound record its place.
  for (size_t slot = 0; slot < FTrees.size(); ++slot) {
    if (FPaths[slot]->FKeySize == 0 || !FPaths[slot]->FKeyUnique) continue;
    while (FTrees[slot]->SearchKey(keys[slot].data())) {
      const int32_t holder =
          FDamagedRecords.contains(Number) ? 0 : KeyHolder(slot, keys[slot].data(), Number);
      if (holder == 0 || !FDamagedRecords.contains(holder)) {
        RaiseEngineError(ZELTIM_KEYVIOL, {.DatabaseName = FCursor.ProperDataDirectoryName(),
                                          .TableName = FCursor.ProperTableName(),
                                          .IndexName = FPaths[slot]->FIndexName});
      }
      std::vector<uint8_t> damaged;
      {
        TRecordRef record(FTable);
        if (!FTable.GetRecord(nullptr, holder, false, READ_AHEAD_NONE, record.get())) {
          FCursor.RaiseCursorError(ZELTIM_FILECORRUPT);
        }
        damaged.assign(record->Buffer(), record->Buffer() + FTable.RecordSize());
      }
      LogRemoved(holder, GetRecordID(damaged.data()));
      RemoveRecord(holder, true);
    }
  }
  size_t inserted = 0;
  try {
    for (; inserted < FTrees.size(); ++inserted) {
      if (FPaths[inserted]->FKeySize == 0) continue;
      FTrees[inserted]->InsertIndexKey(keys[inserted].data(), Number);
    }
    FCursor.BuildTextIndexKeys(Buffer);
  } catch (...) {
    // A record is in every index or in none.
    for (size_t slot = 0; slot < inserted; ++slot) {
      if (FPaths[slot]->FKeySize == 0) continue;
      try {
        FTrees[slot]->DeleteIndexKey(keys[slot].data());
      } catch (...) {
        // The rebuild's own failure is reported; a key left behind fails the next check.
      }
    }
    throw;
  }
}

int32_t TTableRepair::KeyHolder(size_t Slot, const uint8_t* Key, int32_t Number) {
  TKeyBuffer key{};
  for (int32_t other = 1; other < Number; ++other) {
    {
      TRecordRef record(FTable);
      if (!FTable.GetRecord(nullptr, other, false, READ_AHEAD_NONE, record.get())) {
        FCursor.RaiseCursorError(ZELTIM_FILECORRUPT);
      }
      if (GetRecordStatus(record->Buffer()) != RECORD_IN_USE) continue;
      key.fill(0);
      BuildRecordKey(*FPaths[Slot], record->Buffer(), key.data());
    }
    if (CompareKeys(*FPaths[Slot], key.data(), Key, FPaths[Slot]->FKeySize) == 0 &&
        FTrees[Slot]->VerifyKeyEntry(key.data(), other)) {
      return other;
    }
  }
  return 0;
}

void TTableRepair::LogRemoved(int32_t Number, int32_t ID) {
  FCursor.DoLog("Error rebuilding index keys for physical record # " + std::to_string(Number) +
                " (logical record ID of " + std::to_string(ID) + "), " +
                "error fixed but physical record deleted");
  FResult = false;
}

void TTableRepair::RemoveRecord(int32_t Number, bool InIndexes) {
  TRecordRef record(FTable);
  if (!FTable.GetRecord(nullptr, Number, false, READ_AHEAD_NONE, record.get())) {
    FCursor.RaiseCursorError(ZELTIM_FILECORRUPT);
  }
  std::vector<uint8_t> buffer(record->Buffer(), record->Buffer() + FTable.RecordSize());
  if (InIndexes) {
    TKeyBuffer key{};
    for (size_t slot = 0; slot < FTrees.size(); ++slot) {
      if (FPaths[slot]->FKeySize == 0) continue;
      key.fill(0);
      BuildRecordKey(*FPaths[slot], buffer.data(), key.data());
      FTrees[slot]->DeleteIndexKey(key.data());
    }
  }
  if (FTable.HasBlobFields()) {
    // As a deletion does: every value emptied, its chain kept for the slot's next record.
    TBlobValues blobs(FCursor);
    try {
      blobs.DeleteAllBlobs(buffer.data());
      FCursor.DeleteTextIndexKeys(buffer.data());
      blobs.UpdateBlobSignatures(buffer.data(), true);
      blobs.WriteDirtyBlobs(buffer.data(), true);
      blobs.UpdateBlobBlocks(buffer.data(), false, true);
    } catch (...) {
      blobs.FreeAllBlobs(false);
      throw;
    }
    blobs.FreeAllBlobs(false);
    std::copy(buffer.begin(), buffer.end(), record->Buffer());
    record->SetIsDirty(true);
  } else {
    FCursor.DeleteTextIndexKeys(buffer.data());
  }
  FCursor.ReleaseRecord(record.get());
  --FLiveCount;
}

void TTableRepair::CheckIndexFileLeftovers() {
  TIndexFile& index = FTable.IndexFile();
  if (index.IsOpen() &&
      !index.RepairLeftovers([this](const std::string& Line) { FCursor.DoLog(Line); },
                             FVerifyOnly)) {
    FResult = false;
  }
  // A copy that never took its pending name was made before the change it was to protect
  // began: the index file is as it was, and the copy is of no use.
  const std::string partial = PartialIndexCopyName(*FCursor.DataDirectory(), FCursor.TableName());
  TDataEngine& engine = *GetDataEngine();
  const bool inMemory = FCursor.DataDirectory()->InMemory();
  if (engine.FileExists(partial, inMemory, false)) {
    Log("Unfinished copy of the index file beside the table");
    FResult = false;
    if (!FVerifyOnly) {
      const int32_t result = engine.DeleteFile(partial, inMemory);
      if (result != 0) RaiseEngineError(static_cast<uint16_t>(-result));
    }
  }
}

}  // namespace zeltim
