/*
 * Builds the statements that probe and retype a register's DNO column, inserting the table name
 * unquoted.
 */
#include "app/data/creation_scripts.h"

namespace korvadin {

std::string FileNumberProbe(const std::string& Table) {
  return "Select REF_ID, DNO From " + Table + " Where REF_ID = 1";
}

std::string FileNumberRedefinition(const std::string& Table) {
  return "ALTER TABLE " + Table + " REDEFINE DNO VARCHAR(50)";
}

}  // namespace korvadin
