// Where a statement's table lives: the directory its name points to (its path part, the
// in-memory directory for "Memory", else the statement's own), or for a SELECT without INTO
// the directory the session keeps for its private folder, under a temporary name; and the
// closed cursor on it.
#include <memory>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

void TDataQuery::PrepareResultDirectory() {
  CloseResultTable();
  TDataDirectory* own = FQueryStatement->DataDirectory();
  TDataSession* session = own->DataSession();
  if (FResultTableName.empty() && FQueryType == qtSelect) {
    FResultDataDirectory = session->OpenPrivateDataDirectory();
    const std::string name = RemoveFileExt(FResultDataDirectory->GetTempDataTableName(),
                                           GetDataEngine()->DataExtension());
    auto cursor = std::make_unique<TDataCursor>(FResultDataDirectory);
    cursor->SetTableName(name);
    cursor->SetErrorTableName("query (" + name + ")");
    SetResultTable(cursor.release(), false);
    return;
  }
  std::string name = FResultTableName;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  const size_t delimiter = name.find_last_of('\\');
  std::string path;
  if (delimiter != std::string::npos) {
    path = name.substr(0, delimiter);
    while (!path.empty() && path.back() == '\\') path.pop_back();
  }
  if (path.empty()) {
    // Each opening counts one use of the directory, which CloseResultTable gives back.
    FResultDataDirectory = session->OpenDataDirectory(own->Name(), own->Directory(),
                                                      own->KeepTablesOpen(), false, false);
  } else if (IsMemoryDirectory(path)) {
    FResultDataDirectory =
        session->OpenDataDirectory(MEMORY_DIRECTORY_NAME, "", false, false, false);
  } else {
    const std::string folder = ForwardToBackslashes(path);
    FResultDataDirectory = session->OpenDataDirectory(folder, folder, false, false, false);
  }
  auto cursor = std::make_unique<TDataCursor>(FResultDataDirectory);
  cursor->SetTableName(name.substr(delimiter == std::string::npos ? 0 : delimiter + 1));
  SetResultTable(cursor.release(), false);
}

}  // namespace zeltim
