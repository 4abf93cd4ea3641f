// What a data file needs of its table beyond what every block cache needs: the check of an
// encrypted table's password digest, made on open between reading the header and reading
// the (enciphered) field definitions. The shared open table implements it.
#pragma once

#include "engine/storage/cache/buffered_file_owner.h"
#include "engine/storage/crypto/md5.h"

namespace zeltim {

class TDataFileOwner : public TBufferedFileOwner {
 public:
  // Finds the session's password whose digest is Digest, asking for one while none matches,
  // and takes up its cipher; raises when no matching password is given.
  virtual void VerifyDigest(const TMD5Digest& Digest) = 0;

 protected:
  ~TDataFileOwner() = default;
};

}  // namespace zeltim
