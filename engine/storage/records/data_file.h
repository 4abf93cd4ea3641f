// TDataFile, the data file of a table: its 512-byte header, the field definitions after it
// and the records as the blocks of its cache. It hands out the header's counters (record
// IDs, auto-increment values, BLOB signatures, the free-record list) and the byte-range
// locks of records, the whole table and semaphores.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/cache/buffered_file.h"
#include "engine/storage/records/data_header.h"
#include "engine/storage/records/field_definition.h"
#include "platform/rtl/date_time.h"

namespace zeltim {

class TDataFileOwner;
struct TLockBytes;

// Changes to the header and the definitions stay in memory (the header's IsDirty, and
// FieldsAreDirty) until the table writes them with WriteHeader and WriteFieldDefinitions.
//
// Every number of the header and the definitions that addresses memory is checked when it
// is read, on open and when another process's header is taken up: a file that fails is
// reported as corrupt (8961), never used.
class TDataFile : public TBufferedFile {
 public:
  explicit TDataFile(TDataFileOwner* Owner);
  ~TDataFile() override;

  // Layout: records of RecordLength bytes after the header and the definitions.
  int32_t IOBlockSize() override { return FHeader.RecordLength; }
  int32_t BufferSize() override { return FHeader.RecordLength; }
  int64_t HeaderSize() override { return DataHeaderSize(FHeader.FieldCount); }
  int32_t HeaderImageSize() override { return DATA_HEADER_SIZE; }
  int32_t IOBlocksUsed() override { return FHeader.NextEndingRecord - 1; }
  int32_t LastUpdateStamp() override { return FHeader.UpdateStamp; }

  // A new empty file: current version, the engine's signature, no fields, no records; the
  // header is dirty and not yet written.
  void CreateFile() override;
  // Opens and reads the header and definitions: 12035 for an older version, 12036 for an
  // unknown version or a foreign signature, 8961 for sizes outside their limits; an
  // encrypted table's password digest is verified by the table. A failed open closes again.
  void OpenFile() override;
  // Frees the definitions, then closes.
  void CloseFile() override;

  void ReadHeader() override;
  // Writes the header when ForceHeader or dirty, raising its update stamp and stamping the
  // time; true when written.
  bool WriteHeader(bool ForceHeader) override;
  void UpdateHeaderStamp() override;
  // Writes on the disk the stamp the next header write gives, and nothing else of the header:
  // a flush's first write, which tells every other process the files are changing.
  void WriteStampMark();
  // Raises the stamp in memory to Stamp when it is behind it, so that the next header write
  // gives a stamp no process may hold for other contents.
  void KeepStampPast(int32_t Stamp);
  // Cuts the file back to its header and empties the table's counters; the definitions and
  // the last BLOB signature stay.
  void ClearHeader() override;
  // Header check and repair (data_header_check.cpp). CheckHeader raises 15878 for a locale
  // the system lacks and 8961 at the first inconsistency of the header, the definitions or
  // the file's size. RepairHeader logs every inconsistency but the locale to the cursor and,
  // unless VerifyOnly, mends it in memory (the header and definitions then need writing) and
  // cuts a partial record off the file; true when nothing was wrong.
  void CheckHeader() override;
  bool RepairHeader(TBufferCursor* DataCursor, bool VerifyOnly) override;
  // Re-reads the header from the file; true when its update stamp changed.
  bool CheckForChanges() override;

  void GetHeader(TDataHeader& Header) const { Header = FHeader; }
  const TDataHeader& Header() const { return FHeader; }
  // Sets the header's table settings, the description cut to 100 characters; 9498, with
  // nothing changed, for a BLOB block size a table may not have.
  void UpdateHeader(int32_t NewLocaleID, uint16_t NewUserMajorVersion, uint16_t NewUserMinorVersion,
                    bool NewEncrypted, const TMD5Digest& NewDigest,
                    const std::string& NewDescription, int32_t NewIndexPageSize,
                    int32_t NewBlobBlockSize, int32_t NewLastAutoIncID);

  // Takes complete definitions (sizes and offsets set) for a new table and computes the
  // record length from them: 9498 past 256 BLOB fields, 9477 for a record over 65,528 bytes,
  // 9492 for more than 1,024 fields.
  void SetFieldDefinitions(std::span<const TFieldDefinition> Definitions);
  void ReadFieldDefinitions();
  // Writes the definitions when they changed; true when written.
  bool WriteFieldDefinitions();
  bool FieldsAreDirty() const { return FFieldsAreDirty; }

  // Lookups. RECORD_ID_FIELD_NUM and RECORD_HASH_FIELD_NUM, and the names "RecordID" and
  // "RecordHash" in any case, give the pseudo-fields. The lookups by number and name record
  // the position found in FieldPos; nullptr when there is none.
  TFieldDefinition* GetFieldDefinitionByPos(uint16_t FieldIndex);
  TFieldDefinition* GetFieldDefinitionByNumber(uint16_t FieldNum);
  TFieldDefinition* GetFieldDefinitionByName(const std::string& NameOfField);
  // The position of the field, the pseudo-field numbers, or 0 when none.
  uint16_t GetFieldNumber(const std::string& NameOfField);
  // Takes number, name, subtype, description, required flag, limits and default from Buffer;
  // the layout stays. 9985 for a position that holds no field.
  void UpdateFieldDefinitionByPos(uint16_t FieldIndex, const TFieldDefinition& Buffer);

  // Counters. The Next operations step the counter (1 after 2,147,483,647), mark the header
  // dirty and return the new value; the setters mark it dirty only on a change.
  void IncRecordCount();
  void DecRecordCount();
  int32_t RecordCount() const { return FHeader.RecordCount; }
  void SetRecordCount(int32_t Value);
  int32_t GetLastRecordID() const { return FHeader.LastRecordID; }
  void SetLastRecordID(int32_t Value);
  int32_t GetNextRecordID();
  int32_t GetLastAutoIncID() const { return FHeader.LastAutoIncID; }
  void SetLastAutoIncID(int32_t Value);
  int32_t GetLastBlobSignature() const { return FHeader.LastBlobSignature; }
  void SetLastBlobSignature(int32_t Value);
  int32_t GetNextBlobSignature();
  // The head of the free-record list, or the next record at the end when the list is empty.
  int32_t GetNextFreeRecordNumber() const;
  void SetNextFreeRecordNumber(int32_t Value);

  // One attempt each on the engine's lock bytes: a record's byte below RecordLockByte, the
  // whole record range for the table, a semaphore's byte below SemaphoreLockByte.
  bool LockRecord(int32_t RecordNumber);
  bool UnlockRecord(int32_t RecordNumber);
  // The bytes of records First to Last, each locked on its own, unlocked in one call.
  bool UnlockRecords(int32_t First, int32_t Last);
  // Locks the bytes of records First to Last in one call; each may be unlocked by itself.
  bool LockRecords(int32_t First, int32_t Last);
  bool LockTable();
  bool UnlockTable();
  bool LockSemaphore(int32_t SemaphoreNumber);
  bool UnlockSemaphore(int32_t SemaphoreNumber);

  // Header fields.
  const std::string& Description() const { return FHeader.Description; }
  zplat::TDateTime LastUpdated() const { return LastUpdatedToDateTime(FHeader.LastUpdated); }
  bool Encrypted() const { return FHeader.Encrypted; }
  uint16_t FieldCount() const { return FHeader.FieldCount; }
  uint16_t BlobFieldCount() const { return FHeader.BlobFieldCount; }
  uint16_t RecordLength() const { return FHeader.RecordLength; }
  int32_t BlobBlockSize() const { return FHeader.BlobBlockSize; }
  int32_t IndexPageSize() const { return FHeader.IndexPageSize; }
  int32_t LocaleID() const { return FHeader.LocaleID; }
  uint16_t UserMajorVersion() const { return FHeader.UserMajorVersion; }
  uint16_t UserMinorVersion() const { return FHeader.UserMinorVersion; }
  uint8_t VersionNum() const { return FHeader.VersionNum; }

 protected:
  std::unique_ptr<TBuffer> CreateBuffer() override;
  void SaveHeaderState(THeaderSlot Slot) override {
    FSavedHeaders[HeaderSlotIndex(Slot)] = FHeader;
    if (Slot == THeaderSlot::Flush) FSavedFieldsAreDirty = FFieldsAreDirty;
  }
  void RestoreHeaderState(THeaderSlot Slot) override {
    FHeader = FSavedHeaders[HeaderSlotIndex(Slot)];
    if (Slot == THeaderSlot::Flush) FFieldsAreDirty = FSavedFieldsAreDirty;
  }
  void IncNextEndingNumber() override;

 private:
  TDataFileOwner* Owner() const;
  [[noreturn]] void RaiseDataFileError(uint16_t Code) const;
  bool LockBytes(const TLockBytes& Bytes, bool LockIt);
  void MarkDirty() { FHeader.IsDirty = true; }
  // Reads the header image at offset 0 into Header.
  void ReadHeaderImage(TDataHeader& Header);
  void ClearDefinitions();
  // The version, signature and size checks of an open, in that order.
  void CheckOpenedHeader() const;
  // Whether the header's and the definitions' sizes are sound; CheckLayout raises 8961
  // when they are not.
  bool LayoutIsSound() const;
  void CheckLayout() const;

  TDataHeader FHeader;
  // The header as the open journal and the open flush undo found it, and whether the
  // definitions were still to be written then.
  std::array<TDataHeader, HEADER_SLOT_COUNT> FSavedHeaders;
  bool FSavedFieldsAreDirty = false;
  bool FFieldsAreDirty = false;
  // Position i in slot i - 1; FieldCount of them while the file is open.
  std::vector<std::unique_ptr<TFieldDefinition>> FFieldDefinitions;
  // The definitions in memory were read and checked, or set for a new table: a header read
  // later must keep their sizes.
  bool FLayoutKnown = false;
  TFieldDefinition FRecordIDField;
  TFieldDefinition FRecordHashField;
};

}  // namespace zeltim
