// The index file of an upgrade: the old definitions in the current header, the automatic
// primary index for a table that had none, the full-text slot, and version 5's full-text
// parameter pages copied in chain order. No keys: the repair after the swap builds them.
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/legacy/old_index_header.h"
#include "engine/cursor/maintenance/progress_steps.h"
#include "engine/cursor/maintenance/upgrade_table_run.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_header.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/text/version_text.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

// Byte offset in a page of the four-byte number of the page before it. It is only written here:
// the old value is replaced without being read.
constexpr size_t PAGE_PREV_AT = 3;

// Only the field list comes from the old header; the rest are fixed values. Every entry of the
// list is copied, and KeyFieldCount tells how many of them count.
TIndexDefinition TextIndexDefinition(const TOldIndexHeader& Header) {
  TIndexDefinition definition;
  definition.IndexName = TEXT_INDEX_NAME;
  definition.KeySize = TEXT_INDEX_KEY_SIZE;
  definition.KeyCompressionType = KEY_COMPRESSION_BOTH;
  definition.NoKeyStatistics = true;
  definition.KeyFieldCount = Header.TextFieldCount;
  for (size_t k = 0; k < Header.TextFields.size(); ++k) {
    definition.KeyFields[k] = Header.TextFields[k];
  }
  return definition;
}

}  // namespace

// A table without an index file gets no new one, and FNewFiles.Index stays as it was. Otherwise
// the header and definitions are written first, then the full-text parameter pages if there are
// any, and then the header once more.
void TTableUpgrade::ConvertIndexFile() {
  if (!FEngine.FileExists(FOldBase + FEngine.IndexExtension(), FInMemory, false)) return;
  const std::unique_ptr<TEngineFile> old = OpenOldFile(FEngine.IndexExtension());
  const uint8_t version = FOld.VersionNum;
  std::vector<uint8_t> image(OldIndexHeaderSize(version));
  ReadOld(*old, 0, image.data(), static_cast<int32_t>(image.size()));
  Unscramble(image.data(), image.size());
  TOldIndexHeader oldHeader;
  if (!DecodeOldIndexHeader(image, version, oldHeader)) Raise(ZELTIM_HEADERCORRUPT);

  TDataCursor::TIndexDefinitionArray definitions{};
  // Old definitions keep their slots, and slots the old header lacks stay value-initialised. The
  // primary and full-text slots are set after this copy, which would otherwise overwrite them.
  for (size_t slot = 0; slot < oldHeader.Definitions.size(); ++slot) {
    definitions[slot] = oldHeader.Definitions[slot];
  }
  if (oldHeader.NoPrimaryIndex) definitions[PRIMARY_INDEX_POS] = MakeAutoPrimaryIndex();
  definitions[TEXT_INDEX_POS] = TextIndexDefinition(oldHeader);

  TIndexHeader header;
  header.UpdateStamp = oldHeader.UpdateStamp;
  header.VersionNum = CURRENT_TABLE_VERSION;
  header.FileSignature = FEngine.SignatureDigest();
  // The state of a file without pages: none free, and the first page to be added is number 1.
  header.NextFreePage = 0;
  header.NextEndingPage = 1;
  header.IndexCount = oldHeader.IndexCount;

  TEngineFile& file = NewTempFile(FEngine.IndexTempExtension(), FNewFiles.Index);
  // Takes the header by reference, so a later call writes its values at that time. The image is
  // built afresh for each call because Encipher works in place.
  const auto writeHeader = [&] {
    std::array<uint8_t, INDEX_HEADER_SIZE> headerImage{};
    EncodeIndexHeader(header, headerImage);
    Encipher(headerImage.data(), static_cast<int32_t>(headerImage.size()));
    WriteAt(file, 0, headerImage.data(), static_cast<int32_t>(headerImage.size()));
  };
  writeHeader();
  std::vector<uint8_t> area(INDEX_DEFINITIONS_SIZE);
  TProgressSteps progress(FCursor, INDEX_SLOT_COUNT,
                          "Upgrading index definitions for " + FTableName);
  for (size_t slot = 0; slot < INDEX_SLOT_COUNT; ++slot) {
    EncodeIndexDefinition(definitions[slot],
                          std::span<uint8_t, INDEX_DEFINITION_SIZE>(
                              area.data() + slot * INDEX_DEFINITION_SIZE, INDEX_DEFINITION_SIZE));
    progress.Report(static_cast<int64_t>(slot) + 1);
  }
  progress.Finish();
  Encipher(area.data(), static_cast<int32_t>(area.size()));
  WriteAt(file, INDEX_HEADER_SIZE, area.data(), static_cast<int32_t>(area.size()));
  LogUpgraded("Index definitions");

  // Without parameter pages the header already written stands as it is.
  if (oldHeader.TextParamsPage == 0) return;
  // The chain as found: every page inside the old file, none met twice.
  const int64_t oldPages = old->GetSize() / OLD_INDEX_PAGE_BYTES;
  std::set<int32_t> visited;
  std::vector<uint8_t> page(OLD_INDEX_PAGE_BYTES);
  int32_t next = oldHeader.TextParamsPage;
  int32_t copied = 0;
  while (next != 0) {
    // Page 0 lies at the start of the file and cannot be part of the chain. In a file of 5 whole
    // pages the numbers 1 to 4 pass, while 5 would begin at the file's end. Refusing a repeated
    // number also makes the loop end.
    if (next < 1 || next >= oldPages || !visited.insert(next).second) {
      Raise(ZELTIM_HEADERCORRUPT);
    }
    ReadOld(*old, int64_t{next} * OLD_INDEX_PAGE_BYTES, page.data(),
            static_cast<int32_t>(page.size()));
    Unscramble(page.data(), page.size());
    // The old link must be read before it is overwritten below. A chain 7, 3, 9 becomes pages 1,
    // 2, 3, with previous links 0, 1, 2 and next links 2, 3, 0.
    next = GetNativeValue<int32_t>(page.data() + OLD_PAGE_NEXT_AT);
    ++copied;
    // The pages link to their new numbers.
    PutNativeValue<int32_t>(page.data() + PAGE_PREV_AT, copied - 1);
    PutNativeValue<int32_t>(page.data() + OLD_PAGE_NEXT_AT, next == 0 ? 0 : copied + 1);
    Encipher(page.data(), static_cast<int32_t>(page.size()));
    WriteAt(file, INDEX_PAGES_START + int64_t{copied - 1} * OLD_INDEX_PAGE_BYTES, page.data(),
            static_cast<int32_t>(page.size()));
  }
  // The copied chain always begins at page 1, and three copied pages make 4 the next ending page.
  // The header is rewritten only after the last page, when the count is known.
  header.DataRootPages[TEXT_INDEX_POS] = 1;
  header.NextEndingPage = copied + 1;
  writeHeader();
}

}  // namespace zeltim
