// A stand-in for the open table that owns a data file, for the fuzz targets and the seed
// tool: the tests' stand-in owner, shared, not in a transaction, with strict change
// detection, and enciphering with a fixed key when the file says it is encrypted, whatever
// digest it carries.
#pragma once

#include "engine/storage/records/data_file_owner.h"
#include "tests/support/stand_in_file_owner.h"

namespace zeltim::fuzz {

class TFuzzDataTable : public test::TStandInFileOwner<TDataFileOwner> {
 public:
  TFuzzDataTable();

  void VerifyDigest(const TMD5Digest& Digest) override;

  // The fixed key's cipher, made once: the digest check of every open keeps the one made
  // for writing an encrypted seed.
  void UseFuzzKey();
};

}  // namespace zeltim::fuzz
