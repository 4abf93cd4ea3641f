#include "app/data/creation_scripts.h"

namespace korvadin {

std::vector<std::string> PeriodsTableScript() {
  return {
      R"(CREATE TABLE IF NOT EXISTS "Donem"()",
      R"("REF_ID" AUTOINC, "DONEM_ADI" VARCHAR(25), "SIFRE" VARCHAR(20), "SIFRES" BOOLEAN,)",
      R"(PRIMARY KEY ("REF_ID") COMPRESS NONE)",
      R"(LOCALE CODE 0 );)",
  };
}

std::vector<std::string> RegisterTableScript(const std::string& Table) {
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

std::vector<std::string> AttachmentsTableScript() {
  return {
      R"(CREATE TABLE IF NOT EXISTS "ggFiles"()",
      R"( "REF_ID" AUTOINC,"MASTER_ID" INTEGER, "ORJ_FILE_NAME" VARCHAR(255), "EXTENSION" VARCHAR(10), "GE1_GI2" SMALLINT,)",
      R"(PRIMARY KEY ("REF_ID") COMPRESS NONE)",
      R"(LOCALE CODE 0 );)",
  };
}

std::string FileNumberProbe(const std::string& Table) {
  return "Select REF_ID, DNO From " + Table + " Where REF_ID = 1";
}

std::string FileNumberRedefinition(const std::string& Table) {
  return "ALTER TABLE " + Table + " REDEFINE DNO VARCHAR(50)";
}

}  // namespace korvadin
