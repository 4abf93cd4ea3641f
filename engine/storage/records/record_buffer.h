// TRecord, a cached record of a data file: the block buffer whose contents are one record
// image, with accessors on its status, record number or free-list link, ID and hash.
#pragma once

#include <cstdint>

#include "engine/storage/cache/buffer.h"
#include "engine/storage/crypto/md5.h"

namespace zeltim {

// The contents are the IO block image itself (RecordLength bytes); reading and writing the
// image, deciphering and enciphering it, are the base buffer's.
class TRecord : public TBuffer {
 public:
  using TBuffer::TBuffer;

  // Every setter but SetOriginalNumber marks the record dirty.
  uint8_t Status() const;
  void SetStatus(uint8_t Value);
  // The free-list link of a free record; 0 for any other.
  int32_t NextFreeNumber() const;
  void SetNextFreeNumber(int32_t Value);
  // The same bytes as they are: a record in use holds its own number there.
  int32_t OriginalNumber() const;
  void SetOriginalNumber(int32_t Value);
  int32_t ID() const;
  void SetID(int32_t Value);
  TMD5Digest Hash() const;
  void SetHash(const TMD5Digest& Value);
};

}  // namespace zeltim
