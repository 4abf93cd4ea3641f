#include "fuzz/support/fuzz_data_table.h"

#include "fuzz/support/fuzz_support.h"

namespace zeltim::fuzz {

TFuzzDataTable::TFuzzDataTable() {
  TableName = "fuzz";
  DataDirectoryName = "fuzz";
  IsStrict = true;
}

void TFuzzDataTable::VerifyDigest(const TMD5Digest& /*Digest*/) { UseFuzzKey(); }

void TFuzzDataTable::UseFuzzKey() {
  if (!Encrypted()) UseCipher(FUZZ_TABLE_KEY);
}

}  // namespace zeltim::fuzz
