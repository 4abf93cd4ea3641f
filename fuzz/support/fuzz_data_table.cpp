#include "fuzz/support/fuzz_data_table.h"

#include "engine/storage/engine/data_engine.h"

namespace zeltim::fuzz {

namespace {
const std::string KEY = "fuzz key";
}

TFuzzDataTable::~TFuzzDataTable() {
  if (FCipher != nullptr) GetDataEngine()->FreeCryptoContext(FCipher, FCipherBytes);
}

void TFuzzDataTable::Encrypt(void* Buffer, int32_t BufferSize) {
  GetDataEngine()->Encrypt(FCipher, Buffer, BufferSize);
}

void TFuzzDataTable::Decrypt(void* Buffer, int32_t BufferSize) {
  GetDataEngine()->Decrypt(FCipher, Buffer, BufferSize);
}

void TFuzzDataTable::VerifyDigest(const TMD5Digest& /*Digest*/) { UseCipher(); }

void TFuzzDataTable::UseCipher() {
  if (FCipher != nullptr) return;
  GetDataEngine()->CryptoInit(KEY.data(), static_cast<int32_t>(KEY.size()), FCipher, FCipherBytes);
}

}  // namespace zeltim::fuzz
