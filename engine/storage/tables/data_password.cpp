/*
 * Keeps a password's text, MD5 digest and cipher context in step: Initialize derives the last two
 * from the text, CompareDigest needs the context, and FOwnsData decides whether ReleaseData frees
 * it or only forgets a borrowed one.
 */
#include "engine/storage/tables/data_password.h"

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_session.h"

namespace zeltim {

TDataPassword::TDataPassword(TDataSession* Owner) : FDataSession(Owner) {}

TDataPassword::~TDataPassword() { ReleaseData(); }

void TDataPassword::ReleaseData() {
  if (FOwnsData) FDataSession->DataEngine()->FreeCryptoContext(FData, FDataSize);
  FData = nullptr;
  FDataSize = 0;
  FOwnsData = false;
}

void TDataPassword::Initialize(const std::string& Password) {
  const TMD5Digest digest = DigestOfText(Password);
  void* data = nullptr;
  int32_t dataSize = 0;
  FDataSession->DataEngine()->CryptoInit(digest.Bytes.data(), sizeof(digest.Bytes), data, dataSize);
  // The old context goes only after CryptoInit has returned, so an exception there leaves it
  // usable.
  ReleaseData();
  FPassword = Password;
  FDigest = digest;
  FData = data;
  FDataSize = dataSize;
  FOwnsData = data != nullptr;
}

bool TDataPassword::CompareDigest(const TMD5Digest& Value) const {
  if (!FData) return false;
  // Decrypt works in place, so a copy keeps the caller's digest encrypted for the next password
  // tried.
  TMD5Digest plain = Value;
  FDataSession->DataEngine()->Decrypt(FData, plain.Bytes.data(), sizeof(plain.Bytes));
  return plain == FDigest;
}

bool TDataPassword::ComparePassword(const std::string& Value) const { return Value == FPassword; }

void TDataPassword::Copy(const TDataPassword& Value) {
  // Copying onto itself would free an owned context and then take back the cleared pointer.
  if (&Value == this) return;
  // A context of our own would otherwise be lost, or freed later as if it were Value's.
  ReleaseData();
  FPassword = Value.FPassword;
  FDigest = Value.FDigest;
  FData = Value.FData;
}

}  // namespace zeltim
