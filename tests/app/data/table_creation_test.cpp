// The program's tables made by its own scripts through a query (definitions as the program
// relies on them, a left-over folder keeping its tables, the serial number's unique index)
// and the file-number migration of older registers.
#include "app/data/table_creation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data/creation_scripts.h"
#include "app/data/data_layout.h"
#include "app/settings/program_values.h"
#include "components/engine/components_unit.h"
#include "components/engine/zeltim_engine.h"
#include "components/query/zeltim_query.h"
#include "components/session/zeltim_session.h"
#include "components/table/zeltim_table.h"
#include "platform/db/defs/index_defs.h"
#include "platform/db/types/field_type.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

using zeltim::test::ReadFileContents;
using zeltim::test::TTempDir;
using zplat::TFieldType;

// Runs the creation and migration functions against real table files in a temporary data root and
// reads the outcome back in three ways: definitions through a table component, rows through a
// query, and raw file bytes. One query serves the whole test, and the helpers point it at FPeriod
// before each statement. Where files are read or removed directly, the query is closed and the
// session's connections are dropped first.
class TableCreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine is process-wide, so a test that finds it already made uses it as it is.
    if (!zeltim::EngineInstance()) zeltim::InitializeZELTIMComponents();
    // PeriodFolder builds on program_folder, so the root has to be set before FPeriod is worked
    // out.
    program_folder = FDir.Path();
    FPeriod = PeriodFolder(7);
    std::filesystem::create_directories(FPeriod);
  }
  // The query goes first, then the session's connections, then the engine. FDir is destroyed with
  // the fixture after this has run, so the tables are let go before their folder.
  void TearDown() override {
    FQuery.reset();
    zeltim::MainSession()->SetKeepConnections(true);
    zeltim::MainSession()->DropConnections();
    zeltim::EngineComponent()->SetActive(false);
    ClearProgramValues();
  }

  // Made on first use because the fixture's members are constructed before SetUp has prepared the
  // engine.
  zeltim::TZELTIMQuery& Query() {
    if (!FQuery) FQuery = std::make_unique<zeltim::TZELTIMQuery>();
    return *FQuery;
  }

  // The query may still be open from an earlier statement, hence the Close. The folder is set anew
  // on every call since the creation functions work with the same query and the migration test
  // moves FPeriod from case to case.
  void Exec(const std::string& SQL) {
    Query().Close();
    Query().SetDatabaseName(FPeriod);
    Query().SQL().SetText(SQL);
    Query().ExecSQL();
  }

  // Gives one string per row with the fields joined by "|", as in "1|Valilik". The rows come in
  // the order the query yields them, so a test expecting several needs an "order by".
  std::vector<std::string> Rows(const std::string& SQL) {
    Query().Close();
    Query().SetDatabaseName(FPeriod);
    Query().SQL().SetText(SQL);
    Query().Open();
    std::vector<std::string> rows;
    for (Query().First(); !Query().Eof(); Query().Next()) {
      std::string row;
      for (int i = 0; i < Query().FieldCount(); ++i)
        row += (i ? "|" : "") + Query().Fields()[i]->AsString();
      rows.push_back(row);
    }
    Query().Close();
    return rows;
  }

  // A table's definitions read back through a table component: "name type size" per field,
  // "name fields options" per index, and its locale.
  struct TDefinitions {
    std::vector<std::string> Fields, Indexes;
    // Starts at a value no test expects, so a locale that was not filled in cannot pass for 0.
    int32_t Locale = -1;
  };
  // The table is never opened: the two Update calls fetch the definitions. Types and index options
  // are written as the numbers of their enums, and the expected strings are built the same way.
  TDefinitions DefinitionsOf(const std::string& Folder, const std::string& Table) {
    zeltim::TZELTIMTable table;
    table.SetDatabaseName(Folder);
    table.SetTableName(Table);
    table.FieldDefs().Update();
    table.IndexDefs().Update();
    TDefinitions result;
    for (int i = 0; i < table.FieldDefs().Count(); ++i) {
      const auto* field = table.FieldDefs().Items(i);
      result.Fields.push_back(field->Name() + " " + std::to_string(int(field->DataType())) + " " +
                              std::to_string(field->Size()));
    }
    for (int i = 0; i < table.IndexDefs().Count(); ++i) {
      const auto* index = table.IndexDefs().Items(i);
      result.Indexes.push_back(index->Name() + " " + index->Fields() + " " +
                               std::to_string(int(index->Options())));
    }
    result.Locale = table.LocaleID();
    return result;
  }

  TTempDir FDir;
  // The migration test points this at a new folder for each case; Exec and Rows follow it.
  std::string FPeriod;
  std::unique_ptr<zeltim::TZELTIMQuery> FQuery;
};

// Must give the same format as DefinitionsOf, "name type size". Size stays 0 for types declared
// without a length, such as dates and integers.
std::string Field(const char* Name, TFieldType Type, int Size = 0) {
  return std::string(Name) + " " + std::to_string(int(Type)) + " " + std::to_string(Size);
}

TEST_F(TableCreationTest, ScriptsMakeTheTablesAsTheProgramDefinesThem) {
  CreatePeriodsTable(Query());
  CreatePeriodTables(Query(), FPeriod);

  // The primary key is expected to carry the unique bit as well, while SNX has the unique bit
  // alone.
  const std::string primary = std::to_string(int(zplat::ixPrimary | zplat::ixUnique));
  const std::string unique = std::to_string(int(zplat::ixUnique));
  const TDefinitions periods = DefinitionsOf(program_folder, PERIODS_TABLE);
  EXPECT_EQ(periods.Fields, (std::vector<std::string>{
                                Field("REF_ID", TFieldType::ftAutoInc),
                                Field("DONEM_ADI", TFieldType::ftString, 25),
                                Field("SIFRE", TFieldType::ftString, 20),
                                Field("SIFRES", TFieldType::ftBoolean),
                            }));
  EXPECT_EQ(periods.Locale, 0);
  // An assertion rather than an expectation, because the next line reads the first element.
  ASSERT_EQ(periods.Indexes.size(), 1u);
  // The script gives the primary key no name, so only the end of the text is compared: the field
  // and the options. The leading blank makes sure the field is REF_ID whole and not the tail of a
  // longer one.
  EXPECT_TRUE(periods.Indexes[0].ends_with(" REF_ID " + primary)) << periods.Indexes[0];

  const std::vector<std::string> register_fields = {
      Field("REF_ID", TFieldType::ftAutoInc),       Field("SN", TFieldType::ftFloat),
      Field("YER", TFieldType::ftString, 100),      Field("NOSU", TFieldType::ftString, 50),
      Field("TARIH", TFieldType::ftDate),           Field("CINSI", TFieldType::ftString, 50),
      Field("EKI", TFieldType::ftString, 50),       Field("OZU", TFieldType::ftString, 90),
      Field("CNO", TFieldType::ftString, 50),       Field("DNO", TFieldType::ftString, 50),
      Field("BIRIM_ADI", TFieldType::ftString, 35), Field("UYARI_TARIH", TFieldType::ftDate),
  };
  for (const char* table : {INCOMING_TABLE, OUTGOING_TABLE}) {
    SCOPED_TRACE(table);
    const TDefinitions defs = DefinitionsOf(FPeriod, table);
    EXPECT_EQ(defs.Fields, register_fields);
    EXPECT_EQ(defs.Locale, 0);
    ASSERT_EQ(defs.Indexes.size(), 2u);
    EXPECT_TRUE(defs.Indexes[0].ends_with(" REF_ID " + primary)) << defs.Indexes[0];
    // SNX is named by the script and is compared in full; it comes second, after the primary key.
    EXPECT_EQ(defs.Indexes[1], "SNX SN " + unique);
  }
  const TDefinitions files = DefinitionsOf(FPeriod, ATTACHMENTS_TABLE);
  EXPECT_EQ(files.Fields, (std::vector<std::string>{
                              Field("REF_ID", TFieldType::ftAutoInc),
                              Field("MASTER_ID", TFieldType::ftInteger),
                              Field("ORJ_FILE_NAME", TFieldType::ftString, 255),
                              Field("EXTENSION", TFieldType::ftString, 10),
                              Field("GE1_GI2", TFieldType::ftSmallint),
                          }));
  EXPECT_EQ(files.Locale, 0);
  ASSERT_EQ(files.Indexes.size(), 1u);

  // Two records never share a serial number.
  Exec("insert into Gelen (SN, YER) values (1, 'Valilik')");
  // The YER values differ, so the clash can come only from SN. The insert that follows with SN 2
  // shows the query still works after the error, and the final select that the refused row was not
  // stored.
  EXPECT_EQ(zeltim::test::ErrorCodeOf([&] { Exec("insert into Gelen (SN, YER) values (1, 'x')"); }),
            9729);
  Exec("insert into Gelen (SN, YER) values (2, 'Kaymakamlık')");
  EXPECT_EQ(Rows("select SN, YER from Gelen order by SN"),
            (std::vector<std::string>{"1|Valilik", "2|Kaymakamlık"}));
}

TEST_F(TableCreationTest, AFolderLeftOverKeepsItsTablesAndGetsOnlyTheMissingOne) {
  CreatePeriodTables(Query(), FPeriod);
  Exec("insert into Giden (SN, YER) values (5, 'Bakanlık')");
  Exec(
      "insert into ggFiles (MASTER_ID, ORJ_FILE_NAME, EXTENSION, GE1_GI2) "
      "values (1, 'dilekçe.pdf', '.pdf', 2)");
  // The files are deleted and read behind the engine's back from here on, so nothing may hold them
  // open.
  Query().Close();
  zeltim::MainSession()->DropConnections();
  for (const char* ext : {".dat", ".idx"}) std::filesystem::remove(FPeriod + "Gelen" + ext);
  // Holds the bytes of both remaining tables, data and index. The later loop walks the same names
  // in the same order, and the two lists must be changed together.
  std::vector<std::string> kept;
  for (const char* name : {"Giden.dat", "Giden.idx", "ggFiles.dat", "ggFiles.idx"})
    kept.push_back(ReadFileContents(FPeriod + name));

  CreatePeriodTables(Query(), FPeriod);
  Query().Close();
  zeltim::MainSession()->DropConnections();
  EXPECT_TRUE(std::filesystem::exists(FPeriod + "Gelen.dat"));
  // Two indexes show that the missing register came back with SNX too, which a separate statement
  // of the script creates.
  EXPECT_EQ(DefinitionsOf(FPeriod, INCOMING_TABLE).Indexes.size(), 2u);
  size_t i = 0;
  // Comparing bytes is stricter than comparing rows: a table made again or rewritten with the same
  // contents would fail here.
  for (const char* name : {"Giden.dat", "Giden.idx", "ggFiles.dat", "ggFiles.idx"})
    EXPECT_EQ(ReadFileContents(FPeriod + name), kept[i++]) << name;
  EXPECT_EQ(Rows("select SN, YER from Giden"), (std::vector<std::string>{"5|Bakanlık"}));
}

TEST_F(TableCreationTest, OlderFileNumbersBecomeTextAndCurrentOnesAreLeftAlone) {
  struct Case {
    const char* type;
    const char* value;  // nullptr: an empty table
    const char* text;
  };
  // Three older types of DNO, each with a value and with no rows. The value is put into the SQL as
  // it stands, so the text one brings its own quotes.
  const Case cases[] = {
      {"INTEGER", "42", "42"},  {"FLOAT", "2.5", "2.5"}, {"CHAR(10)", "'A-7'", "A-7"},
      {"INTEGER", nullptr, ""}, {"FLOAT", nullptr, ""},  {"CHAR(10)", nullptr, ""},
  };
  // The folder number comes from the position of c in the array, 100 to 105 for the six cases, so
  // c has to stay a reference; a copy would have an unrelated address.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.value ? " with a value" : " empty"));
    // Each case in a period folder of its own.
    FPeriod = PeriodFolder(int32_t(100 + (&c - cases)));
    std::filesystem::create_directories(FPeriod);
    std::vector<std::string> old_gelen = RegisterTableScript(INCOMING_TABLE);
    // An older register is the current script with its DNO line exchanged, for example for "DNO"
    // INTEGER. The comma at the end is needed as more columns follow.
    for (std::string& line : old_gelen)
      if (line.find("\"DNO\"") != std::string::npos)
        line = std::string("   \"DNO\" ") + c.type + ",";
    Query().Close();
    Query().SetDatabaseName(FPeriod);
    Query().SQL().Clear();
    for (const std::string& line : old_gelen) Query().SQL().Add(line);
    Query().ExecSQL();
    // Gelen exists by now and keeps its older DNO; this adds the other tables in their current
    // form.
    CreatePeriodTables(Query(), FPeriod);
    if (c.value) Exec(std::string("insert into Gelen (SN, DNO) values (1, ") + c.value + ")");
    // "12/3" is a value a numeric column could not hold, so its survival also shows that Giden
    // stayed a text column.
    Exec("insert into Giden (SN, DNO) values (1, '12/3')");
    Query().Close();
    zeltim::MainSession()->DropConnections();
    const std::string giden_dat = ReadFileContents(FPeriod + "Giden.dat");

    Query().Close();
    // MigrateFileNumbers is given no folder, so the query must already point at the period.
    Query().SetDatabaseName(FPeriod);
    MigrateFileNumbers(Query());
    Query().Close();
    zeltim::MainSession()->DropConnections();

    const TDefinitions gelen = DefinitionsOf(FPeriod, INCOMING_TABLE);
    // DNO is the tenth of the twelve columns, index 9: the redefinition has to change the type
    // without moving the column.
    EXPECT_EQ(gelen.Fields[9], Field("DNO", TFieldType::ftString, 50));
    EXPECT_EQ(gelen.Indexes.size(), 2u);
    EXPECT_EQ(Rows("select DNO from Gelen"),
              c.value ? std::vector<std::string>{c.text} : std::vector<std::string>{});
    // The current register is not redefined: no backup of it, its files as they were.
    EXPECT_FALSE(std::filesystem::exists(FPeriod + "Giden.dbk"));
    EXPECT_EQ(ReadFileContents(FPeriod + "Giden.dat"), giden_dat);
    EXPECT_EQ(Rows("select DNO from Giden"), std::vector<std::string>{"12/3"});
  }
}

}  // namespace
}  // namespace korvadin
