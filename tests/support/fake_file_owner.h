// A stand-in for the open table that owns a table file, for tests of the files on their own:
// fixed names, the engine's cipher under a given key, settable write, transaction and
// session state, and no password check.
#pragma once

#include <string>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/records/data_file_owner.h"

namespace zeltim::test {

class TFakeFileOwner : public TDataFileOwner {
 public:
  TFakeFileOwner() = default;
  ~TFakeFileOwner() {
    if (FCipher != nullptr) GetDataEngine()->FreeCryptoContext(FCipher, FCipherBytes);
  }
  TFakeFileOwner(const TFakeFileOwner&) = delete;
  TFakeFileOwner& operator=(const TFakeFileOwner&) = delete;

  std::string ProperTableName() const override { return "Ledger"; }
  std::string ProperDataDirectoryName() const override { return "/data"; }
  bool Encrypted() const override { return FCipher != nullptr; }
  void Encrypt(void* Buffer, int32_t BufferSize) override {
    GetDataEngine()->Encrypt(FCipher, Buffer, BufferSize);
  }
  void Decrypt(void* Buffer, int32_t BufferSize) override {
    GetDataEngine()->Decrypt(FCipher, Buffer, BufferSize);
  }
  bool WrittenTo() const override { return IsWrittenTo; }
  void SetWrittenTo(bool Value) override { IsWrittenTo = Value; }
  bool InTransaction() const override { return IsInTransaction; }
  bool Exclusive() const override { return IsExclusive; }
  bool MarkedReadOnly() const override { return false; }
  bool StrictChangeDetection() const override { return false; }
  bool ForceBufferFlush() const override { return IsForceBufferFlush; }
  bool HoldsReadLock() const override { return false; }
  // Every password digest is taken; the cipher is set with UseCipher.
  void VerifyDigest(const TMD5Digest&) override {}

  // Enciphers the table's files with the key from now on.
  void UseCipher(const std::string& Key) {
    GetDataEngine()->CryptoInit(Key.data(), static_cast<int32_t>(Key.size()), FCipher,
                                FCipherBytes);
  }

  bool IsWrittenTo = false;
  bool IsInTransaction = false;
  bool IsExclusive = false;
  bool IsForceBufferFlush = false;

 private:
  void* FCipher = nullptr;
  int32_t FCipherBytes = 0;
};

}  // namespace zeltim::test
