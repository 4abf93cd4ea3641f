/*
 * Creates the program's tables by running SQL scripts through a query the caller lends, and
 * converts the file-number column of older registers. The creation functions pass folder, table
 * name and script to CreateIfMissing, which runs the script only when the table's data file is not
 * found. The migration opens a probe query, looks at a column's type and runs a redefinition only
 * when it is not yet a string. All of them reuse the one query, so its previous text and result
 * are lost.
 */
#include "app/data/table_creation.h"

#include <filesystem>
#include <vector>

#include "app/data/creation_scripts.h"
#include "app/data/data_layout.h"
#include "app/settings/program_values.h"
#include "components/query/zeltim_query.h"
#include "platform/db/types/field_type.h"
#include "platform/win/file_names.h"

namespace korvadin {

namespace {

// A table's data file exists in Folder, found ignoring case as the engine finds it.
bool TableExists(const std::string& Folder, const std::string& Table) {
  std::string path;
  std::error_code error;
  // With an error code, exists returns false instead of throwing, so a path that cannot be
  // examined counts as a missing table.
  return zplat::SystemPathOf(TableDataFile(Folder, Table), path) &&
         std::filesystem::exists(path, error);
}

// The query's database is the folder; its text is built line by line, then run.
void RunScript(zeltim::TZELTIMQuery& Query, const std::string& Folder,
               const std::vector<std::string>& Lines) {
  // The query is closed first, since its database and text are about to change under any open
  // result.
  Query.Close();
  Query.SetDatabaseName(Folder);
  Query.SQL().Clear();
  for (const std::string& line : Lines) Query.SQL().Add(line);
  Query.ExecSQL();
}

// When the table exists the query is not touched at all, so its database name is then whatever it
// was before.
void CreateIfMissing(zeltim::TZELTIMQuery& Query, const std::string& Folder,
                     const std::string& Table, const std::vector<std::string>& Lines) {
  if (!TableExists(Folder, Table)) RunScript(Query, Folder, Lines);
}

void MigrateFileNumber(zeltim::TZELTIMQuery& Query, const std::string& Table) {
  Query.Close();
  Query.SQL().SetText(FileNumberProbe(Table));
  Query.Open();
  // The index counts from 0, so this is the probe's second column; the probe script must keep the
  // file number there.
  const bool current = Query.Fields()[1]->DataType() == zplat::TFieldType::ftString;
  // The probe's result is closed before the table it reads is redefined.
  Query.Close();
  if (current) return;
  Query.SQL().SetText(FileNumberRedefinition(Table));
  Query.ExecSQL();
  Query.Close();
}

}  // namespace

void CreatePeriodsTable(zeltim::TZELTIMQuery& Query) {
  CreateIfMissing(Query, program_folder, PERIODS_TABLE, PeriodsTableScript());
}

void CreatePeriodTables(zeltim::TZELTIMQuery& Query, const std::string& Folder) {
  CreateIfMissing(Query, Folder, INCOMING_TABLE, RegisterTableScript(INCOMING_TABLE));
  CreateIfMissing(Query, Folder, OUTGOING_TABLE, RegisterTableScript(OUTGOING_TABLE));
  CreateIfMissing(Query, Folder, ATTACHMENTS_TABLE, AttachmentsTableScript());
}

// The database name is not set here: the caller must already have pointed Query at the folder
// whose registers are meant.
void MigrateFileNumbers(zeltim::TZELTIMQuery& Query) {
  MigrateFileNumber(Query, INCOMING_TABLE);
  MigrateFileNumber(Query, OUTGOING_TABLE);
}

}  // namespace korvadin
