// The register program's table scripts, line by line as the program adds them to its queries,
// for the tests of the layers below the program, which cannot reach its own copy: the periods
// table "Donem", a register ("Gelen" or "Giden") with its unique index "SNX", and the
// attachments table "ggFiles".
#pragma once

#include <string>
#include <vector>

namespace zeltim::test {

inline std::vector<std::string> PeriodsScriptLines() {
  return {R"(CREATE TABLE IF NOT EXISTS "Donem"()",
          R"("REF_ID" AUTOINC, "DONEM_ADI" VARCHAR(25), "SIFRE" VARCHAR(20), "SIFRES" BOOLEAN,)",
          R"(PRIMARY KEY ("REF_ID") COMPRESS NONE)", R"(LOCALE CODE 0 );)"};
}

inline std::vector<std::string> RegisterScriptLines(const std::string& Table) {
  return {R"(CREATE TABLE IF NOT EXISTS ")" + Table + R"(")",
          "(",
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
          "LOCALE CODE 0",
          ");",
          R"(CREATE UNIQUE INDEX IF NOT EXISTS "SNX" ON ")" + Table + R"(" ("SN");)"};
}

inline std::vector<std::string> AttachmentsScriptLines() {
  return {
      R"(CREATE TABLE IF NOT EXISTS "ggFiles"()",
      R"( "REF_ID" AUTOINC,"MASTER_ID" INTEGER, "ORJ_FILE_NAME" VARCHAR(255), "EXTENSION" VARCHAR(10), "GE1_GI2" SMALLINT,)",
      R"(PRIMARY KEY ("REF_ID") COMPRESS NONE)", R"(LOCALE CODE 0 );)"};
}

// The statements of a script in order: its lines joined by line breaks, a statement ending
// with the line that ends in ";".
inline std::vector<std::string> ScriptStatements(const std::vector<std::string>& Lines) {
  std::vector<std::string> statements;
  std::string statement;
  for (const std::string& line : Lines) {
    if (!statement.empty()) statement += "\n";
    statement += line;
    if (!line.empty() && line.back() == ';') {
      statements.push_back(statement);
      statement.clear();
    }
  }
  if (!statement.empty()) statements.push_back(statement);
  return statements;
}

}  // namespace zeltim::test
