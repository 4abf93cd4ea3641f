// What a cursor tells about its table: the header's settings (from the open table, or read
// from disk for a closed cursor), and the counters, sizes and indexes of the open table.
#include <algorithm>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_header.h"
#include "engine/storage/index/index_header.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/text/version_text.h"

namespace zeltim {

namespace {

// Payload of an index page and of a BLOB block: the size less its header.
constexpr int32_t PAGE_HEADER_BYTES = 13;
// Both header sizes are subtracted from the full page or block size, so they must match the
// layouts the storage code writes.
constexpr int32_t BLOCK_HEADER_BYTES = 18;

// The header of a closed cursor's table, read anew.
TDataHeader HeaderOnDisk(TDataCursor& Cursor) {
  TDataHeader header;
  // GetDataHeader hands out the password along with the header. It is dropped here; Password()
  // makes the same call itself to keep it.
  std::string password;
  Cursor.GetDataHeader(header, password);
  return header;
}

}  // namespace

// ---- The header's settings ----

int32_t TDataCursor::LastAutoIncID() {
  // FDataTable is used only after FIsOpen has been tested. DataSourceLastAutoIncID also comes
  // through here, so on a closed cursor each such request reads the header again.
  if (FIsOpen) return FDataTable->GetLastAutoIncID();
  return HeaderOnDisk(*this).LastAutoIncID;
}

// On a closed cursor the value is dropped without an error: the getter can read the header from
// disk, but this setter does not write to it.
void TDataCursor::SetLastAutoIncID(int32_t Value) {
  if (FIsOpen) FDataTable->SetLastAutoIncID(Value);
}

int32_t TDataCursor::BlobBlockSize() {
  if (FIsOpen) return FDataTable->BlobBlockSize();
  return HeaderOnDisk(*this).BlobBlockSize;
}

// Works on a closed cursor too, since BlobBlockSize() picks the source. A block size of 512 leaves
// 512 - 18 = 494 bytes for data.
int32_t TDataCursor::BlobBlockBufferSize() { return BlobBlockSize() - BLOCK_HEADER_BYTES; }

int32_t TDataCursor::IndexPageSize() {
  if (FIsOpen) return FDataTable->IndexPageSize();
  return HeaderOnDisk(*this).IndexPageSize;
}

// A page size of 4096 leaves 4096 - 13 = 4083 bytes for keys.
int32_t TDataCursor::IndexPageBufferSize() { return IndexPageSize() - PAGE_HEADER_BYTES; }

int32_t TDataCursor::LocaleID() {
  // The open cursor answers from its own locale field, not from the table as the neighbouring
  // getters do.
  if (FIsOpen) return FLocaleID;
  return HeaderOnDisk(*this).LocaleID;
}

uint16_t TDataCursor::UserMajorVersion() {
  if (FIsOpen) return FDataTable->UserMajorVersion();
  return HeaderOnDisk(*this).UserMajorVersion;
}

uint16_t TDataCursor::UserMinorVersion() {
  if (FIsOpen) return FDataTable->UserMinorVersion();
  return HeaderOnDisk(*this).UserMinorVersion;
}

std::string TDataCursor::Description() {
  if (FIsOpen) return FDataTable->Description();
  return HeaderOnDisk(*this).Description;
}

bool TDataCursor::Encrypted() {
  if (FIsOpen) return FDataTable->Encrypted();
  return HeaderOnDisk(*this).Encrypted;
}

zplat::TDateTime TDataCursor::LastUpdated() {
  if (FIsOpen) return FDataTable->LastUpdated();
  // The header holds the time in its stored form, so it is converted here; the open table's value
  // is returned as it is.
  return LastUpdatedToDateTime(HeaderOnDisk(*this).LastUpdated);
}

std::string TDataCursor::Password() {
  if (FIsOpen) return FDataTable->Password();
  TDataHeader header;
  std::string password;
  GetDataHeader(header, password);
  return password;
}

std::string TDataCursor::VersionNum() {
  if (FIsOpen) return VersionToStr(FDataTable->VersionNum());
  return VersionToStr(HeaderOnDisk(*this).VersionNum);
}

// On a closed cursor Header is left untouched, so the caller must initialise it or check that the
// cursor is open before reading it.
void TDataCursor::GetIndexHeader(TIndexHeader& Header) {
  if (FIsOpen) FDataTable->GetIndexHeader(Header);
}

void TDataCursor::GetBlobHeader(TBlobHeader& Header) {
  if (FIsOpen) FDataTable->GetBlobHeader(Header);
}

// ---- The open table's counters and sizes ----

int32_t TDataCursor::TotalRecordCount() { return FIsOpen ? FDataTable->RecordCount() : 0; }

void TDataCursor::SetTotalRecordCount(int32_t Value) {
  if (FIsOpen) FDataTable->SetRecordCount(Value);
}

// Zero can mean a closed cursor as well as a count of none; callers that must tell them apart have
// to check the open state.
int32_t TDataCursor::PhysicalRecordsUsed() {
  return FIsOpen ? FDataTable->PhysicalRecordsUsed() : 0;
}

int32_t TDataCursor::PhysicalPagesUsed() { return FIsOpen ? FDataTable->PhysicalPagesUsed() : 0; }

// The && binds tighter than the ?:, so the block count is asked for only when the table is open
// and has BLOB fields.
int32_t TDataCursor::PhysicalBlocksUsed() {
  return FIsOpen && FDataTable->HasBlobFields() ? FDataTable->PhysicalBlocksUsed() : 0;
}

// ReadMemoValue copies this many bytes of a record, so it relies on the cursor being open; with 0
// its copy would be empty.
uint16_t TDataCursor::PhysicalRecordSize() { return FIsOpen ? FDataTable->RecordSize() : 0; }

uint16_t TDataCursor::PhysicalFieldCount() { return FIsOpen ? FDataTable->FieldCount() : 0; }

uint16_t TDataCursor::BlobFieldCount() { return FIsOpen ? FDataTable->BlobFieldCount() : 0; }

int32_t TDataCursor::LastRecordID() { return FIsOpen ? FDataTable->GetLastRecordID() : 0; }

void TDataCursor::SetLastRecordID(int32_t Value) {
  if (FIsOpen) FDataTable->SetLastRecordID(Value);
}

int32_t TDataCursor::NextRecordID() { return FIsOpen ? FDataTable->GetNextRecordID() : 0; }

int32_t TDataCursor::LastBlobSignature() {
  return FIsOpen ? FDataTable->GetLastBlobSignature() : 0;
}

void TDataCursor::SetLastBlobSignature(int32_t Value) {
  if (FIsOpen) FDataTable->SetLastBlobSignature(Value);
}

int32_t TDataCursor::NextBlobSignature() {
  return FIsOpen ? FDataTable->GetNextBlobSignature() : 0;
}

// No open check here: a reference has no empty value to return, so the cursor must be open before
// the call.
TBlobFile& TDataCursor::BlobFile() { return FDataTable->BlobFile(); }

int32_t TDataCursor::NextFreeRecordNumber() {
  return FIsOpen ? FDataTable->GetNextFreeRecordNumber() : 0;
}

void TDataCursor::SetNextFreeRecordNumber(int32_t Value) {
  if (FIsOpen) FDataTable->SetNextFreeRecordNumber(Value);
}

int64_t TDataCursor::DataFileSize() { return FIsOpen ? FDataTable->DataFileSize() : 0; }

int64_t TDataCursor::IndexFileSize() { return FIsOpen ? FDataTable->IndexFileSize() : 0; }

int64_t TDataCursor::BlobFileSize() { return FIsOpen ? FDataTable->BlobFileSize() : 0; }

// Each part tests the open state itself, so a closed cursor gives 0 + 0 + 0. The sum is 64-bit,
// like its parts.
int64_t TDataCursor::TableSize() { return DataFileSize() + IndexFileSize() + BlobFileSize(); }

bool TDataCursor::InTransaction() { return FIsOpen && FDataTable->InTransaction(); }

// False on a closed cursor says nothing about whether the table has the index.
bool TDataCursor::IndexExists(const std::string& NewName) {
  return FIsOpen && FDataTable->IndexExists(NewName);
}

uint8_t TDataCursor::IndexCount() { return FIsOpen ? FDataTable->IndexCount() : 0; }

// A Value above the limit is lowered to it without an error, so IndexCount() may afterwards differ
// from what was passed.
void TDataCursor::SetIndexCount(uint8_t Value) {
  // Slots past 30 are no secondary slots: a larger count would reach the full-text slot.
  if (FIsOpen) FDataTable->SetIndexCount(std::min(Value, MAX_SECONDARY_INDEXES));
}

bool TDataCursor::AutoPrimaryIndex() { return FIsOpen && FDataTable->AutoPrimaryIndex(); }

// Asked of the session, not the table, so the open state plays no part.
uint16_t TDataCursor::ProgressPercent() const { return DataSession()->ProgressPercent(); }

}  // namespace zeltim
