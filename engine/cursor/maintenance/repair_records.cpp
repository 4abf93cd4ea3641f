// The repair's pass over the physical records: each record's identifier, status, hash,
// automatic values and BLOB references, checked on a copy of the stored bytes that a repair
// writes back; and the free-record list made anew from the records that are not live.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/cursor/maintenance/table_repair.h"
#include "engine/storage/blob/blob_chain.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

// Whether a sound chain of a compressed field holds a value that uncompresses: bytes changed
// inside a block leave the chain whole but the value unreadable, and every read of it would
// fail.
bool CompressedValueReadable(TBlobFile& File, int32_t FirstBlock, int32_t Signature) {
  std::vector<uint8_t> stored;
  try {
    if (!WalkBlobChain(File, FirstBlock, Signature, stored) || stored.empty()) return true;
    void* value = nullptr;
    int32_t bytes = 0;
    GetDataEngine()->Decompress(stored.data(), static_cast<int32_t>(stored.size()), value, bytes);
    std::free(value);
    return true;
  } catch (const EZELTIMEngineError& Error) {
    if (DiskFailed(Error)) throw;
    return false;
  }
}

}  // namespace

void TTableRepair::CheckRecord(int32_t Number) {
  TRecordRef record(FTable);
  FCurrentID = 0;
  try {
    // The table is held exclusively: a reported change can only be a damaged file.
    if (!FTable.GetRecord(nullptr, Number, false, READ_AHEAD_NONE, record.get())) {
      FCursor.RaiseCursorError(ZELTIM_FILECORRUPT);
    }
    const auto size = static_cast<size_t>(FTable.RecordSize());
    FBuffer.assign(record->Buffer(), record->Buffer() + size);
    uint8_t* buffer = FBuffer.data();
    FCurrentID = GetRecordID(buffer);
    bool changed = CheckRecordID(Number, buffer);

    if (FRecoverDeletedRecords && GetRecordStatus(buffer) == RECORD_FREE) {
      SetRecordStatus(buffer, RECORD_IN_USE);
      SetOriginalNumber(buffer, Number);
      changed = true;
    }
    const bool live = GetRecordStatus(buffer) == RECORD_IN_USE;
    if (!live) {
      // The list is made anew: the header's head was emptied, so each record that is not
      // live joins it exactly once.
      if (!FVerifyOnly) {
        std::memcpy(record->Buffer(), buffer, size);
        FCursor.ReleaseRecord(record.get());
        std::memcpy(buffer, record->Buffer(), size);
        changed = false;
      }
    } else {
      if (GetOriginalNumber(buffer) != Number) {
        SetOriginalNumber(buffer, Number);
        changed = true;
      }
      changed = CheckRecordHash(Number, buffer) || changed;
      ++FLiveCount;
      if (!FForceIndexRebuild && FIndexValid) CheckRecordKeys(Number, buffer);
      CheckAutoIncFields(buffer);
    }
    changed = CheckBlobFields(Number, buffer) || changed;
    if (live && !FForceIndexRebuild && FIndexValid) CheckTextIndexKeys(buffer);
    if (changed && !FVerifyOnly) {
      std::memcpy(record->Buffer(), buffer, size);
      record->SetIsDirty(true);
    }
  } catch (const std::exception& Error) {
    if (DiskFailed(Error)) throw;
    LogUnexpected(Error, FVerifyOnly ? "verification" : "repair", Number, FCurrentID,
                  FVerifyOnly ? "verification" : "repair");
    FRecordCheckFailed = true;
    // The check stopped before the record's keys were all found: the indexes are not known
    // to hold them, and a rebuild makes sure they do.
    FIndexValid = false;
  }
}

bool TTableRepair::CheckRecordID(int32_t Number, uint8_t* Buffer) {
  int32_t id = GetRecordID(Buffer);
  bool changed = false;
  if (id == 0 || ListedRecordID(id)) {
    const std::string line = "Record ID " + std::to_string(id) + " for physical record # " +
                             std::to_string(Number) + " is invalid";
    Log(line);
    // A new identifier is never one in use already, so that one repair suffices.
    do {
      if (FVerifyOnly) {
        FNextID = FNextID >= LARGEST_RECORD_ID || FNextID < 0 ? 1 : FNextID + 1;
        id = FNextID;
      } else {
        id = FCursor.NextRecordID();
      }
    } while (ListedRecordID(id));
    SetRecordID(Buffer, id);
    FCurrentID = id;
    changed = true;
    FResult = false;
  }
  ListRecordID(id);
  FMaxRecordID = std::max(FMaxRecordID, id);
  return changed;
}

bool TTableRepair::CheckRecordHash(int32_t Number, uint8_t* Buffer) {
  const TMD5Digest computed = FCursor.CalcRecordHash(Buffer);
  if (computed == GetRecordHash(Buffer)) return false;
  FCursor.DoLog("Checksum for physical record # " + std::to_string(Number) +
                " (logical record ID of " + std::to_string(GetRecordID(Buffer)) +
                ") is invalid and " +
                (FVerifyOnly ? "the data is most likely corrupted"
                             : "the data is most likely corrupted, error fixed"));
  FResult = false;
  FDamagedRecords.insert(Number);
  SetRecordHash(Buffer, computed);
  return true;
}

void TTableRepair::CheckAutoIncFields(const uint8_t* Buffer) {
  const uint16_t count = FTable.FieldCount();
  for (uint16_t position = 1; position <= count; ++position) {
    const TFieldDefinition* field = FCursor.GetPhysicalFieldDefinitionByPos(position);
    if (field == nullptr || field->DataType != dtInteger || field->SubType != stAutoInc) continue;
    if (!FieldHasValue(Buffer, *field)) continue;
    const auto value = GetNativeValue<int32_t>(FieldValue(Buffer, *field));
    if (value != 0) FMaxAutoInc = std::max(FMaxAutoInc, value);
  }
}

bool TTableRepair::CheckBlobFields(int32_t Number, uint8_t* Buffer) {
  bool changed = false;
  const int32_t id = GetRecordID(Buffer);
  const uint16_t count = FTable.FieldCount();
  for (uint16_t position = 1; position <= count; ++position) {
    const TFieldDefinition* field = FCursor.GetPhysicalFieldDefinitionByPos(position);
    if (field == nullptr || field->DataType != dtBlob) continue;
    int32_t reference = GetBlobReference(Buffer, *field);
    const bool hasValue = FieldHasValue(Buffer, *field);
    bool invalid = false;
    std::string text = "Invalid BLOB offset into BLOB file for physical record # ";
    if (reference < 0 || reference > FBlocksInFile) {
      invalid = true;
    } else if (reference == 0) {
      invalid = hasValue;
    } else if (!FCursor.CheckBlobChain(FVerifyOnly, reference, FFixBlobSignatures, id, Number,
                                       GetBlobFieldSignature(Buffer, *field))) {
      FResult = false;
      // A value cut short or emptied no longer holds every word its full-text keys name.
      if (InTextIndex(field->FieldNum)) FIndexValid = false;
      if (!FVerifyOnly && reference != GetBlobReference(Buffer, *field)) {
        PutBlobReference(Buffer, *field, reference);
        if (reference == 0) SetFieldHasValue(Buffer, *field, false);
        changed = true;
      }
      // A mended chain's value must still uncompress.
      if (FVerifyOnly || reference == 0) continue;
    }
    if (!invalid && reference > 0 && field->Compression > 0 &&
        !CompressedValueReadable(FCursor.BlobFile(), reference,
                                 GetBlobFieldSignature(Buffer, *field))) {
      invalid = true;
      text = "Compressed BLOB data that cannot be uncompressed for physical record # ";
      // The value goes, and with it the chain's claim on its blocks: they join the free list.
      if (!FVerifyOnly) {
        for (int32_t block : FCursor.FBlockOffsetList) {
          if (block >= 1 && block <= FBlocksInFile)
            FClaimedBlocks[static_cast<size_t>(block)] = false;
        }
      }
    }
    if (!invalid) {
      if (reference > 0) {
        FMaxBlobSignature = std::max(FMaxBlobSignature, GetBlobFieldSignature(Buffer, *field));
      }
      continue;
    }
    FResult = false;
    if (InTextIndex(field->FieldNum)) FIndexValid = false;
    if (FVerifyOnly) {
      LogRecord(text, Number, id);
    } else {
      FCursor.DoLog(text + std::to_string(Number) + "(logical record ID of " + std::to_string(id) +
                    "), " + "error fixed");
      PutBlobReference(Buffer, *field, 0);
      SetFieldHasValue(Buffer, *field, false);
      changed = true;
    }
  }
  return changed;
}

bool TTableRepair::InTextIndex(uint16_t FieldNum) const {
  const TIndexDefinition* text = FTable.GetIndexDefinition(TEXT_INDEX_POS);
  if (text == nullptr) return false;
  for (const uint16_t number : text->KeyFields) {
    if (number == 0) break;
    if (number == FieldNum) return true;
  }
  return false;
}

// ---- Identifiers in use ----

bool TTableRepair::ListedRecordID(int32_t ID) const {
  int32_t index = 0;
  return FCursor.FindRecordID(ID, index);
}

void TTableRepair::ListRecordID(int32_t ID) {
  std::vector<int32_t>& list = FCursor.FRecordIDList;
  // Records in physical order mostly carry rising identifiers; the others wait in a set, so
  // that a table in any order is checked without quadratic inserts.
  if (list.empty() || ID > list.back()) {
    list.push_back(ID);
  } else {
    FLaterIDs.insert(ID);
  }
}

bool TDataCursor::FindRecordID(int32_t ID, int32_t& Index) const {
  const auto found = std::lower_bound(FRecordIDList.begin(), FRecordIDList.end(), ID);
  Index = static_cast<int32_t>(found - FRecordIDList.begin());
  if (found != FRecordIDList.end() && *found == ID) return true;
  return FTableRepair != nullptr && FTableRepair->ListedOutOfOrder(ID);
}

bool TDataCursor::FindBlockNumber(int32_t Number, int32_t& Index) const {
  const auto found = std::lower_bound(FBlockOffsetList.begin(), FBlockOffsetList.end(), Number);
  Index = static_cast<int32_t>(found - FBlockOffsetList.begin());
  return found != FBlockOffsetList.end() && *found == Number;
}

}  // namespace zeltim
