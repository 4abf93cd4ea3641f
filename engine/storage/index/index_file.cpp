// The index file: opening, creating, reading and writing the header and the definition area,
// the slot accessors and the adding and removing of indexes.
#include "engine/storage/index/index_file.h"

#include <algorithm>
#include <vector>

#include "engine/storage/cache/buffered_file_owner.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/file_section_guard.h"
#include "engine/storage/index/index_key_fields.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/index/index_table_layout.h"
#include "engine/storage/records/data_header.h"
#include "engine/storage/text/char_classes.h"
#include "engine/storage/text/version_text.h"
#include "engine/storage/values/date_part_text.h"
#include "engine/storage/values/field_types.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// The definitions follow the header directly, so slot 2 starts 1,536 bytes after it.
constexpr int32_t INDEX_DEFINITIONS_AT = INDEX_HEADER_SIZE;

// Slot 0 is the primary index, the secondary indexes fill the slots from 1 without gaps, and the
// text slot counts as used whatever it holds. With an IndexCount of 2 the used slots are 0, 1, 2
// and 31.
bool IsUsedSlot(size_t Slot, uint8_t IndexCount) {
  return Slot <= IndexCount || Slot == TEXT_INDEX_POS;
}

// Cuts the name to what the image can store, so the name in memory is the one read back later.
std::string CutIndexName(const std::string& Name) { return Name.substr(0, INDEX_NAME_CAPACITY); }

// Copies what the add and set operations take over from a caller's definition.
void TakeOverDefinition(TIndexDefinition& Slot, const TIndexDefinition& Source) {
  // The foreign-key fields and RemoveIndex are not copied. A caller that must not keep the slot's
  // former values has to reset them itself.
  Slot.IndexName = CutIndexName(Source.IndexName);
  Slot.KeySize = Source.KeySize;
  Slot.KeyDescending = Source.KeyDescending;
  Slot.KeyCaseInsensitive = Source.KeyCaseInsensitive;
  Slot.KeyUnique = Source.KeyUnique;
  Slot.KeyCompressionType = Source.KeyCompressionType;
  Slot.NoKeyStatistics = Source.NoKeyStatistics;
  Slot.KeyFieldCount = Source.KeyFieldCount;
  Slot.KeyFields = Source.KeyFields;
  Slot.KeyDescendingFields = Source.KeyDescendingFields;
  Slot.IndexChanged = false;
}

}  // namespace

TIndexFile::TIndexFile(TBufferedFileOwner* Owner, const TIndexTableLayout* Layout)
    : TBufferedFile(Owner, TBufferedFileKind::Index), FLayout(Layout) {}

TIndexFile::~TIndexFile() = default;

void TIndexFile::RaiseIndexError(uint16_t Code, const std::string& IndexName) const {
  RaiseEngineError(Code, {.DatabaseName = ProperDataDirectoryName(),
                          .TableName = TableName(),
                          .IndexName = IndexName});
}

void TIndexFile::RaisePageError() const { RaiseIndexError(ZELTIM_INDEXCORRUPT); }

void TIndexFile::RaiseBufferError() { RaisePageError(); }

int32_t TIndexFile::IOBlockSize() { return FLayout->IndexPageSize(); }

// The room in a page after its header, from which CheckDefinitionLimits derives the largest key.
int32_t TIndexFile::BufferSize() { return FLayout->IndexPageSize() - PAGE_HEADER_SIZE; }

std::unique_ptr<TBuffer> TIndexFile::CreateBuffer() { return std::make_unique<TPage>(this); }

void TIndexFile::IncNextEndingNumber() {
  ++FHeader.NextEndingPage;
  SetDirty();
}

void TIndexFile::ClearDefinitions() {
  for (TIndexDefinition& definition : FIndexDefinitions) definition = TIndexDefinition{};
}

// ---- Opening, creating, closing ----

void TIndexFile::OpenFile() {
  TBufferedFile::OpenFile();
  try {
    FHeader = TIndexHeader{};
    ClearDefinitions();
    FDamagedIndexCount.reset();
    // Cleared before ReadHeader, which would otherwise put the count recovered in an earlier open
    // into this header.
    FRecoveredIndexCount.reset();
    ReadHeader();
    // A version that ValidVersion accepts but that is not the current one is reported as old, any
    // other as a bad signature. With FFormatChecked off, as for a repair, neither is raised.
    if (FFormatChecked && FHeader.VersionNum != CURRENT_TABLE_VERSION) {
      RaiseIndexError(ValidVersion(FHeader.VersionNum) ? ZELTIM_OLDVERSION : ZELTIM_BADSIGNATURE);
    }
    if (FFormatChecked && !GetDataEngine()->KnowsFileSignature(FHeader.FileSignature)) {
      RaiseIndexError(ZELTIM_BADSIGNATURE);
    }
    // The page size is checked even when the format is not, because the buffers depend on it. A
    // count that is too large passes here during a repair and is replaced in ReadIndexDefinitions.
    const int32_t pageSize = FLayout->IndexPageSize();
    if ((FFormatChecked && FHeader.IndexCount > MAX_SECONDARY_INDEXES) ||
        pageSize < MIN_INDEX_PAGE_SIZE || pageSize > MAX_INDEX_PAGE_SIZE) {
      RaiseIndexError(ZELTIM_HEADERCORRUPT);
    }
    // Needs the header first, since IndexCount decides which slots are decoded.
    ReadIndexDefinitions();
    InitializeBuffers();
  } catch (...) {
    // A file that failed its checks is not left open.
    TBufferedFile::CloseFile();
    throw;
  }
}

void TIndexFile::CloseFile() {
  ClearDefinitions();
  TBufferedFile::CloseFile();
}

void TIndexFile::CreateFile() {
  TBufferedFile::CreateFile();
  FHeader = TIndexHeader{};
  ClearDefinitions();
  FHeader.VersionNum = CURRENT_TABLE_VERSION;
  FHeader.FileSignature = GetDataEngine()->SignatureDigest();
  // Pages are numbered from 1 and 0 means no page, so 1 here says that the file has no pages yet.
  FHeader.NextEndingPage = 1;
  FHeader.IsDirty = true;
}

// Empties the trees but not the set of indexes: IndexCount, the signature and the definitions are
// not touched here, while the root pages and the free-page chain go back to 0.
void TIndexFile::ClearHeader() {
  TBufferedFile::ClearHeader();
  FHeader.VersionNum = CURRENT_TABLE_VERSION;
  FHeader.UpdateStamp = 0;
  FHeader.NextEndingPage = 1;
  FHeader.NextFreePage = 0;
  FHeader.RootPages.fill(0);
  FHeader.DataRootPages.fill(0);
  FHeader.IsDirty = true;
}

// ---- Header ----

void TIndexFile::ReadHeader() {
  std::array<uint8_t, INDEX_HEADER_SIZE> image{};
  {
    // The section covers the seek and the read only; decrypting and decoding work on a local image
    // and need no lock.
    TFileSectionGuard section(*this);
    Seek(0, 0);
    Read(image.data(), static_cast<int32_t>(image.size()), false);
  }
  if (DataTable()->Encrypted()) DataTable()->Decrypt(image.data(), INDEX_HEADER_SIZE);
  DecodeIndexHeader(image, FHeader);
  FHeader.IsDirty = false;
  // The header is read again at every change check; a count found damaged stays recovered.
  if (FHeader.IndexCount > MAX_SECONDARY_INDEXES && FRecoveredIndexCount) {
    FDamagedIndexCount = FHeader.IndexCount;
    FHeader.IndexCount = *FRecoveredIndexCount;
  }
}

bool TIndexFile::WriteHeader(bool ForceHeader) {
  if (!ForceHeader && !FHeader.IsDirty) return false;
  // Raised with each write, so that another user of the file sees the change through
  // CheckForChanges.
  ++FHeader.UpdateStamp;
  std::array<uint8_t, INDEX_HEADER_SIZE> image{};
  EncodeIndexHeader(FHeader, image);
  // Only the image is encrypted; FHeader stays readable for the code that goes on using it.
  if (DataTable()->Encrypted()) DataTable()->Encrypt(image.data(), INDEX_HEADER_SIZE);
  {
    TFileSectionGuard section(*this);
    Seek(0, 0);
    Write(image.data(), static_cast<int32_t>(image.size()));
  }
  DataTable()->SetWrittenTo(true);
  // Reached only when Write did not raise, so a header that failed to reach the file stays dirty
  // and is tried again.
  FHeader.IsDirty = false;
  return true;
}

// Marks a change without writing it. The next WriteHeader raises the stamp once more, so 7 becomes
// 8 here and 9 in the file, which does no harm because readers only test whether it differs.
void TIndexFile::UpdateHeaderStamp() {
  ++FHeader.UpdateStamp;
  FHeader.IsDirty = true;
  DataTable()->SetWrittenTo(true);
}

// ReadHeader replaces the header in memory, so changes to it must be written before this call or
// they are lost. The definitions are not read again here; that is left to the caller.
bool TIndexFile::CheckForChanges() {
  const int32_t stamp = FHeader.UpdateStamp;
  ReadHeader();
  return FHeader.UpdateStamp != stamp;
}

// ---- Definitions ----

void TIndexFile::ReadIndexDefinitions() {
  std::vector<uint8_t> area(INDEX_DEFINITIONS_SIZE);
  {
    TFileSectionGuard section(*this);
    Seek(INDEX_DEFINITIONS_AT, 0);
    Read(area.data(), static_cast<int32_t>(area.size()), false);
  }
  // Decrypted as one block, just as WriteIndexDefinitions encrypts it. The searches for nonzero
  // bytes below need the plain bytes.
  if (DataTable()->Encrypted()) DataTable()->Decrypt(area.data(), INDEX_DEFINITIONS_SIZE);
  // A header re-read after another process wrote may carry any count. Opened for repair, the
  // file takes the count of its secondary definitions instead (unused slots are written as
  // zeros, so the last slot holding any byte is the last index), and the repair reports it.
  if (FHeader.IndexCount > MAX_SECONDARY_INDEXES) {
    if (FFormatChecked) RaiseIndexError(ZELTIM_HEADERCORRUPT);
    FDamagedIndexCount = FHeader.IndexCount;
    FRecoveredIndexCount = 0;
    // Goes down from the highest secondary slot and stops at the first one with content. If slot 3
    // holds bytes and all above it are zero, the count is 3; if none holds any, it stays 0.
    for (uint8_t slot = MAX_SECONDARY_INDEXES; slot > PRIMARY_INDEX_POS; --slot) {
      const uint8_t* image = area.data() + size_t(slot) * INDEX_DEFINITION_SIZE;
      if (std::any_of(image, image + INDEX_DEFINITION_SIZE, [](uint8_t b) { return b != 0; })) {
        FRecoveredIndexCount = slot;
        break;
      }
    }
    FHeader.IndexCount = *FRecoveredIndexCount;
  }
  FLeftoverSlots = 0;
  for (size_t slot = 0; slot < INDEX_SLOT_COUNT; ++slot) {
    FIndexDefinitions[slot] = TIndexDefinition{};
    if (!IsUsedSlot(slot, FHeader.IndexCount)) {
      const uint8_t* image = area.data() + slot * INDEX_DEFINITION_SIZE;
      if (std::any_of(image, image + INDEX_DEFINITION_SIZE, [](uint8_t b) { return b != 0; })) {
        // One bit per slot that should be empty but is not: bytes left in slot 5 set the mask
        // 0x20. The slot itself stays an empty definition in memory.
        FLeftoverSlots |= uint32_t{1} << slot;
      }
      continue;
    }
    DecodeIndexDefinition(std::span<const uint8_t, INDEX_DEFINITION_SIZE>(
                              area.data() + slot * INDEX_DEFINITION_SIZE, INDEX_DEFINITION_SIZE),
                          FIndexDefinitions[slot]);
  }
  FIndexesAreDirty = false;
  CheckDefinitionLimits();
}

// Checks the used slots for values that later code relies on, such as a field count within the 128
// entries of KeyFields. With FFormatChecked off nothing is raised, so code working on such a file
// cannot count on these limits.
void TIndexFile::CheckDefinitionLimits() {
  // A third of the page's room, so that three keys of the largest size fit before any record-ID
  // tail. With 3,000 bytes of room a key may take at most 1,000, or MAX_KEY_SIZE if that is
  // smaller.
  const int32_t pageRoom = std::min<int32_t>(MAX_KEY_SIZE, BufferSize() / 3);
  for (size_t slot = 0; slot < INDEX_SLOT_COUNT; ++slot) {
    if (!IsUsedSlot(slot, FHeader.IndexCount)) continue;
    const TIndexDefinition& definition = FIndexDefinitions[slot];
    bool sound = definition.KeyFieldCount <= MAX_KEY_FIELDS &&
                 definition.KeyCompressionType <= KEY_COMPRESSION_BOTH;
    if (slot == TEXT_INDEX_POS) {
      // Full-text keys are compared over their fixed layout whatever the definition says.
      sound = sound && definition.KeySize == TEXT_INDEX_KEY_SIZE;
    } else {
      // A non-unique index ends its keys with the record ID, which KeySize includes, so the limit
      // grows by that much.
      const int32_t tail = definition.KeyUnique ? 0 : KEY_RECORD_ID_SIZE;
      sound = sound && definition.KeySize <= pageRoom + tail;
    }
    if (!sound && FFormatChecked) RaiseIndexError(ZELTIM_HEADERCORRUPT);
  }
}

bool TIndexFile::WriteIndexDefinitions(bool Force) {
  if (!Force && !FIndexesAreDirty) return false;
  // Starts as zeros and only used slots are encoded, so a removed index leaves no bytes behind.
  // Recovering a damaged count in ReadIndexDefinitions depends on this.
  std::vector<uint8_t> area(INDEX_DEFINITIONS_SIZE, 0);
  for (size_t slot = 0; slot < INDEX_SLOT_COUNT; ++slot) {
    if (!IsUsedSlot(slot, FHeader.IndexCount)) continue;
    EncodeIndexDefinition(FIndexDefinitions[slot],
                          std::span<uint8_t, INDEX_DEFINITION_SIZE>(
                              area.data() + slot * INDEX_DEFINITION_SIZE, INDEX_DEFINITION_SIZE));
  }
  if (DataTable()->Encrypted()) DataTable()->Encrypt(area.data(), INDEX_DEFINITIONS_SIZE);
  {
    TFileSectionGuard section(*this);
    Seek(INDEX_DEFINITIONS_AT, 0);
    Write(area.data(), static_cast<int32_t>(area.size()));
    if (DataTable()->ForceBufferFlush()) Flush();
  }
  // Cleared after the write and any flush succeeded, so a failed attempt leaves the definitions to
  // be written again.
  FIndexesAreDirty = false;
  return true;
}

// ---- Slot accessors ----

int32_t TIndexFile::GetRootPageNumber(uint8_t IndexPos) const {
  // A position out of range answers 0, the same as an index without a root page.
  return IndexPos < INDEX_SLOT_COUNT ? FHeader.RootPages[IndexPos] : 0;
}

void TIndexFile::SetRootPageNumber(uint8_t IndexPos, int32_t Value) {
  // An unchanged value does not dirty the header, which spares a write and a raised stamp that
  // would look like a change to others.
  if (IndexPos >= INDEX_SLOT_COUNT || FHeader.RootPages[IndexPos] == Value) return;
  FHeader.RootPages[IndexPos] = Value;
  SetDirty();
}

int32_t TIndexFile::GetDataRootPageNumber(uint8_t IndexPos) const {
  return IndexPos < INDEX_SLOT_COUNT ? FHeader.DataRootPages[IndexPos] : 0;
}

void TIndexFile::SetDataRootPageNumber(uint8_t IndexPos, int32_t Value) {
  if (IndexPos >= INDEX_SLOT_COUNT || FHeader.DataRootPages[IndexPos] == Value) return;
  FHeader.DataRootPages[IndexPos] = Value;
  SetDirty();
}

// Tells which page comes next without taking it. With an empty free chain and a NextEndingPage of
// 12 the answer is 12, and again 12 until the caller calls IncNextEndingNumber.
int32_t TIndexFile::GetNextFreePageNumber() const {
  return FHeader.NextFreePage != 0 ? FHeader.NextFreePage : FHeader.NextEndingPage;
}

void TIndexFile::SetNextFreePageNumber(int32_t Value) {
  if (FHeader.NextFreePage == Value) return;
  FHeader.NextFreePage = Value;
  SetDirty();
}

void TIndexFile::SetIndexCount(uint8_t Value) {
  if (FHeader.IndexCount == Value) return;
  FHeader.IndexCount = Value;
  SetDirty();
}

bool TIndexFile::ValidPageNumber(int32_t PageNumber) {
  // In a file without pages only 0, meaning no page, is valid.
  if (FHeader.NextEndingPage == 1) return PageNumber == 0;
  return PageNumber >= 0 && PageNumber <= IOBlocksUsed();
}

// Points at the slot itself, not at a copy, so what it shows changes when DeleteIndex moves the
// definitions down or the file is closed.
TIndexDefinition* TIndexFile::GetIndexDefinition(uint8_t IndexPos) {
  return IndexPos < INDEX_SLOT_COUNT ? &FIndexDefinitions[IndexPos] : nullptr;
}

void TIndexFile::SetIndexDefinition(uint8_t IndexPos, const TIndexDefinition* Buffer) {
  if (IndexPos >= INDEX_SLOT_COUNT || Buffer == nullptr) return;
  TIndexDefinition& slot = FIndexDefinitions[IndexPos];
  TakeOverDefinition(slot, *Buffer);
  slot.RemoveIndex = false;
  // The old tree was built under the former definition, so the slot starts without a root page.
  FHeader.RootPages[IndexPos] = 0;
  SetDirty();
  FIndexesAreDirty = true;
}

// Changes the name, the field numbers and the directions but keeps the root page, key size and
// field count. The existing tree stays in use, so the new values must still fit the keys stored in
// it.
void TIndexFile::UpdateIndexDefinition(uint8_t IndexPos, const TIndexDefinition* Buffer) {
  if (IndexPos >= INDEX_SLOT_COUNT || Buffer == nullptr) return;
  TIndexDefinition& slot = FIndexDefinitions[IndexPos];
  slot.IndexName = CutIndexName(Buffer->IndexName);
  slot.KeyFields = Buffer->KeyFields;
  slot.KeyDescendingFields = Buffer->KeyDescendingFields;
  FIndexesAreDirty = true;
}

// ---- Adding and removing indexes ----

void TIndexFile::AddPrimaryIndex(const TIndexDefinition* NewIndexDefinition) {
  static const std::string primaryName = "Primary";
  const TIndexDefinition& source = *NewIndexDefinition;
  const TIndexDefinition& current = FIndexDefinitions[PRIMARY_INDEX_POS];
  // A key size of 0 means there is no primary index yet. The automatic one may be replaced, but
  // one defined on other fields may not.
  if (current.KeySize != 0 && !IsAutoPrimaryIndex(current)) {
    RaiseIndexError(ZELTIM_PRIMARYKEYREDEFINE, primaryName);
  }
  // Checked before the loop so that it stays within KeyFields. All checks come before the first
  // change, so an error leaves the slot and header as they were.
  if (source.KeyFieldCount > MAX_KEY_FIELDS) RaiseIndexError(ZELTIM_INDEXLIMIT, primaryName);
  for (int32_t i = 0; i < source.KeyFieldCount; ++i) {
    const TFieldDefinition* field = FindFieldByNumber(*FLayout, source.KeyFields[i]);
    // A blob field cannot be part of a key. A number for which no field is found is let through.
    if (field != nullptr && field->DataType == dtBlob) {
      RaiseEngineError(ZELTIM_SEARCHCOLREQD, {.DatabaseName = ProperDataDirectoryName(),
                                              .TableName = TableName(),
                                              .FieldName = field->FieldName,
                                              .IndexName = primaryName});
    }
  }
  TIndexDefinition& slot = FIndexDefinitions[PRIMARY_INDEX_POS];
  TakeOverDefinition(slot, source);
  // Must follow TakeOverDefinition, which copies the caller's name and unique flag; the primary
  // index has no name and is unique whatever the caller passed.
  slot.IndexName.clear();
  slot.KeyUnique = true;
  FHeader.RootPages[PRIMARY_INDEX_POS] = 0;
  FHeader.DataRootPages[PRIMARY_INDEX_POS] = 0;
  SetDirty();
  FIndexesAreDirty = true;
}

void TIndexFile::AddSecondaryIndex(const TIndexDefinition* NewIndexDefinition) {
  const TIndexDefinition& source = *NewIndexDefinition;
  const std::string& name = source.IndexName;
  if (FHeader.IndexCount >= MAX_SECONDARY_INDEXES || source.KeyFieldCount > MAX_KEY_FIELDS) {
    RaiseIndexError(ZELTIM_INDEXLIMIT, name);
  }
  // Comes before the test of the first character, which needs a name that has one.
  if (name.empty()) RaiseIndexError(ZELTIM_INDEXNAMEREQUIRED, name);
  if (!IsIdentStartChar(name[0])) RaiseIndexError(ZELTIM_INVALIDINDEXNAME, name);
  const std::string_view trimmed = TrimText(name);
  for (uint8_t slot = 1; slot <= FHeader.IndexCount; ++slot) {
    // Compared without regard to case or the blanks that TrimText removes.
    if (zplat::CompareNoCase(TrimText(FIndexDefinitions[slot].IndexName), trimmed) == 0) {
      RaiseIndexError(ZELTIM_INDEXEXISTS, name);
    }
  }
  for (int32_t i = 0; i < source.KeyFieldCount; ++i) {
    const TFieldDefinition* field = FindFieldByNumber(*FLayout, source.KeyFields[i]);
    if (field != nullptr && field->DataType == dtBlob) {
      RaiseEngineError(ZELTIM_SEARCHCOLREQD, {.DatabaseName = ProperDataDirectoryName(),
                                              .TableName = TableName(),
                                              .FieldName = field->FieldName,
                                              .IndexName = name});
    }
  }
  // The slot after the last index, so that the used slots stay without gaps: with two indexes the
  // new one goes into slot 3.
  const uint8_t position = FHeader.IndexCount + 1;
  FHeader.IndexCount = position;
  TIndexDefinition& slot = FIndexDefinitions[position];
  // Clears the foreign-key fields and RemoveIndex, which TakeOverDefinition would leave as the
  // slot's last user set them.
  slot = TIndexDefinition{};
  TakeOverDefinition(slot, source);
  FHeader.RootPages[position] = 0;
  FHeader.DataRootPages[position] = 0;
  SetDirty();
  FIndexesAreDirty = true;
}

void TIndexFile::DeleteIndex(uint8_t IndexPos, bool AdjustIndexDefinitions) {
  // A slot that holds no index is left alone: removing it would count an index that is not
  // there out of IndexCount.
  const bool secondary = IndexPos >= 1 && IndexPos <= MAX_SECONDARY_INDEXES;
  if (IndexPos >= INDEX_SLOT_COUNT || (secondary && IndexPos > FHeader.IndexCount)) return;

  if (AdjustIndexDefinitions && secondary) {
    // Deleting slot 2 of 4 moves 3 to 2 and 4 to 3, with their root pages, and the count becomes
    // 3. Positions above the deleted one that a caller still holds are one too high afterwards.
    for (uint8_t slot = IndexPos; slot < MAX_SECONDARY_INDEXES; ++slot) {
      FIndexDefinitions[slot] = FIndexDefinitions[slot + 1];
      FHeader.RootPages[slot] = FHeader.RootPages[slot + 1];
      FHeader.DataRootPages[slot] = FHeader.DataRootPages[slot + 1];
    }
    // The loop stops one slot short so that it never pulls in what lies behind the secondary
    // slots; the last one is therefore emptied here.
    FIndexDefinitions[MAX_SECONDARY_INDEXES] = TIndexDefinition{};
    FHeader.RootPages[MAX_SECONDARY_INDEXES] = 0;
    FHeader.DataRootPages[MAX_SECONDARY_INDEXES] = 0;
    --FHeader.IndexCount;
  } else if (IndexPos != PRIMARY_INDEX_POS || !AutoPrimaryIndex()) {
    // Without the adjustment only the root page is dropped: a secondary index keeps its slot and
    // definition, and IndexCount stays. A primary index falls back to the automatic one, and one
    // that is already automatic is left as it is.
    FHeader.RootPages[IndexPos] = 0;
    if (IndexPos == PRIMARY_INDEX_POS) FIndexDefinitions[IndexPos] = MakeAutoPrimaryIndex();
  }
  SetDirty();
  FIndexesAreDirty = true;
}

// Looks at the primary and the secondary slots but not at the text slot. The primary index has an
// empty name, so an empty NewName matches it.
bool TIndexFile::IndexExists(const std::string& NewName) const {
  for (uint8_t slot = 0; slot <= FHeader.IndexCount && slot < INDEX_SLOT_COUNT; ++slot) {
    if (zplat::CompareNoCase(FIndexDefinitions[slot].IndexName, NewName) == 0) return true;
  }
  return false;
}

}  // namespace zeltim
