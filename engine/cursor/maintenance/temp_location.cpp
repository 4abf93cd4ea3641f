// Opening and closing the temporary location of a table rebuild.
#include "engine/cursor/maintenance/temp_location.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"

namespace zeltim {

TTempLocation::TTempLocation(TDataCursor& Cursor) {
  TDataSession& session = *Cursor.DataSession();
  const TDataDirectory& own = *Cursor.DataDirectory();
  if (own.InMemory()) {
    FDirectory = session.OpenDataDirectory(MEMORY_DIRECTORY_NAME, "Temp", false, false, true);
    return;
  }
  FWorkspace.emplace(GetDataEngine()->TempTablesInDataDirectory() ? own.Directory()
                                                                  : session.PrivateDirectory());
  const std::string& folder = FWorkspace->Folder();
  FDirectory = session.OpenDataDirectory(folder, folder, false, false, false);
}

TTempLocation::~TTempLocation() {
  try {
    FDirectory->DataSession()->CloseDataDirectory(FDirectory, false);
  } catch (...) {
    // Closing only drops a use; a failure to reset an emptied directory must not hide the
    // operation's own outcome.
  }
}

}  // namespace zeltim
