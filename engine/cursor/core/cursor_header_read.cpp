// The data header of a table the cursor has not opened, read from the data file on every
// request: checked for this engine's versions and signature, converted from an older
// version's layout, and proved against the session's passwords when the table is encrypted.
#include <array>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/legacy/old_data_header.h"
#include "engine/storage/crypto/md5.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/engine_file.h"
#include "engine/storage/files/file_section_guard.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_password.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/table_swap.h"
#include "engine/storage/text/version_text.h"

namespace zeltim {

namespace {

constexpr size_t VERSION_NUM_AT = 8;

}  // namespace

void TDataCursor::GetDataHeader(TDataHeader& Header, std::string& Password) {
  Password.clear();
  if (FIsOpen && FDataTable != nullptr) {
    FDataTable->GetDataHeader(Header);
    if (Header.Encrypted) {
      if (const TDataPassword* found = DataSession()->FindPasswordForDigest(Header.Digest)) {
        Password = found->Password();
      }
    }
    return;
  }
  ReadClosedDataHeader(Header, Password);
}

void TDataCursor::ReadClosedDataHeader(TDataHeader& Header, std::string& Password) {
  // A kill between the renames of a swap can leave the data file under its waiting name:
  // the header read, and the delete or rename that follows it, are of the finished table.
  FinishPendingTableFileSetSwap(*FDataDirectory, FTableName);
  // Opened for reading only: the header must be readable from a table whose file is
  // read-only, and a reader has no business holding the file writable.
  TEngineFile file;
  file.SetFileName(FDataDirectory->Directory() + FTableName + GetDataEngine()->DataExtension());
  file.SetInMemory(FDataDirectory->InMemory());
  file.SetReadOnly(true);
  file.OpenFile();

  std::array<uint8_t, DATA_HEADER_SIZE> image{};
  int32_t bytesRead = 0;
  {
    TFileSectionGuard section(file);
    file.Seek(0, 0);
    bytesRead = file.Read(image.data(), DATA_HEADER_SIZE, true);
  }
  file.CloseFile();

  // A file too short to hold its version's header is no table, not one of zeros.
  if (bytesRead <= static_cast<int32_t>(VERSION_NUM_AT)) RaiseCursorError(ZELTIM_BADSIGNATURE);
  const uint8_t version = image[VERSION_NUM_AT];
  if (!ValidVersion(version)) RaiseCursorError(ZELTIM_BADSIGNATURE);

  const TDataEngine& engine = *GetDataEngine();
  TDataSession& session = *DataSession();
  if (version == CURRENT_TABLE_VERSION) {
    if (bytesRead < static_cast<int32_t>(DATA_HEADER_SIZE)) RaiseCursorError(ZELTIM_BADSIGNATURE);
    DecodeDataHeader(image, Header);
    // Files stamped with the built-in signature stay readable under a configured one.
    if (Header.FileSignature != engine.SignatureDigest() &&
        Header.FileSignature != DigestOfText(DEFAULT_ENGINE_SIGNATURE)) {
      RaiseCursorError(ZELTIM_BADSIGNATURE);
    }
    if (Header.Encrypted) {
      const TDataPassword* found = session.FindPasswordForDigestOrAsk(Header.Digest);
      if (found == nullptr) RaiseCursorError(ZELTIM_NOTSUFFTABLERIGHTS);
      Password = found->Password();
    }
    return;
  }

  if (bytesRead < static_cast<int32_t>(OLD_DATA_HEADER_SIZE)) RaiseCursorError(ZELTIM_BADSIGNATURE);
  TOldDataHeader old;
  DecodeOldDataHeader(
      std::span<const uint8_t, OLD_DATA_HEADER_SIZE>(image.data(), OLD_DATA_HEADER_SIZE), old);
  Header = ConvertOldDataHeader(old);
  if (old.Encrypted) {
    const TDataPassword* found = session.GetDataPasswordOrAsk(old.Password);
    if (found == nullptr) RaiseCursorError(ZELTIM_NOTSUFFTABLERIGHTS);
    Password = found->Password();
  }
}

}  // namespace zeltim
