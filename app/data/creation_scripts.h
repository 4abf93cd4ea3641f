// The SQL that creates the program's four tables, line by line as the query's text is built
// (blanks included), and the statements of the file-number column's migration. The table
// scripts are written here in full, so that the tests of the SQL engine and the components
// run the program's own scripts without the program.
#pragma once

#include <string>
#include <vector>

namespace korvadin {

// "Donem": the table of periods in the data root.
inline std::vector<std::string> PeriodsTableScript() {
  return {
      R"(CREATE TABLE IF NOT EXISTS "Donem"()",
      R"("REF_ID" AUTOINC, "DONEM_ADI" VARCHAR(25), "SIFRE" VARCHAR(20), "SIFRES" BOOLEAN,)",
      R"(PRIMARY KEY ("REF_ID") COMPRESS NONE)",
      R"(LOCALE CODE 0 );)",
  };
}

// "Gelen" or "Giden": a register table and its unique index "SNX" on the serial number.
inline std::vector<std::string> RegisterTableScript(const std::string& Table) {
  return {
      R"(CREATE TABLE IF NOT EXISTS ")" + Table + R"(")",
      R"(()",
      R"(   "REF_ID" AUTOINC,)",
      R"(   "SN" FLOAT,)",
      R"(   "YER" VARCHAR(100),)",
      R"(   "NOSU" VARCHAR(50),)",
      R"(   "TARIH" DATE,)",
      R"(   "CINSI" VARCHAR(50),)",
      R"(   "EKI" VARCHAR(50),)",
      R"(   "OZU" VARCHAR(90),)",
      R"(   "CNO" VARCHAR(50),)",
      R"(   "DNO" VARCHAR(50),)",
      R"(   "BIRIM_ADI" VARCHAR(35),)",
      R"(   "UYARI_TARIH" DATE,)",
      R"(PRIMARY KEY ("REF_ID") COMPRESS NONE)",
      R"(LOCALE CODE 0)",
      R"();)",
      R"(CREATE UNIQUE INDEX IF NOT EXISTS "SNX" ON ")" + Table + R"(" ("SN");)",
  };
}

// "ggFiles": the attached files of both registers.
inline std::vector<std::string> AttachmentsTableScript() {
  return {
      R"(CREATE TABLE IF NOT EXISTS "ggFiles"()",
      R"( "REF_ID" AUTOINC,"MASTER_ID" INTEGER, "ORJ_FILE_NAME" VARCHAR(255), "EXTENSION" VARCHAR(10), "GE1_GI2" SMALLINT,)",
      R"(PRIMARY KEY ("REF_ID") COMPRESS NONE)",
      R"(LOCALE CODE 0 );)",
  };
}

// The one-row query whose second column shows the type of a register's "DNO".
std::string FileNumberProbe(const std::string& Table);
// The statement that turns a register's "DNO" into VARCHAR(50).
std::string FileNumberRedefinition(const std::string& Table);

}  // namespace korvadin
