// The data file's own check and repair of its header and field definitions: the table's
// locale, the rules of ReviewDataHeader on the header and definitions in memory, and the
// cut of a partial record at the end of the file.
#include "engine/storage/cache/buffered_file_owner.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/file_section_guard.h"
#include "engine/storage/records/data_file.h"
#include "engine/storage/records/data_header_review.h"
#include "engine/storage/records/repair_log.h"
#include "platform/win/locale_table.h"

namespace zeltim {

namespace {

std::vector<TFieldDefinition*> InPositionOrder(
    const std::vector<std::unique_ptr<TFieldDefinition>>& Definitions) {
  std::vector<TFieldDefinition*> definitions;
  definitions.reserve(Definitions.size());
  for (const auto& definition : Definitions) definitions.push_back(definition.get());
  return definitions;
}

}  // namespace

void TDataFile::CheckHeader() {
  if (FHeader.LocaleID != 0 && !zplat::IsLocaleInstalled(FHeader.LocaleID)) {
    RaiseDataFileError(ZELTIM_CANNOTLOADLDDRV);
  }
  int64_t fileSize = GetSize();
  ReviewDataHeader(TDataHeaderReview::Check, FHeader, InPositionOrder(FFieldDefinitions), fileSize,
                   [this](const std::string&) { RaiseDataFileError(ZELTIM_HEADERCORRUPT); });
  // The limits every open checks hold for a header changed in memory as well.
  CheckLayout();
}

bool TDataFile::RepairHeader(TBufferCursor* DataCursor, bool VerifyOnly) {
  const int64_t fileSize = GetSize();
  int64_t keptSize = fileSize;
  const bool sound =
      ReviewDataHeader(VerifyOnly ? TDataHeaderReview::Verify : TDataHeaderReview::Repair, FHeader,
                       InPositionOrder(FFieldDefinitions), keptSize, CursorRepairLog(DataCursor));
  if (VerifyOnly) return sound;

  if (keptSize < fileSize) {
    // A zero-byte write ends the file there.
    TFileSectionGuard section(*this);
    Seek(keptSize, 0);
    Write(nullptr, 0);
    if (DataTable()->ForceBufferFlush()) Flush();
  }
  FFieldsAreDirty = true;
  return sound;
}

}  // namespace zeltim
