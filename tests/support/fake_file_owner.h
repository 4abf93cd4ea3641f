// A stand-in for the open table that owns a data file, for tests of the files on their own:
// the shared stand-in's names, cipher and state, and no password check.
#pragma once

#include "engine/storage/records/data_file_owner.h"
#include "tests/support/stand_in_file_owner.h"

namespace zeltim::test {

class TFakeFileOwner : public TStandInFileOwner<TDataFileOwner> {
 public:
  // Every password digest is taken; the cipher is set with UseCipher.
  void VerifyDigest(const TMD5Digest&) override {}
};

}  // namespace zeltim::test
