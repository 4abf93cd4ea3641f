// The shared open table: its construction and destruction, counts and names, the session's
// settings, passwords and the cipher, and the blocks of its three files.
#include "engine/storage/tables/data_table.h"

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"

namespace zeltim {

// The three file objects receive this table as their owner, the index file through two of its base
// interfaces. Owner is dereferenced here for the session, so it must not be null. Nothing is
// opened yet.
TDataTable::TDataTable(TDataDirectory* Owner)
    : FDataDirectory(Owner),
      FDataFile(std::make_unique<TDataFile>(this)),
      FIndexFile(std::make_unique<TIndexFile>(this, this)),
      FBlobFile(std::make_unique<TBlobFile>(this, 0)),
      FDataPassword(std::make_unique<TDataPassword>(Owner->DataSession())) {
  FRecordLocks.SetBitCount(INITIAL_RECORD_LOCK_BITS);
  FTransactionRecordLocks.SetBitCount(INITIAL_RECORD_LOCK_BITS);
  FSemaphoreLocks.SetBitCount(SEMAPHORE_LOCK_COUNT);
}

TDataTable::~TDataTable() {
  // Any derived part of the object is already gone here, so virtual calls made during the close
  // reach this class's own versions.
  try {
    // SystemOpen false makes this drop one counted use: with two uses left, one remains and the
    // files stay open.
    CloseTable(true, false);
  } catch (...) {
    // A destructor raises nothing; what the close could not do is done quietly below.
  }
  // Reached with the table open when the close threw, when uses or a transaction remain, or when
  // the directory keeps its tables open.
  if (FIsOpen) ReleaseAndCloseQuietly();
}

// A null argument keeps the present file. A replaced file object is destroyed at once, so
// references taken earlier through DataFile, IndexFile or BlobFile dangle afterwards.
void TDataTable::ReplaceFiles(std::unique_ptr<TDataFile> NewDataFile,
                              std::unique_ptr<TIndexFile> NewIndexFile,
                              std::unique_ptr<TBlobFile> NewBlobFile) {
  if (NewDataFile) FDataFile = std::move(NewDataFile);
  if (NewIndexFile) FIndexFile = std::move(NewIndexFile);
  if (NewBlobFile) FBlobFile = std::move(NewBlobFile);
}

void TDataTable::RaiseTableError(uint16_t Code) const {
  RaiseEngineError(Code,
                   {.DatabaseName = ProperDataDirectoryName(), .TableName = ProperTableName()});
}

// ---- Counts, names and settings ----

TDataSession* TDataTable::DataSession() const { return FDataDirectory->DataSession(); }

void TDataTable::IncUseCount() {
  // Stops at 65535, since wrapping to 0 would make a table in use look unused.
  if (FUseCount < UINT16_MAX) ++FUseCount;
}

void TDataTable::DecUseCount() {
  // An extra call at 0 does nothing; wrapping to 65535 would make the table look used.
  if (FUseCount > 0) --FUseCount;
}

void TDataTable::IncClientUseCount() {
  if (FClientUseCount < UINT16_MAX) ++FClientUseCount;
}

void TDataTable::DecClientUseCount() {
  if (FClientUseCount > 0) --FClientUseCount;
}

std::string TDataTable::ProperTableName() const {
  // The error name, when set, replaces the real one in messages only; FTableName itself is
  // unchanged.
  return FErrorTableName.empty() ? FTableName : FErrorTableName;
}

std::string TDataTable::ProperDataDirectoryName() const {
  return FDataDirectory->ProperDataDirectoryName();
}

bool TDataTable::StrictChangeDetection() const { return DataSession()->StrictChangeDetection(); }

bool TDataTable::ForceBufferFlush() const { return DataSession()->ForceBufferFlush(); }

// ---- Passwords and the cipher ----

void TDataTable::VerifyDigest(const TMD5Digest& Value) {
  TDataPassword* found = DataSession()->FindPasswordForDigestOrAsk(Value);
  if (found == nullptr) RaiseTableError(ZELTIM_NOTSUFFTABLERIGHTS);
  // Runs only after a match, so a failed lookup leaves the table's earlier password in place.
  FDataPassword->Copy(*found);
}

TMD5Digest TDataTable::GetDigestForPassword(const std::string& Value) {
  TDataPassword* found = DataSession()->GetDataPasswordOrAsk(Value);
  if (found == nullptr) RaiseTableError(ZELTIM_NOTSUFFTABLERIGHTS);
  FDataPassword->Copy(*found);
  // The table stores the digest enciphered under the password itself, so that only that
  // password finds it again (TDataPassword::CompareDigest).
  TMD5Digest digest = found->Digest();
  // Enciphers the local copy in place, leaving the digest in the session's password as it was.
  GetDataEngine()->Encrypt(found->Data(), digest.Bytes.data(),
                           static_cast<int32_t>(digest.Bytes.size()));
  return digest;
}

TDataPassword* TDataTable::CheckForDigest(const TMD5Digest& Value) const {
  // Unlike VerifyDigest, this neither asks for a password nor changes the one the table uses.
  return DataSession()->FindPasswordForDigest(Value);
}

TDataPassword* TDataTable::GetDataPassword(const std::string& Value) const {
  return DataSession()->GetDataPassword(Value);
}

bool TDataTable::AskForPassword() { return DataSession()->AskForPassword(); }

bool TDataTable::Encrypted() const { return FDataFile->Encrypted(); }

void TDataTable::Encrypt(void* Buffer, int32_t BufferSize) {
  // Without a password's cipher an encrypted table can neither be read nor written.
  if (FDataPassword->Data() == nullptr) RaiseTableError(ZELTIM_NOTSUFFTABLERIGHTS);
  // Works in place under the password that VerifyDigest or GetDigestForPassword copied in.
  // Encrypted() isn't consulted, so the caller decides whether the bytes need the cipher.
  GetDataEngine()->Encrypt(FDataPassword->Data(), Buffer, BufferSize);
}

void TDataTable::Decrypt(void* Buffer, int32_t BufferSize) {
  if (FDataPassword->Data() == nullptr) RaiseTableError(ZELTIM_NOTSUFFTABLERIGHTS);
  GetDataEngine()->Decrypt(FDataPassword->Data(), Buffer, BufferSize);
}

// ---- Blocks ----

bool TDataTable::GetPage(TBufferCursor* DataCursor, uint8_t DefinitionPos, int32_t PageNum,
                         TPage*& PageToGet) {
  TBuffer* buffer = nullptr;
  const bool result =
      FIndexFile->GetBuffer(DataCursor, DefinitionPos, PageNum, false, READ_AHEAD_NONE, buffer);
  // The cast is unchecked and relies on the index file handing out only TPage buffers. PageToGet
  // is assigned even when the result is false, so test the result first.
  PageToGet = static_cast<TPage*>(buffer);
  return result;
}

bool TDataTable::GetRecord(TBufferCursor* DataCursor, int32_t RecordNum, bool ReadAhead,
                           uint8_t Direction, TRecord*& RecordToGet) {
  TBuffer* buffer = nullptr;
  // Records have no index position, so 0 is passed where GetPage passes its DefinitionPos.
  const bool result = FDataFile->GetBuffer(DataCursor, 0, RecordNum, ReadAhead, Direction, buffer);
  RecordToGet = static_cast<TRecord*>(buffer);
  return result;
}

bool TDataTable::GetBlock(TBufferCursor* DataCursor, int32_t BlockNum, bool ReadAhead,
                          uint8_t Direction, TBlock*& BlockToGet) {
  TBuffer* buffer = nullptr;
  const bool result = FBlobFile->GetBuffer(DataCursor, 0, BlockNum, ReadAhead, Direction, buffer);
  BlockToGet = static_cast<TBlock*>(buffer);
  return result;
}

void TDataTable::PutPage(TPage* Page) { FIndexFile->PutBuffer(Page); }

void TDataTable::PutRecord(TRecord* Record) { FDataFile->PutBuffer(Record); }

void TDataTable::PutBlock(TBlock* Block) { FBlobFile->PutBuffer(Block); }

std::unique_ptr<TPage> TDataTable::CreatePage(uint8_t IndexPos) {
  auto page = std::make_unique<TPage>(FIndexFile.get());
  page->Initialize(IndexPos);
  return page;
}

std::unique_ptr<TRecord> TDataTable::CreateRecord() {
  // The buffer is sized from the data file at this moment, so the file's record layout must
  // already be settled.
  auto record = MakeBufferWithBytes<TRecord>(FDataFile.get(), FDataFile->BufferSize());
  record->Initialize(0);
  return record;
}

// ---- Header values ----

const TFieldDefinition* TDataTable::GetFieldDefinitionByPos(uint16_t FieldIndex) const {
  // Positions start at 1: with three fields, 0 and 4 give nullptr. A non-const table picks the
  // inline overload instead, which passes the position on without this test.
  if (FieldIndex < 1 || FieldIndex > FieldCount()) return nullptr;
  return FDataFile->GetFieldDefinitionByPos(FieldIndex);
}

int32_t TDataTable::LastBlobUpdateStamp() const {
  // Without BLOB fields the BLOB file isn't consulted and the stamp counts as 0.
  return HasBlobFields() ? FBlobFile->LastUpdateStamp() : 0;
}

int64_t TDataTable::BlobFileSize() const { return HasBlobFields() ? FBlobFile->FileSize() : 0; }

}  // namespace zeltim
