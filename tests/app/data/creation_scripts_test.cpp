// The creation scripts line by line, blanks included, and the migration's two statements.
#include "app/data/creation_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvadin {
namespace {

// Compares the output of the script builders with literal text, so a changed blank, quote or line
// break fails here. The register script is built for Gelen and for Giden and held against one
// expected list that takes the table name as its parameter. The two statements of the file-number
// migration are plain strings and are compared whole.
std::vector<std::string> RegisterLines(const std::string& Table) {
  // The name goes in twice, in the CREATE TABLE line and in the index line; the index itself is
  // called SNX in both registers.
  return {
      "CREATE TABLE IF NOT EXISTS \"" + Table + "\"",
      "(",
      "   \"REF_ID\" AUTOINC,",
      "   \"SN\" FLOAT,",
      "   \"YER\" VARCHAR(100),",
      "   \"NOSU\" VARCHAR(50),",
      "   \"TARIH\" DATE,",
      "   \"CINSI\" VARCHAR(50),",
      "   \"EKI\" VARCHAR(50),",
      "   \"OZU\" VARCHAR(90),",
      "   \"CNO\" VARCHAR(50),",
      "   \"DNO\" VARCHAR(50),",
      "   \"BIRIM_ADI\" VARCHAR(35),",
      "   \"UYARI_TARIH\" DATE,",
      "PRIMARY KEY (\"REF_ID\") COMPRESS NONE",
      "LOCALE CODE 0",
      ");",
      "CREATE UNIQUE INDEX IF NOT EXISTS \"SNX\" ON \"" + Table + "\" (\"SN\");",
  };
}

TEST(CreationScriptsTest, AreTheTablesLinesExactly) {
  EXPECT_EQ(PeriodsTableScript(),
            (std::vector<std::string>{
                "CREATE TABLE IF NOT EXISTS \"Donem\"(",
                "\"REF_ID\" AUTOINC, \"DONEM_ADI\" VARCHAR(25), \"SIFRE\" VARCHAR(20), "
                "\"SIFRES\" BOOLEAN,",
                "PRIMARY KEY (\"REF_ID\") COMPRESS NONE",
                "LOCALE CODE 0 );",
            }));
  EXPECT_EQ(RegisterTableScript("Gelen"), RegisterLines("Gelen"));
  EXPECT_EQ(RegisterTableScript("Giden"), RegisterLines("Giden"));
  EXPECT_EQ(AttachmentsTableScript(),
            (std::vector<std::string>{
                "CREATE TABLE IF NOT EXISTS \"ggFiles\"(",
                " \"REF_ID\" AUTOINC,\"MASTER_ID\" INTEGER, \"ORJ_FILE_NAME\" VARCHAR(255), "
                "\"EXTENSION\" VARCHAR(10), \"GE1_GI2\" SMALLINT,",
                "PRIMARY KEY (\"REF_ID\") COMPRESS NONE",
                "LOCALE CODE 0 );",
            }));
  // Unlike the creation scripts, both statements carry the table name without quotes. The new
  // type, VARCHAR(50), is the one the register script gives DNO, so a migrated table and a new one
  // agree.
  EXPECT_EQ(FileNumberProbe("Giden"), "Select REF_ID, DNO From Giden Where REF_ID = 1");
  EXPECT_EQ(FileNumberRedefinition("Gelen"), "ALTER TABLE Gelen REDEFINE DNO VARCHAR(50)");
}

}  // namespace
}  // namespace korvadin
