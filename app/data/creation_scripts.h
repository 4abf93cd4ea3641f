// The SQL that creates the program's four tables, line by line as the query's text is built
// (blanks included), and the statements of the file-number column's migration.
#pragma once

#include <string>
#include <vector>

namespace korvadin {

// "Donem": the table of periods in the data root.
std::vector<std::string> PeriodsTableScript();
// "Gelen" or "Giden": a register table and its unique index "SNX" on the serial number.
std::vector<std::string> RegisterTableScript(const std::string& Table);
// "ggFiles": the attached files of both registers.
std::vector<std::string> AttachmentsTableScript();

// The one-row query whose second column shows the type of a register's "DNO".
std::string FileNumberProbe(const std::string& Table);
// The statement that turns a register's "DNO" into VARCHAR(50).
std::string FileNumberRedefinition(const std::string& Table);

}  // namespace korvadin
