// A stand-in for the open table that owns an index file, for the fuzz targets and the seed
// tool: shared, not in a transaction, with a fixed set of fields of every key type, the page
// size the input chooses, and a fixed key when the input says the table is encrypted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/cache/buffered_file_owner.h"
#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/index/index_table_layout.h"
#include "engine/storage/records/field_definition.h"

namespace zeltim::fuzz {

class TFuzzIndexTable : public TBufferedFileOwner, public TIndexTableLayout {
 public:
  // The first byte of an index file input: bits 0 and 1 choose the page size (1,024, 2,048,
  // 4,096 or 16,384 bytes), bit 2 encrypts.
  explicit TFuzzIndexTable(uint8_t Settings);
  ~TFuzzIndexTable();

  std::string ProperTableName() const override { return "fuzz"; }
  std::string ProperDataDirectoryName() const override { return "fuzz"; }
  bool Encrypted() const override { return FCipher != nullptr; }
  void Encrypt(void* Buffer, int32_t BufferSize) override;
  void Decrypt(void* Buffer, int32_t BufferSize) override;
  bool WrittenTo() const override { return FWrittenTo; }
  void SetWrittenTo(bool Value) override { FWrittenTo = Value; }
  bool InTransaction() const override { return false; }
  bool Exclusive() const override { return false; }
  bool MarkedReadOnly() const override { return false; }
  bool StrictChangeDetection() const override { return true; }
  bool ForceBufferFlush() const override { return false; }
  bool HoldsReadLock() const override { return false; }

  int32_t IndexPageSize() const override { return FPageSize; }
  uint16_t FieldCount() const override { return static_cast<uint16_t>(FFields.size()); }
  const TFieldDefinition* GetFieldDefinitionByPos(uint16_t FieldIndex) const override;

 private:
  int32_t FPageSize = 1024;
  std::vector<TFieldDefinition> FFields;
  void* FCipher = nullptr;
  int32_t FCipherBytes = 0;
  bool FWrittenTo = false;
};

// The key path a cursor sets up for the slot of File, under a fixed locale.
void SetKeyPath(TIndexFile& File, uint8_t Slot, TCursorKeyPath& Path);

}  // namespace zeltim::fuzz
