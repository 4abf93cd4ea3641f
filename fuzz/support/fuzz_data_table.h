// A stand-in for the open table that owns a data file, for the fuzz targets and the seed
// tool: shared, not in a transaction, and enciphering with a fixed key when the file says it
// is encrypted, whatever digest it carries.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/records/data_file_owner.h"

namespace zeltim::fuzz {

class TFuzzDataTable : public TDataFileOwner {
 public:
  ~TFuzzDataTable();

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
  void VerifyDigest(const TMD5Digest& Digest) override;

  // The fixed key's cipher, for writing an encrypted seed.
  void UseCipher();

 private:
  void* FCipher = nullptr;
  int32_t FCipherBytes = 0;
  bool FWrittenTo = false;
};

}  // namespace zeltim::fuzz
