/*
 * Manages a table's data file: its header, its field definitions, its counters and the byte locks
 * on its records. The header lies at offset 0 and the definitions follow it directly, encrypted
 * when the header says so. Opening checks the header before anything is sized from it, then reads
 * the definitions and checks that both agree. Later changes are made in memory and flagged dirty
 * until WriteHeader and WriteFieldDefinitions store them. A stamp in the header, stepped at each
 * header write, lets CheckForChanges notice that the file was changed.
 */
#include "engine/storage/records/data_file.h"

#include <algorithm>
#include <array>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/file_section_guard.h"
#include "engine/storage/locks/lock_offsets.h"
#include "engine/storage/records/data_file_limits.h"
#include "engine/storage/records/data_file_owner.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/text/version_text.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/sequence_value.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// Counters that only need to differ from their last value step without overflow.
int32_t WrappingAdd(int32_t Value, int32_t Step) {
  // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 plus 1 gives
  // -2147483648. A step of -1 becomes 4294967295 and still takes 5 to 4.
  return static_cast<int32_t>(static_cast<uint32_t>(Value) + static_cast<uint32_t>(Step));
}

bool SameName(const std::string& A, const std::string& B) {
  return zplat::CompareNoCase(A, B) == 0;
}

}  // namespace

// The record ID and record hash fields are made here and kept outside FFieldDefinitions, so they
// count neither in FieldCount nor in the stored definitions.
TDataFile::TDataFile(TDataFileOwner* Owner)
    : TBufferedFile(Owner, TBufferedFileKind::Data),
      FRecordIDField(MakeRecordIDField()),
      FRecordHashField(MakeRecordHashField()) {}

TDataFile::~TDataFile() = default;

// The unchecked downcast relies on the constructor accepting nothing but a TDataFileOwner.
TDataFileOwner* TDataFile::Owner() const { return static_cast<TDataFileOwner*>(DataTable()); }

// Callers have no return after this call, so they rely on it throwing.
void TDataFile::RaiseDataFileError(uint16_t Code) const { RaiseCacheError(Code); }

std::unique_ptr<TBuffer> TDataFile::CreateBuffer() {
  return MakeBufferWithBytes<TRecord>(this, BufferSize());
}

void TDataFile::IncNextEndingNumber() {
  // GetNextFreeRecordNumber hands out this number without advancing it, so taking a record at the
  // end needs this step as well.
  FHeader.NextEndingRecord = WrappingAdd(FHeader.NextEndingRecord, 1);
  MarkDirty();
}

void TDataFile::ClearDefinitions() {
  FFieldDefinitions.clear();
  // With the layout forgotten, the next ReadHeader accepts a different field count and record
  // length.
  FLayoutKnown = false;
}

// ---- Opening and closing ----

void TDataFile::CreateFile() {
  TBufferedFile::CreateFile();
  FHeader = TDataHeader{};
  ClearDefinitions();
  FFieldsAreDirty = false;
  FHeader.VersionNum = CURRENT_TABLE_VERSION;
  FHeader.FileSignature = GetDataEngine()->SignatureDigest();
  // Numbering from 1 leaves 0 free to mean "no freed record" in NextFreeRecord.
  FHeader.NextEndingRecord = 1;
  MarkDirty();
}

void TDataFile::OpenFile() {
  TBufferedFile::OpenFile();
  try {
    FHeader = TDataHeader{};
    // Must come before ReadHeader, which would otherwise compare the new header with a layout
    // still in memory.
    ClearDefinitions();
    ReadHeader();
    CheckOpenedHeader();
    // The digest is verified before the definitions are read, since those are decrypted on the way
    // in.
    if (FHeader.Encrypted) Owner()->VerifyDigest(FHeader.Digest);
    FFieldDefinitions.resize(FHeader.FieldCount);
    // ReadFieldDefinitions decodes into existing objects, so each slot needs one first.
    for (auto& definition : FFieldDefinitions) definition = std::make_unique<TFieldDefinition>();
    ReadFieldDefinitions();
    CheckLayout();
    // Set last, so ReadHeader never holds a header against definitions that failed the check.
    FLayoutKnown = true;
  } catch (...) {
    // A failure at any step above closes the file and drops the half-read definitions before the
    // error goes on to the caller.
    CloseFile();
    throw;
  }
  InitializeBuffers();
}

void TDataFile::CheckOpenedHeader() const {
  if (FHeader.VersionNum != CURRENT_TABLE_VERSION) {
    // A version that is valid but not current is reported as old; any other number means the file
    // is not recognised as a table.
    RaiseDataFileError(ValidVersion(FHeader.VersionNum) ? ZELTIM_OLDVERSION : ZELTIM_BADSIGNATURE);
  }
  // Files stamped with the built-in signature stay readable under a configured one.
  if (!GetDataEngine()->KnowsFileSignature(FHeader.FileSignature)) {
    RaiseDataFileError(ZELTIM_BADSIGNATURE);
  }
  // OpenFile allocates as many definitions as the header claims, so the limits are checked before
  // that happens.
  if (!HeaderLimitsAreSound(FHeader)) RaiseDataFileError(ZELTIM_HEADERCORRUPT);
}

bool TDataFile::LayoutIsSound() const {
  std::vector<const TFieldDefinition*> definitions;
  definitions.reserve(FFieldDefinitions.size());
  // The pointers are borrowed for this one check; FFieldDefinitions keeps ownership.
  for (const auto& definition : FFieldDefinitions) definitions.push_back(definition.get());
  // The order matters: the layout check runs when the limits hold and there is one definition for
  // each field the header counts.
  return HeaderLimitsAreSound(FHeader) && definitions.size() == FHeader.FieldCount &&
         FieldLayoutIsSound(FHeader, definitions);
}

void TDataFile::CheckLayout() const {
  if (!LayoutIsSound()) RaiseDataFileError(ZELTIM_HEADERCORRUPT);
}

void TDataFile::CloseFile() {
  ClearDefinitions();
  TBufferedFile::CloseFile();
}

// ---- The header ----

void TDataFile::ReadHeaderImage(TDataHeader& Header) {
  std::array<uint8_t, DATA_HEADER_SIZE> image;
  {
    // The section spans both the seek and the read, so the position cannot be moved in between;
    // decoding needs no lock and follows its release.
    TFileSectionGuard section(*this);
    Seek(0, 0);
    Read(image.data(), DATA_HEADER_SIZE, false);
  }
  DecodeDataHeader(image, Header);
  Header.IsDirty = false;
}

void TDataFile::ReadHeader() {
  TDataHeader header;
  ReadHeaderImage(header);
  // Once the definitions are in memory, the header read must still describe them; sizes
  // that changed under an open table are damage, and the header in memory stays as it was.
  if (FLayoutKnown) {
    if (!HeaderLimitsAreSound(header) || header.FieldCount != FHeader.FieldCount ||
        header.RecordLength != FHeader.RecordLength) {
      RaiseDataFileError(ZELTIM_HEADERCORRUPT);
    }
  }
  // The whole header is replaced and its dirty flag cleared, so changes not yet written are lost.
  // Write a dirty header before calling this.
  FHeader = header;
}

bool TDataFile::WriteHeader(bool ForceHeader) {
  if (!ForceHeader && !FHeader.IsDirty) return false;
  // Each write steps the stamp, which is how another opening of the file sees a change in
  // CheckForChanges.
  FHeader.UpdateStamp = WrappingAdd(FHeader.UpdateStamp, 1);
  FHeader.LastUpdated = DateTimeToLastUpdated(zplat::Now());
  std::array<uint8_t, DATA_HEADER_SIZE> image;
  EncodeDataHeader(FHeader, image);
  {
    TFileSectionGuard section(*this);
    Seek(0, 0);
    Write(image.data(), DATA_HEADER_SIZE);
  }
  DataTable()->SetWrittenTo(true);
  // Cleared after the write, so a write that throws leaves the header dirty for another try.
  FHeader.IsDirty = false;
  return true;
}

void TDataFile::UpdateHeaderStamp() {
  // WriteHeader steps the stamp again: from 7 this makes 8 in memory, and the next header write
  // stores 9.
  FHeader.UpdateStamp = WrappingAdd(FHeader.UpdateStamp, 1);
  MarkDirty();
  DataTable()->SetWrittenTo(true);
}

void TDataFile::WriteStampMark() {
  std::array<uint8_t, 4> stamp;
  // FHeader keeps its old stamp. With 7 in memory the mark on disk is 8, and the next WriteHeader
  // steps to that same 8.
  PutNativeValue<int32_t>(stamp.data(), WrappingAdd(FHeader.UpdateStamp, 1));
  TFileSectionGuard section(*this);
  // The whole header is kept now: the one image takes back both the mark and the header the
  // flush writes at its end.
  KeepForFlushUndo(0, DATA_HEADER_SIZE);
  // The stamp is the header's first value.
  Seek(0, 0);
  Write(stamp.data(), static_cast<int32_t>(stamp.size()));
}

void TDataFile::KeepStampPast(int32_t Stamp) {
  // Compares by wrapped distance, so the order survives the wrap: from 2147483647 to -2147483648
  // is a distance of 1 and is taken, while 8 against a held 10 gives -2 and is ignored. The header
  // is not marked dirty here.
  if (static_cast<int32_t>(static_cast<uint32_t>(Stamp) -
                           static_cast<uint32_t>(FHeader.UpdateStamp)) > 0) {
    FHeader.UpdateStamp = Stamp;
  }
}

void TDataFile::ClearHeader() {
  // The field count, record length and last BLOB signature are not reset below, so the emptied
  // table keeps its layout and continues its BLOB signatures.
  TBufferedFile::ClearHeader();
  FHeader.UpdateStamp = 0;
  FHeader.NextFreeRecord = 0;
  FHeader.LastRecordID = 0;
  FHeader.LastAutoIncID = 0;
  FHeader.RecordCount = 0;
  FHeader.NextEndingRecord = 1;
  MarkDirty();
}

bool TDataFile::CheckForChanges() {
  const int32_t stamp = FHeader.UpdateStamp;
  // This does more than look: the header in memory becomes the one on disk, and a changed layout
  // throws. Stamps are compared for equality, since they can wrap.
  ReadHeader();
  return FHeader.UpdateStamp != stamp;
}

void TDataFile::UpdateHeader(int32_t NewLocaleID, uint16_t NewUserMajorVersion,
                             uint16_t NewUserMinorVersion, bool NewEncrypted,
                             const TMD5Digest& NewDigest, const std::string& NewDescription,
                             int32_t NewIndexPageSize, int32_t NewBlobBlockSize,
                             int32_t NewLastAutoIncID) {
  // Every open refuses a header with another block size, so no table may be made with one,
  // whether or not it has BLOB fields yet.
  if (!ValidBlobBlockSize(NewBlobBlockSize)) RaiseDataFileError(ZELTIM_BLOBLIMIT);
  // Nothing has been assigned before this point, so a refused block size leaves the header as it
  // was.
  FHeader.LocaleID = NewLocaleID;
  FHeader.UserMajorVersion = NewUserMajorVersion;
  FHeader.UserMinorVersion = NewUserMinorVersion;
  // This flag decides whether WriteFieldDefinitions encrypts, so it has to be set before the
  // definitions are written.
  FHeader.Encrypted = NewEncrypted;
  FHeader.Digest = NewDigest;
  FHeader.Description = NewDescription.substr(0, TABLE_DESCRIPTION_CAPACITY);
  FHeader.IndexPageSize = NewIndexPageSize;
  FHeader.BlobBlockSize = NewBlobBlockSize;
  FHeader.LastAutoIncID = NewLastAutoIncID;
  MarkDirty();
}

// ---- The definitions ----

void TDataFile::SetFieldDefinitions(std::span<const TFieldDefinition> Definitions) {
  // Checked before the old definitions are dropped, and before the count is narrowed to 16 bits.
  if (Definitions.size() > MAX_FIELD_COUNT) RaiseDataFileError(ZELTIM_FLDLIMIT);
  ClearDefinitions();
  FHeader.FieldCount = static_cast<uint16_t>(Definitions.size());
  FHeader.BlobFieldCount = 0;
  MarkDirty();
  uint32_t running = RECORD_HEADER_SIZE;
  for (const TFieldDefinition& definition : Definitions) {
    FFieldDefinitions.push_back(std::make_unique<TFieldDefinition>(definition));
    if (definition.DataType == dtBlob) {
      // Testing before the increment keeps the count from passing the maximum.
      if (FHeader.BlobFieldCount == MAX_BLOB_FIELD_COUNT) RaiseDataFileError(ZELTIM_BLOBLIMIT);
      ++FHeader.BlobFieldCount;
    }
    // A stored field takes its data size plus one byte, so sizes 4 and 20 add 5 and 21, 26 in all,
    // to the record header. An expression field takes no room in the record.
    if (!definition.ExpressionField) running += uint32_t{definition.DataSize} + 1;
  }
  // Kept in 32 bits until the limit is checked, because the header field holds 16.
  const uint32_t recordLength = RecordLengthFor(running);
  if (recordLength > MAX_RECORD_LENGTH) RaiseDataFileError(ZELTIM_RECTOOBIG);
  FHeader.RecordLength = static_cast<uint16_t>(recordLength);
  FFieldsAreDirty = true;
  // From here on ReadHeader requires the file to show this same layout, so the header has to be
  // written before it is read again.
  FLayoutKnown = true;
}

void TDataFile::ReadFieldDefinitions() {
  const size_t count = std::min<size_t>(FFieldDefinitions.size(), FHeader.FieldCount);
  const int32_t bytes = static_cast<int32_t>(count * FIELD_DEFINITION_SIZE);
  struct TReleaseStaging {
    TDataFile* File;
    // Releases the staging buffer on every way out, including an exception from the read or the
    // decryption.
    ~TReleaseStaging() { File->SetReadBufferSize(0); }
  } release{this};
  if (bytes > 0) {
    SetReadBufferSize(bytes);
    {
      TFileSectionGuard section(*this);
      Seek(DATA_HEADER_SIZE, 0);
      Read(ReadBuffer(), bytes, false);
    }
    // The definitions are decrypted as one block, matching the single Encrypt call in
    // WriteFieldDefinitions; they cannot be decrypted one at a time by this path.
    if (FHeader.Encrypted) DataTable()->Decrypt(ReadBuffer(), bytes);
    for (size_t i = 0; i < count; ++i) {
      DecodeFieldDefinition(std::span<const uint8_t, FIELD_DEFINITION_SIZE>(
                                ReadBuffer() + i * FIELD_DEFINITION_SIZE, FIELD_DEFINITION_SIZE),
                            *FFieldDefinitions[i]);
    }
  }
  FFieldsAreDirty = false;
}

bool TDataFile::WriteFieldDefinitions() {
  if (!FFieldsAreDirty) return false;
  const size_t count = FFieldDefinitions.size();
  const int32_t bytes = static_cast<int32_t>(count * FIELD_DEFINITION_SIZE);
  struct TReleaseStaging {
    TDataFile* File;
    ~TReleaseStaging() { File->SetWriteBufferSize(0); }
  } release{this};
  // Writing no bytes would cut the file there, so a table without fields writes nothing.
  if (bytes > 0) {
    SetWriteBufferSize(bytes);
    for (size_t i = 0; i < count; ++i) {
      EncodeFieldDefinition(*FFieldDefinitions[i],
                            std::span<uint8_t, FIELD_DEFINITION_SIZE>(
                                WriteBuffer() + i * FIELD_DEFINITION_SIZE, FIELD_DEFINITION_SIZE));
    }
    // Encryption works on the staging copy, so the definitions in memory stay readable.
    if (FHeader.Encrypted) DataTable()->Encrypt(WriteBuffer(), bytes);
    TFileSectionGuard section(*this);
    Seek(DATA_HEADER_SIZE, 0);
    Write(WriteBuffer(), bytes);
    if (DataTable()->ForceBufferFlush()) Flush();
  }
  // Reached when nothing above threw; after a failed write the definitions stay dirty.
  FFieldsAreDirty = false;
  return true;
}

TFieldDefinition* TDataFile::GetFieldDefinitionByPos(uint16_t FieldIndex) {
  if (FieldIndex == RECORD_ID_FIELD_NUM) return &FRecordIDField;
  if (FieldIndex == RECORD_HASH_FIELD_NUM) return &FRecordHashField;
  // Positions count from 1: position 1 is element 0, and 0 or a position past the last field gives
  // nullptr.
  if (FieldIndex == 0 || FieldIndex > FFieldDefinitions.size()) return nullptr;
  return FFieldDefinitions[FieldIndex - 1].get();
}

TFieldDefinition* TDataFile::GetFieldDefinitionByNumber(uint16_t FieldNum) {
  if (FieldNum == RECORD_ID_FIELD_NUM) return &FRecordIDField;
  if (FieldNum == RECORD_HASH_FIELD_NUM) return &FRecordHashField;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    if (FFieldDefinitions[i]->FieldNum == FieldNum) {
      // Refreshes the position from the place in the list, so the caller gets one that suits
      // GetFieldDefinitionByPos.
      FFieldDefinitions[i]->FieldPos = static_cast<uint16_t>(i + 1);
      return FFieldDefinitions[i].get();
    }
  }
  return nullptr;
}

TFieldDefinition* TDataFile::GetFieldDefinitionByName(const std::string& NameOfField) {
  // The two built-in names are tried first, so they win over a table field of the same name. Case
  // is ignored.
  if (SameName(NameOfField, RECORD_ID_FIELD_NAME)) return &FRecordIDField;
  if (SameName(NameOfField, RECORD_HASH_FIELD_NAME)) return &FRecordHashField;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    if (SameName(FFieldDefinitions[i]->FieldName, NameOfField)) {
      FFieldDefinitions[i]->FieldPos = static_cast<uint16_t>(i + 1);
      return FFieldDefinitions[i].get();
    }
  }
  return nullptr;
}

uint16_t TDataFile::GetFieldNumber(const std::string& NameOfField) {
  if (SameName(NameOfField, RECORD_ID_FIELD_NAME)) return RECORD_ID_FIELD_NUM;
  if (SameName(NameOfField, RECORD_HASH_FIELD_NAME)) return RECORD_HASH_FIELD_NUM;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    if (SameName(FFieldDefinitions[i]->FieldName, NameOfField)) {
      // This is the position, not the definition's FieldNum: the third field gives 3 even if its
      // FieldNum is 7. A result of 0 means no such field.
      return static_cast<uint16_t>(i + 1);
    }
  }
  return 0;
}

void TDataFile::UpdateFieldDefinitionByPos(uint16_t FieldIndex, const TFieldDefinition& Buffer) {
  if (FieldIndex == 0 || FieldIndex > FFieldDefinitions.size()) {
    RaiseEngineError(ZELTIM_OUTOFRANGE, {.DatabaseName = ProperDataDirectoryName(),
                                         .TableName = TableName(),
                                         .FieldName = std::to_string(FieldIndex)});
  }
  TFieldDefinition& target = *FFieldDefinitions[FieldIndex - 1];
  // The data type, data size and expression flag are not copied, because RecordLength was worked
  // out from them.
  target.FieldNum = Buffer.FieldNum;
  target.FieldName = Buffer.FieldName;
  target.SubType = Buffer.SubType;
  target.Description = Buffer.Description;
  target.Required = Buffer.Required;
  target.Minimum = Buffer.Minimum;
  target.Maximum = Buffer.Maximum;
  target.Default = Buffer.Default;
  FFieldsAreDirty = true;
}

// ---- Counters ----

void TDataFile::IncRecordCount() {
  FHeader.RecordCount = WrappingAdd(FHeader.RecordCount, 1);
  MarkDirty();
}

void TDataFile::DecRecordCount() {
  FHeader.RecordCount = WrappingAdd(FHeader.RecordCount, -1);
  MarkDirty();
}

void TDataFile::SetRecordCount(int32_t Value) {
  // An unchanged value leaves the header clean and so causes no header write; the other setters
  // here do the same.
  if (FHeader.RecordCount == Value) return;
  FHeader.RecordCount = Value;
  MarkDirty();
}

void TDataFile::SetLastRecordID(int32_t Value) {
  if (FHeader.LastRecordID == Value) return;
  FHeader.LastRecordID = Value;
  MarkDirty();
}

int32_t TDataFile::GetNextRecordID() {
  // The new ID is stored before it is returned, so two calls in a row step the sequence twice.
  FHeader.LastRecordID = NextSequenceValue(FHeader.LastRecordID);
  MarkDirty();
  return FHeader.LastRecordID;
}

void TDataFile::SetLastAutoIncID(int32_t Value) {
  if (FHeader.LastAutoIncID == Value) return;
  FHeader.LastAutoIncID = Value;
  MarkDirty();
}

void TDataFile::SetLastBlobSignature(int32_t Value) {
  if (FHeader.LastBlobSignature == Value) return;
  FHeader.LastBlobSignature = Value;
  MarkDirty();
}

int32_t TDataFile::GetNextBlobSignature() {
  FHeader.LastBlobSignature = NextSequenceValue(FHeader.LastBlobSignature);
  MarkDirty();
  return FHeader.LastBlobSignature;
}

int32_t TDataFile::GetNextFreeRecordNumber() const {
  // A freed record is reused before the file grows. Nothing is claimed here: the caller has to
  // move NextFreeRecord on or call IncNextEndingNumber.
  return FHeader.NextFreeRecord != 0 ? FHeader.NextFreeRecord : FHeader.NextEndingRecord;
}

void TDataFile::SetNextFreeRecordNumber(int32_t Value) {
  if (FHeader.NextFreeRecord == Value) return;
  FHeader.NextFreeRecord = Value;
  MarkDirty();
}

// ---- Locks ----

bool TDataFile::LockBytes(const TLockBytes& Bytes, bool LockIt) {
  return LockRegion(Bytes.Offset, Bytes.Length, LockIt);
}

bool TDataFile::LockRecord(int32_t RecordNumber) {
  // UnlockRecord derives its bytes from the same function, so lock and unlock name exactly the
  // same range.
  return LockBytes(RecordLockBytes(*GetDataEngine(), RecordNumber), true);
}

bool TDataFile::UnlockRecord(int32_t RecordNumber) {
  return LockBytes(RecordLockBytes(*GetDataEngine(), RecordNumber), false);
}

bool TDataFile::UnlockRecords(int32_t First, int32_t Last) {
  // Record bytes lie below RecordLockByte at falling offsets: Last's byte comes first.
  const TLockBytes last = RecordLockBytes(*GetDataEngine(), Last);
  // Records 3 to 7 make a run of 5 bytes starting at the byte of record 7. The 64-bit sum keeps a
  // run up to 2147483647 from overflowing, and a reversed range returns false without unlocking.
  return First <= Last && UnlockRun(last.Offset, int64_t{Last} - First + 1);
}

bool TDataFile::LockRecords(int32_t First, int32_t Last) {
  // Starts at Last for the same reason as in UnlockRecords, so both calls cover the same run.
  const TLockBytes last = RecordLockBytes(*GetDataEngine(), Last);
  return First <= Last && LockRun(last.Offset, int64_t{Last} - First + 1);
}

bool TDataFile::LockTable() { return LockBytes(TableLockBytes(*GetDataEngine()), true); }

bool TDataFile::UnlockTable() { return LockBytes(TableLockBytes(*GetDataEngine()), false); }

bool TDataFile::LockSemaphore(int32_t SemaphoreNumber) {
  return LockBytes(SemaphoreLockBytes(*GetDataEngine(), SemaphoreNumber), true);
}

bool TDataFile::UnlockSemaphore(int32_t SemaphoreNumber) {
  return LockBytes(SemaphoreLockBytes(*GetDataEngine(), SemaphoreNumber), false);
}

}  // namespace zeltim
