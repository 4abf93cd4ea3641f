// TZELTIMBlobStream, the stream a dataset hands out for one BLOB field of its current record:
// reads, writes, seeks and size changes go straight to the engine's open value of that field
// in the record buffer of the dataset's state; the record's post writes it, a cancel drops it.
#pragma once

#include <cstdint>

#include "platform/db/types/dataset_state.h"
#include "platform/rtl/stream.h"

namespace zplat {
class TBlobField;
}

namespace zeltim {

class TZELTIMBaseDataSet;

class TZELTIMBlobStream : public zplat::TStream {
 public:
  // Field's dataset must be an engine dataset ("Invalid class typecast"). Without a record
  // buffer in the dataset's state the stream stays unopened and answers 0 to everything.
  // Writing modes need a writable field ("Field '%s' cannot be modified") and, on a
  // TZELTIMDataSet, an edit, insert or key state ("Dataset is not in edit or insert mode");
  // another engine dataset outside those states gets a reading stream. bmWrite starts empty.
  TZELTIMBlobStream(zplat::TBlobField* Field, zplat::TBlobStreamMode Mode);
  // Frees the engine BLOB this stream opened, unless the stream changed the edited record's
  // value: that one stays open, the field marked modified, until the record is posted or
  // cancelled. A change is announced to the dataset; its failure goes to the application's
  // exception handler.
  ~TZELTIMBlobStream() override;
  TZELTIMBlobStream(const TZELTIMBlobStream&) = delete;
  TZELTIMBlobStream& operator=(const TZELTIMBlobStream&) = delete;

  // Positions are 64-bit: reads outside 0 to 2,147,483,647 answer 0; writes, truncations and
  // sizes outside that range are refused by the engine's error and change nothing.
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, zplat::TSeekOrigin Origin) override;
  int64_t Size() override;
  void SetSize(int64_t NewSize) override;
  // Cuts (or extends) the value to the current position.
  void Truncate();

  bool Opened() const { return FOpened; }
  bool Modified() const { return FModified; }

 private:
  friend class TZELTIMBaseDataSet;

  // The dataset's buffer is going away: the BLOB this stream opened is freed while the buffer
  // still holds it, and the stream answers 0 from then on.
  void Detach();
  // Frees the BLOB this stream opened, when the buffer still names an open value.
  void FreeOwnBlob();
  // Raises the engine's error for a position or length outside 0 to 2,147,483,647.
  void CheckRange(int64_t Offset, int64_t Length) const;

  zplat::TBlobField* FField = nullptr;
  TZELTIMBaseDataSet* FDataSet = nullptr;
  uint8_t* FBuffer = nullptr;
  int FFieldNo = 0;
  bool FOpened = false;
  bool FModified = false;
  int64_t FPosition = 0;
  // The stream opened the engine BLOB itself (it did not reuse one a stream changed before).
  bool FOpenedBlob = false;
  // Made in the edit or insert state on the edited record's buffer.
  bool FEditedRecord = false;
};

}  // namespace zeltim
