// TDataPassword, one table password a session holds: the text, its MD5 digest and the
// block-cipher context keyed by that digest, with which the blocks of encrypted tables are
// encrypted and decrypted.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/crypto/md5.h"

namespace zeltim {

class TDataSession;

class TDataPassword {
 public:
  // An empty password of the session, without a cipher context.
  explicit TDataPassword(TDataSession* Owner);
  // Frees the cipher context when this object made it.
  ~TDataPassword();
  TDataPassword(const TDataPassword&) = delete;
  TDataPassword& operator=(const TDataPassword&) = delete;

  TDataSession* DataSession() const { return FDataSession; }
  const std::string& Password() const { return FPassword; }
  const TMD5Digest& Digest() const { return FDigest; }
  // The cipher context of TDataEngine::CryptoInit; nullptr before Initialize.
  void* Data() const { return FData; }
  int32_t DataSize() const { return FDataSize; }

  // Takes the text, its digest and a new cipher context keyed by the 16-byte digest. When
  // building the context fails the password is left as it was.
  void Initialize(const std::string& Password);
  // Whether a digest stored (encrypted) in a table belongs to this password: Value
  // decrypted with this password's context equals Digest.
  bool CompareDigest(const TMD5Digest& Value) const;
  // Whether Value is this password's text, byte for byte.
  bool ComparePassword(const std::string& Value) const;
  // Takes Value's text, digest and context. The context stays Value's: this object uses it
  // but never frees it, so Value must outlive every use of the copy.
  void Copy(const TDataPassword& Value);

 private:
  void ReleaseData();

  TDataSession* FDataSession;
  std::string FPassword;
  TMD5Digest FDigest{};
  void* FData = nullptr;
  int32_t FDataSize = 0;
  // This object made FData and frees it.
  bool FOwnsData = false;
};

}  // namespace zeltim
