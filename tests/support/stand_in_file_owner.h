// A stand-in for the open table that owns a table file, for tests (and fuzz targets) of the
// files on their own: settable names, the engine's cipher under a given key (with the size of
// every block it ciphers), and settable write, transaction, exclusive, strict, read-lock and
// flush state. TOwner is the owner the file under test asks for: the block cache's, or the
// data file's, whose password check the user adds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/cache/buffered_file_owner.h"
#include "engine/storage/engine/data_engine.h"

namespace zeltim::test {

template <typename TOwner = TBufferedFileOwner>
class TStandInFileOwner : public TOwner {
 public:
  TStandInFileOwner() = default;
  ~TStandInFileOwner() { FreeCipher(); }
  TStandInFileOwner(const TStandInFileOwner&) = delete;
  TStandInFileOwner& operator=(const TStandInFileOwner&) = delete;

  std::string ProperTableName() const override { return TableName; }
  std::string ProperDataDirectoryName() const override { return DataDirectoryName; }
  bool Encrypted() const override { return FCipher != nullptr; }
  void Encrypt(void* Buffer, int32_t BufferSize) override {
    CipheredSizes.push_back(BufferSize);
    GetDataEngine()->Encrypt(FCipher, Buffer, BufferSize);
  }
  void Decrypt(void* Buffer, int32_t BufferSize) override {
    CipheredSizes.push_back(BufferSize);
    GetDataEngine()->Decrypt(FCipher, Buffer, BufferSize);
  }
  bool WrittenTo() const override { return IsWrittenTo; }
  void SetWrittenTo(bool Value) override { IsWrittenTo = Value; }
  bool InTransaction() const override { return IsInTransaction; }
  bool Exclusive() const override { return IsExclusive; }
  bool MarkedReadOnly() const override { return false; }
  bool StrictChangeDetection() const override { return IsStrict; }
  bool ForceBufferFlush() const override { return IsForceBufferFlush; }
  bool HoldsReadLock() const override { return IsReadLocked; }

  // Enciphers the table's files with the key from now on.
  void UseCipher(const std::string& Key) {
    FreeCipher();
    GetDataEngine()->CryptoInit(Key.data(), static_cast<int32_t>(Key.size()), FCipher,
                                FCipherBytes);
  }

  std::string TableName = "Ledger";
  std::string DataDirectoryName = "/data";
  bool IsWrittenTo = false;
  bool IsInTransaction = false;
  bool IsExclusive = false;
  bool IsStrict = false;
  bool IsReadLocked = false;
  bool IsForceBufferFlush = false;
  std::vector<int32_t> CipheredSizes;

 private:
  void FreeCipher() {
    if (FCipher != nullptr) GetDataEngine()->FreeCryptoContext(FCipher, FCipherBytes);
    FCipher = nullptr;
    FCipherBytes = 0;
  }

  void* FCipher = nullptr;
  int32_t FCipherBytes = 0;
};

}  // namespace zeltim::test
