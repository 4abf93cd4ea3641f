// What the BLOB values need of the cursor that opens them: its field definitions, change
// detection and read lock, a fetch of a stored record, the full-text fields, the registry of
// its open values, and the table's BLOB file and signature counter as the cursor reaches them.
// The cursor implements it; the BLOB values never see more of the cursor or the table.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/cache/buffer_cursor.h"

namespace zeltim {

class TBlobFile;
class THandleObjects;
class TRecord;
struct TFieldDefinition;

// A cursor holds at most this many open values, under handles 1 to 256.
constexpr int32_t MAX_BLOB_BUFFERS = 256;

class TBlobCursor : public TBufferCursor {
 public:
  // The names errors carry.
  virtual std::string ProperTableName() const = 0;
  virtual std::string ProperDataDirectoryName() const = 0;

  // Field definitions, numbered from 1: the visible fields of the cursor's record buffers
  // (computed fields included) or the table's physical fields. nullptr for a number the
  // cursor does not have.
  virtual uint16_t FieldCount() const = 0;
  virtual uint16_t PhysicalFieldCount() = 0;
  virtual TFieldDefinition* GetFieldDefinition(uint16_t FieldNum) = 0;
  virtual TFieldDefinition* GetPhysicalFieldDefinition(uint16_t FieldNum) = 0;
  // Whether the field is one of the full-text index's fields.
  virtual bool IsTextIndexField(uint16_t FieldNum) = 0;

  // Brings the cursor up to date with the table before a read; a read lock it takes is
  // released by ReadUnlockTable.
  virtual void CheckForTableChanges() = 0;

  // Stored record RecordNum from the table's cache, held until ReleaseRecordBuffer; false,
  // holding none, when the table was found changed.
  virtual bool FetchRecordBuffer(int32_t RecordNum, bool ReadAhead, uint8_t Direction,
                                 bool StampOriginal, TRecord*& Record) = 0;
  virtual void ReleaseRecordBuffer(TRecord* Record) = 0;

  // The table's BLOB file, and the next signature of its data header's counter (each call
  // advances it).
  virtual TBlobFile& BlobFile() = 0;
  virtual int32_t NextBlobSignature() = 0;

  // The cursor's open values (TBlobBuffer objects), MAX_BLOB_BUFFERS at most.
  virtual THandleObjects& BlobBuffers() = 0;

 protected:
  ~TBlobCursor() = default;
};

}  // namespace zeltim
