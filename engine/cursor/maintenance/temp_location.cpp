// Opening and closing the temporary location of a table rebuild.
#include "engine/cursor/maintenance/temp_location.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

namespace {

TDataDirectory* OpenTempLocation(TDataCursor& Cursor) {
  TDataSession& session = *Cursor.DataSession();
  const TDataDirectory& own = *Cursor.DataDirectory();
  if (own.InMemory())
    return session.OpenDataDirectory(MEMORY_DIRECTORY_NAME, "Temp", false, false, true);
  if (GetDataEngine()->TempTablesInDataDirectory())
    return session.OpenDataDirectory(own.Name(), own.Directory(), false, false, false);
  const std::string folder = session.PrivateDirectory();
  return session.OpenDataDirectory(folder, folder, false, false, false);
}

}  // namespace

TTempLocation::TTempLocation(TDataCursor& Cursor) : FDirectory(OpenTempLocation(Cursor)) {}

TTempLocation::~TTempLocation() {
  try {
    FDirectory->DataSession()->CloseDataDirectory(FDirectory, false);
  } catch (...) {
    // Closing only drops a use; a failure to reset an emptied directory must not hide the
    // operation's own outcome.
  }
}

}  // namespace zeltim
