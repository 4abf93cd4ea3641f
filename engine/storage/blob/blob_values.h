// TBlobValues, the BLOB operations of a cursor: opening a BLOB field of a record buffer as a
// whole value in memory, reading, writing, truncating and freeing it through the handle the
// field then holds, and the operations on all BLOB fields of a record that the cursor's
// record writes call, up to writing the changed values back into their chains of blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zeltim {

class TBlobBuffer;
class TBlobCursor;
class TBlobWrite;
struct TFieldDefinition;

// Works on the cursor's registry of open values and on the table's BLOB file, both reached
// through TBlobCursor; it keeps no state of its own, so a cursor may make one whenever it
// needs it.
//
// A BLOB field of a record buffer is a flag byte, a 4-byte reference and the value's 4-byte
// signature. A reference of 0 or above is the first block of the value's chain (0: none); a
// reference from -1 to -256 is -Handle of a value open in this cursor, the flag byte then
// saying whether the value is non-empty (1) or empty (0). Nothing below -256 is a handle.
//
// Every operation takes the field by its number among the visible fields, or among the
// physical ones with UsePhysicalFields; a number without a definition, or of a field that is
// no BLOB, raises 10753. Offsets and counts are signed 32-bit; the value's size and every
// offset refer to the uncompressed value.
class TBlobValues {
 public:
  explicit TBlobValues(TBlobCursor& Cursor) : FCursor(Cursor) {}

  // ---- One field (blob_values.cpp) ----
  // Opens the value (Mode: BLOB_OPEN_READ, BLOB_OPEN_READ_WRITE or BLOB_OPEN_COPY) and puts
  // its handle into the field; NewSize is its length. A field that holds a handle already
  // counts one more open of that value (raising a read-only one to read and write when Mode
  // asks for it; copies stay copies), and a user's read-write open takes over a value the
  // engine opened. A value written again since the record buffer was read is found anew
  // through its stored record: 8708 when that record was deleted or replaced, or when other
  // fields of it changed too (the caller's fields are of another version); 8963 when it
  // changed again at each of a few reads. 9998 for a field naming a handle the cursor does
  // not have.
  // The table read lock of the read is released before it returns, also on failure.
  void OpenBlob(uint16_t FieldNum, uint8_t* RecordBuffer, uint8_t Mode, bool UsePhysicalFields,
                bool SystemBlob, int32_t& NewSize);
  // One open less; the last one puts the first-block number and signature back into the
  // field and destroys the value (unwritten changes are lost).
  void FreeBlob(uint16_t FieldNum, uint8_t* RecordBuffer, bool UsePhysicalFields, bool SystemBlob);
  // Copies up to ReadBytes bytes from Offset on, stopping at the value's end; ActualBytes is
  // the count. 9998 for an Offset below 0, 10029 for a ReadBytes below 0.
  void GetBlob(uint16_t FieldNum, const uint8_t* RecordBuffer, int32_t Offset, void* Buffer,
               int32_t ReadBytes, int32_t& ActualBytes, bool UsePhysicalFields);
  // Writes WriteBytes bytes at Offset, growing the value (zero-filled) as needed; the flag
  // byte then says whether the value is empty. Nothing happens unless the value is open for
  // reading and writing. 9998 for an Offset below 0 or an end past 2,147,483,647, 10029 for
  // a WriteBytes below 0, raised before anything changes.
  void PutBlob(uint16_t FieldNum, uint8_t* RecordBuffer, int32_t Offset, const void* Buffer,
               int32_t WriteBytes, bool UsePhysicalFields);
  // Makes the value NewBytes long (a grown part zero-filled), as PutBlob only for a value
  // open for reading and writing. 10029 for NewBytes below 0.
  void TruncateBlob(uint16_t FieldNum, uint8_t* RecordBuffer, int32_t NewBytes,
                    bool UsePhysicalFields);
  void GetBlobSize(uint16_t FieldNum, const uint8_t* RecordBuffer, int32_t& Size,
                   bool UsePhysicalFields);
  // Whether the field holds the handle of a value open in the cursor.
  bool ValidBlobHandle(uint16_t FieldNum, const uint8_t* RecordBuffer, bool UsePhysicalFields);

  // ---- All BLOB fields of a record (blob_records.cpp) ----
  // Each physical BLOB field opened for writing by the engine and emptied: the value becomes
  // an empty, changed value, whose write retires its chain.
  void DeleteAllBlobs(uint8_t* RecordBuffer);
  // References and signatures from Source to Dest; Dest's flag byte is kept for a stored
  // reference and cleared for a handle.
  void CopyBlobBlocks(const uint8_t* SourceRecordBuffer, uint8_t* DestRecordBuffer,
                      bool UsePhysicalFields);
  // For each value open on RecordBuffer that is no copy: with ReuseBlockNumbers a value
  // without a chain takes the reference RecordBuffer holds for its field; otherwise the
  // value's first block and signature go into RecordBuffer's field, flag byte kept. Values
  // open on other records are left alone.
  void UpdateBlobBlocks(uint8_t* RecordBuffer, bool ReuseBlockNumbers, bool UsePhysicalFields);
  // The chains a record's place holds stay with it through an append into that place or a
  // change of its record, so that no block is ever left outside both a chain and the free
  // list. For each physical BLOB field of RecordBuffer (the record about to be stored)
  // against Stored (the place as it is): a value open on it replaces the stored chain, which
  // its write retires (one that came with another record's chain is marked changed for that,
  // and that chain stays the other record's); a field without
  // a value to write gets the stored reference and signature back, flag byte kept, or NULL
  // when it held no reference at all.
  void KeepStoredChains(const uint8_t* Stored, uint8_t* RecordBuffer);
  // A new signature from the table for each changed value open on RecordBuffer that is no
  // copy, also written into RecordBuffer's field.
  void UpdateBlobSignatures(uint8_t* RecordBuffer, bool UsePhysicalFields);
  // Writes the changed values open on RecordBuffer (copies excepted) into new chains, taken
  // from the free list or the end of the file, never over the blocks a stored record names;
  // an emptied value has no chain. Each value's old chain is retired whole with the BLOB file
  // (TBlobFile::RetireChains), which frees it once the record is written. True when any value
  // was written.
  // All or nothing: on failure every block, the free-list head and each value's first block
  // and changed flag are as they were, and blocks appended meanwhile join the free list.
  // 8963 for a chain that leaves the file or comes back to a block already written, and,
  // before anything is written, while a changed value of another record (no copy) is open
  // in the cursor.
  bool WriteDirtyBlobs(const uint8_t* RecordBuffer, bool UsePhysicalFields);
  // Frees each value open on a visible BLOB field of RecordBuffer that is unchanged or was
  // opened by the engine (empty ones too); changed values a user opened stay open.
  void CancelAllBlobs(uint8_t* RecordBuffer);
  // Destroys every open value (ForceFree) or those the engine opened; record buffers are not
  // touched.
  void FreeAllBlobs(bool ForceFree);
  // Opens every BLOB field as a private copy.
  void CreateBlobCopies(uint8_t* RecordBuffer, bool UsePhysicalFields);
  // One open less of each value open on RecordBuffer: the last one puts the first-block
  // number and signature back and destroys the value; a value still open keeps its handle
  // with flag 1.
  void ReleaseBlobHandles(uint8_t* RecordBuffer, bool UsePhysicalFields);

  // ---- Helpers (blob_values.cpp) ----
  // The handle a field value names; 10030 for one that names none.
  int32_t CheckBlobHandle(int32_t FieldValue) const;
  // The open value of Handle; 10030 when there is none.
  TBlobBuffer* FindBlobBuffer(int32_t Handle) const;
  int32_t GetBlobSignature(uint16_t FieldNum, const uint8_t* RecordBuffer, bool UsePhysicalFields);
  void PutBlobSignature(uint16_t FieldNum, uint8_t* RecordBuffer, int32_t BlobSignature,
                        bool UsePhysicalFields);
  // Sets the field's flag byte to 1.
  void ResetBlobNull(uint16_t FieldNum, uint8_t* RecordBuffer, bool UsePhysicalFields);
  // The open value a record holds in a field, nullptr when the field holds none.
  TBlobBuffer* OpenValueIn(const uint8_t* RecordBuffer, const TFieldDefinition& Field) const;

 private:
  // Calls Action with the number and definition of each BLOB field, visible or physical.
  void ForEachBlobField(bool UsePhysicalFields,
                        const std::function<void(uint16_t, TFieldDefinition&)>& Action);
  // The field's definition; 10753 unless it is a BLOB field.
  TFieldDefinition& BlobField(uint16_t FieldNum, bool UsePhysicalFields);
  // The value of the field's handle, through CheckBlobHandle and FindBlobBuffer.
  TBlobBuffer& HandleValue(const uint8_t* RecordBuffer, const TFieldDefinition& Field) const;
  // The field holds the value's handle, its flag byte whether the value is non-empty.
  static void PutHandle(uint8_t* RecordBuffer, const TFieldDefinition& Field,
                        const TBlobBuffer& Value);
  // The field refers to the value's chain: its first block and the signature it was read
  // or written under, which always go together (a signature left from before the value was
  // written would make the chain unreadable through the record).
  static void PutStoredReference(uint8_t* RecordBuffer, const TFieldDefinition& Field,
                                 const TBlobBuffer& Value);
  // Unregisters and destroys a value.
  void DestroyValue(TBlobBuffer* Value);
  // Reads the value's chain and uncompresses it; true when the table or the value changed
  // (nothing read then).
  bool ReadBlobChain(TBlobBuffer& Value);
  // Finds a value written again since its record buffer was read through the stored record,
  // and reads it from there, MAX_VALUE_REREADS times at most (then 8963). 8708 when the
  // record was deleted or replaced, or when anything else of the row changed with it: the
  // value would be of another version than the fields the caller holds.
  void ReadChangedValue(TBlobBuffer& Value, const TFieldDefinition& Field, uint8_t* RecordBuffer);
  // Whether Stored holds the same row as RecordBuffer apart from the value of Field: the same
  // field bytes, and each other value read or named in RecordBuffer of the same signature.
  bool SameRowApartFrom(const uint8_t* Stored, const uint8_t* RecordBuffer,
                        const TFieldDefinition& Field);
  static constexpr int32_t MAX_VALUE_REREADS = 3;
  // Writes one value's chain, or marks it empty, within Write (blob_writes.cpp).
  void WriteBlobChain(TBlobBuffer& Value, TBlobWrite& Write);
  void EmptyBlobChain(TBlobBuffer& Value, TBlobWrite& Write);
  [[noreturn]] void RaiseError(uint16_t Code, const TFieldDefinition* Field = nullptr) const;

  friend class TBlobValueStates;

  TBlobCursor& FCursor;
};

// The first block, signature and changed flag of each value open on a record buffer (copies
// excepted), taken before a record's change writes them and put back when the change fails
// afterwards, unless kept: its journal gives back the blocks the values were written to, so the
// values must be written again by the next attempt rather than name those blocks.
class TBlobValueStates {
 public:
  TBlobValueStates(TBlobValues& Values, const uint8_t* RecordBuffer, bool UsePhysicalFields);
  ~TBlobValueStates();
  TBlobValueStates(const TBlobValueStates&) = delete;
  TBlobValueStates& operator=(const TBlobValueStates&) = delete;
  // The change stands.
  void Keep() { FKept = true; }

 private:
  struct TState {
    TBlobBuffer* Value;
    int32_t BlockNumber;
    int32_t Signature;
    bool IsDirty;
  };
  std::vector<TState> FStates;
  bool FKept = false;
};

// The field's 4-byte reference and signature in a record buffer.
int32_t GetBlobReference(const uint8_t* RecordBuffer, const TFieldDefinition& Field);
void PutBlobReference(uint8_t* RecordBuffer, const TFieldDefinition& Field, int32_t Value);
int32_t GetBlobFieldSignature(const uint8_t* RecordBuffer, const TFieldDefinition& Field);
void PutBlobFieldSignature(uint8_t* RecordBuffer, const TFieldDefinition& Field, int32_t Value);

}  // namespace zeltim
