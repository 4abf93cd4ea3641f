// The program's tables made and kept current by its own SQL through a query component: the
// table of periods, a period's three tables (each only when its ".dat" file is missing, so a
// folder left over under the same number keeps its tables) and the file-number migration.
#pragma once

#include <string>

namespace zeltim {
class TZELTIMQuery;
}

namespace korvadin {

// Makes "Donem" in program_folder when its ".dat" is missing.
void CreatePeriodsTable(zeltim::TZELTIMQuery& Query);

// Makes "Gelen", "Giden" and "ggFiles" in Folder (which ends in "/"), each only when its
// ".dat" is missing. Every SQL failure passes on as the engine's exception.
void CreatePeriodTables(zeltim::TZELTIMQuery& Query, const std::string& Folder);

// Turns the "DNO" column of "Gelen" and then of "Giden" into VARCHAR(50) in the query's
// database, when it is of another type (older tables held numbers). Only the column's type
// is looked at, so an empty table is migrated too, and a current one is not touched.
void MigrateFileNumbers(zeltim::TZELTIMQuery& Query);

}  // namespace korvadin
