#include "fuzz/support/fuzz_data_table.h"

#include "engine/storage/engine/data_engine.h"
#include "fuzz/support/fuzz_support.h"

namespace zeltim::fuzz {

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
  GetDataEngine()->CryptoInit(FUZZ_TABLE_KEY.data(), static_cast<int32_t>(FUZZ_TABLE_KEY.size()),
                              FCipher, FCipherBytes);
}

}  // namespace zeltim::fuzz
