// CREATE TABLE and CREATE INDEX statements against the cursor operations they stand for:
// random statement texts create what the same definitions handed straight to CreateTable
// create, refused ones raise the same code; the index items' slots; the limits; IF NOT
// EXISTS; the full-text clause and its word lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/values/field_types.h"
#include "tests/engine/sql/exec/definition_fixture.h"

namespace zeltim::test {
namespace {

// One random table: its statement text and the definitions handed straight to the cursor.
struct TRandomTable {
  std::string Sql;
  std::vector<TFieldDefinition> Fields;
  // The primary index, the secondary ones from slot 1 on, and the text index in a slot of its own.
  TDataCursor::TIndexDefinitionArray Indexes{};
  // Counts the secondary indexes only; neither the primary nor the text index is included.
  uint8_t IndexCount = 0;
  // From here on the initial values are what a statement without the matching clause has to
  // produce.
  int32_t IndexPageSize = 4096;
  int32_t BlobBlockSize = 512;
  uint16_t Major = 1;
  uint16_t Minor = 0;
  int32_t LastAutoInc = -1;
  std::string Description;
  // Set when the text holds more than one PRIMARY KEY. The definitions have a single primary slot
  // and cannot express that, so such a table is checked by its error code alone.
  bool TwoPrimaryKeys = false;
};

struct TColumnType {
  const char* Sql;
  uint8_t DataType;
  uint8_t SubType;
  uint16_t Length;
};

const TColumnType COLUMN_TYPES[] = {
    {"INTEGER", dtInteger, stNone, 0},     {"SMALLINT", dtSmallInt, stNone, 0},
    {"VARCHAR(20)", dtString, stNone, 20}, {"CHAR(8)", dtString, stFixedChar, 8},
    {"FLOAT", dtFloat, stNone, 0},         {"DATE", dtDate, stNone, 0},
    {"BOOLEAN", dtBoolean, stNone, 0},     {"AUTOINC", dtInteger, stAutoInc, 0},
    {"MEMO", dtBlob, stMemo, 0},           {"BLOB", dtBlob, stNone, 0}};

// An index in the order the statement names it, before it has a slot: which slot it gets depends
// on all the items together.
struct TIndexItem {
  TIndexDefinition Definition;
  bool Primary = false;
};

// Each random choice writes its words into the text and its effect into the definitions side by
// side, so the two must be changed together. Index items are gathered on the way and get their
// slots at the end, once it is known which one is primary.
TRandomTable MakeRandomTable(std::mt19937& Random, const std::string& Name) {
  auto chance = [&](int Percent) { return int(Random() % 100) < Percent; };
  TRandomTable table;
  std::vector<TIndexItem> items;
  table.Sql = "CREATE TABLE \"" + Name + "\" (";
  const int columns = 1 + int(Random() % 6);
  // Field numbers, which start at 1: the column of number n is Fields[n - 1].
  std::vector<uint16_t> keyable;
  std::vector<uint16_t> texts;
  for (int c = 0; c < columns; ++c) {
    const TColumnType& type = COLUMN_TYPES[Random() % std::size(COLUMN_TYPES)];
    TFieldDefinition field;
    field.FieldNum = uint16_t(c + 1);
    // Now and then a name past the 60 characters a field keeps.
    field.FieldName =
        chance(10) ? "Column" + std::string(60, char('a' + c)) : "C" + std::to_string(c);
    field.DataType = type.DataType;
    field.SubType = type.SubType;
    field.Length = type.Length;
    std::string sql = "\"" + field.FieldName + "\" " + type.Sql;
    // The text above keeps the full name of 66 characters while the definition gets the first 60,
    // so the statement has to do the same cut. Everything written later uses the short name.
    field.FieldName.resize(std::min<size_t>(field.FieldName.size(), 60));
    if (chance(30)) {
      sql += " DESCRIPTION 'about " + std::to_string(c) + "'";
      field.Description = "about " + std::to_string(c);
    }
    if (chance(25)) {
      sql += " NOT NULL";
      field.Required = true;
    }
    const bool blob = type.DataType == dtBlob;
    // The PRIMARY KEY list below takes no BLOB columns, but the column option that follows can
    // still fall on one. If the engine refuses such a set, both ways must give the same code.
    if (!blob) keyable.push_back(field.FieldNum);
    if (type.DataType == dtString || type.SubType == stMemo) texts.push_back(field.FieldNum);
    if (chance(25)) {
      TIndexItem item;
      item.Primary = chance(40);
      sql += item.Primary ? " PRIMARY KEY" : " UNIQUE";
      // A UNIQUE column's index is named after the column, a primary key has no name, and only the
      // UNIQUE one sets KeyUnique.
      item.Definition.IndexName = item.Primary ? "" : field.FieldName;
      item.Definition.KeyUnique = !item.Primary;
      item.Definition.KeyFieldCount = 1;
      item.Definition.KeyFields[0] = field.FieldNum;
      items.push_back(item);
    }
    // AUTOINC is a dtInteger too, so the subtype has to be checked to leave it out.
    if (type.DataType == dtInteger && type.SubType == stNone && chance(30)) {
      sql += " DEFAULT 7 MIN -3 MAX 99";
      field.Default = "7";
      field.Minimum = "-3";
      field.Maximum = "99";
    }
    if (type.DataType == dtString && chance(30)) {
      sql += " CHARCASE UPPER";
      field.CharCase = fcUpperCase;
    }
    if (blob && chance(40)) {
      sql += " COMPRESS 6";
      field.Compression = 6;
    }
    // The list stays open after each column; without a PRIMARY KEY item the last two characters
    // are cut off again.
    table.Sql += sql + ", ";
    table.Fields.push_back(field);
  }
  // Whether the last thing written is a column, whose options a DESCRIPTION would continue.
  bool columnLast = true;
  // With nothing but BLOB columns keyable is empty, and the remainder below would divide by zero.
  if (chance(40) && !keyable.empty()) {
    columnLast = false;
    TIndexItem item;
    item.Primary = true;
    std::string sql = "PRIMARY KEY (";
    const size_t count = 1 + Random() % std::min<size_t>(keyable.size(), 3);
    for (size_t k = 0; k < count; ++k) {
      // RecordID now and then as the last key column.
      const bool recordId = k + 1 == count && chance(20);
      // The key takes the first count keyable columns in turn, so none appears twice. RecordID's
      // number is no place in Fields, hence the separate name for it.
      const uint16_t fieldNum = recordId ? RECORD_ID_FIELD_NUM : keyable[k];
      const bool descending = chance(30);
      sql += std::string(k > 0 ? ", " : "") + "\"" +
             (recordId ? std::string("RecordID") : table.Fields[fieldNum - 1].FieldName) + "\"" +
             (descending ? " DESC" : "");
      item.Definition.KeyFields[k] = fieldNum;
      item.Definition.KeyDescendingFields[k] = descending;
      // One descending column is enough to set the flag of the whole index.
      item.Definition.KeyDescending = item.Definition.KeyDescending || descending;
    }
    item.Definition.KeyFieldCount = uint8_t(count);
    sql += ")";
    if (chance(50)) {
      sql += " COMPRESS FULL";
      item.Definition.KeyCompressionType = KEY_COMPRESSION_BOTH;
    }
    if (chance(30)) {
      sql += " NOKEYSTATS";
      item.Definition.NoKeyStatistics = true;
    }
    table.Sql += sql + " ";
    items.push_back(item);
  } else {
    // The list ends without a trailing comma.
    table.Sql.resize(table.Sql.size() - 2);
    table.Sql += " ";
  }
  if (!texts.empty() && chance(40)) {
    table.Sql += "TEXT INDEX (\"" + table.Fields[texts[0] - 1].FieldName + "\") ";
    columnLast = false;
    // The text index goes straight to its slot and not into items, so it neither competes for the
    // primary slot nor raises IndexCount. The clause gives only the column; the name, compression
    // and missing statistics are what the statement must fill in itself.
    TIndexDefinition& text = table.Indexes[TEXT_INDEX_POS];
    text.IndexName = "Sys Text";
    text.KeyCompressionType = KEY_COMPRESSION_BOTH;
    text.NoKeyStatistics = true;
    text.KeyFieldCount = 1;
    text.KeyFields[0] = texts[0];
  }
  // After a column without a comma the words would be the column's description.
  if (chance(30) && !columnLast) {
    table.Sql += "DESCRIPTION 'random table' ";
    table.Description = "random table";
  }
  if (chance(30)) {
    // Neither size is the default 4096, so a clause that was ignored would show as a difference.
    // The clauses below also pick values other than their defaults.
    table.IndexPageSize = chance(50) ? 1024 : 8192;
    table.Sql += "INDEX PAGE SIZE " + std::to_string(table.IndexPageSize) + " ";
  }
  if (chance(30)) {
    table.BlobBlockSize = 1024;
    table.Sql += "BLOB BLOCK SIZE 1024 ";
  }
  if (chance(30)) {
    table.Major = 4;
    table.Sql += "USER MAJOR VERSION 4 ";
  }
  if (chance(30)) {
    table.Minor = 9;
    table.Sql += "USER MINOR VERSION 9 ";
  }
  if (chance(30)) {
    table.LastAutoInc = 500;
    table.Sql += "LAST AUTOINC 500 ";
  }
  table.Sql += ")";

  // A PRIMARY KEY item is the primary index wherever it stands; without one the first item.
  int primary = -1;
  // The first PRIMARY KEY wins, and the loop goes on only to notice a second one.
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].Primary) continue;
    if (primary >= 0) table.TwoPrimaryKeys = true;
    if (primary < 0) primary = int(i);
  }
  if (items.empty()) {
    table.Indexes[PRIMARY_INDEX_POS] = MakeAutoPrimaryIndex();
  } else {
    if (primary < 0) primary = 0;
    // For the items UNIQUE a, PRIMARY KEY b, UNIQUE c, primary is 1: b goes to slot 0, then a to
    // slot 1 and c to slot 2. The count is raised before use, which keeps slot 0 free for the
    // primary.
    table.Indexes[PRIMARY_INDEX_POS] = items[size_t(primary)].Definition;
    for (size_t i = 0; i < items.size(); ++i) {
      if (int(i) != primary) table.Indexes[++table.IndexCount] = items[i].Definition;
    }
  }
  return table;
}

class CreateTableStatement : public SqlDefinitionTest {
 protected:
  // Creates the table without any SQL and returns the engine's error code, or 0, in the same form
  // as RunCode, so that the two can be compared directly.
  uint16_t CreateDirectly(const std::string& Name, TRandomTable& Table) {
    TDataCursor& cursor = Cursor(Name);
    cursor.SetExclusive(true);
    const auto error = EngineErrorOf([&] {
      cursor.CreateTable(0, Table.Major, Table.Minor, false, "", Table.Description,
                         Table.IndexPageSize, Table.BlobBlockSize, Table.LastAutoInc, nullptr, {},
                         {}, false, Table.Fields, Table.IndexCount, Table.Indexes, false);
    });
    return error ? error->ErrorCode() : 0;
  }
};

TEST_F(CreateTableStatement, RandomTextsCreateWhatTheirDefinitionsCreate) {
  std::mt19937 random(20261213);
  int created = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string sqlName = "s" + std::to_string(round);
    const std::string directName = "d" + std::to_string(round);
    TRandomTable table = MakeRandomTable(random, sqlName);
    SCOPED_TRACE(table.Sql);
    const uint16_t sqlCode = RunCode(table.Sql);
    // This has to come before CreateDirectly, which would create the table with the first key and
    // report no error.
    if (table.TwoPrimaryKeys) {
      EXPECT_EQ(sqlCode, ZELTIM_PRIMARYKEYREDEFINE);
      continue;
    }
    // Refusals count as agreement too, as long as both ways give the same code; then there are no
    // tables whose shapes could be compared.
    ASSERT_EQ(sqlCode, CreateDirectly(directName, table));
    if (sqlCode != 0) continue;
    ++created;
    EXPECT_EQ(Shape(sqlName), Shape(directName));
  }
  // Most random sets are sound: the comparison ran on real tables.
  EXPECT_GT(created, 30);
}

TEST_F(CreateTableStatement, IndexItemsTakeTheirSlots) {
  struct TCase {
    const char* Sql;
    std::vector<std::string> Names;  // slot 0 first, then the secondary slots
    // The first key field of slot 0: a column's number counted from 1, or RecordID's when no item
    // names a key.
    uint16_t PrimaryKeyField;
  };
  const TCase cases[] = {
      {"CREATE TABLE t0 (a INTEGER)", {""}, RECORD_ID_FIELD_NUM},
      {"CREATE TABLE t1 (a INTEGER UNIQUE, b INTEGER)", {""}, 1},
      {"CREATE TABLE t2 (a INTEGER UNIQUE, b INTEGER, PRIMARY KEY (b))", {"", "a"}, 2},
      {"CREATE TABLE t3 (a INTEGER UNIQUE, b INTEGER PRIMARY KEY, c INTEGER UNIQUE)",
       {"", "a", "c"},
       2},
      {"CREATE TABLE t4 (a INTEGER, PRIMARY KEY (RecordID))", {""}, RECORD_ID_FIELD_NUM},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    ASSERT_EQ(RunCode(c.Sql), 0);
    // "CREATE TABLE " is 13 characters long, so this cuts the name out of the text; the names in
    // the cases must have exactly two characters.
    TDataCursor& cursor = Cursor(std::string(c.Sql).substr(13, 2));
    cursor.OpenCursor(false);
    // IndexCount leaves out the primary index, which Names lists first.
    ASSERT_EQ(cursor.IndexCount() + 1u, c.Names.size());
    for (size_t slot = 0; slot < c.Names.size(); ++slot) {
      EXPECT_EQ(cursor.GetIndexDefinition(uint8_t(slot))->IndexName, c.Names[slot]);
    }
    EXPECT_EQ(cursor.GetIndexDefinition(0)->KeyFields[0], c.PrimaryKeyField);
    cursor.CloseCursor(false);
  }
  EXPECT_EQ(RunCode("CREATE TABLE t5 (a INTEGER PRIMARY KEY, b INTEGER, PRIMARY KEY (b))"),
            ZELTIM_PRIMARYKEYREDEFINE);
  EXPECT_EQ(RunCode("CREATE TABLE t6 (a INTEGER, PRIMARY KEY (nothing))"), ZELTIM_SQLPARSE);
  EXPECT_FALSE(FDirectory->DataTableExists("t5", false, false));
}

TEST_F(CreateTableStatement, MoreItemsThanTheSlotsHoldAreRefused) {
  // Writes the columns c0, c1 and so on, each with Option behind its type; with " UNIQUE" every
  // column brings one index item.
  auto columns = [](int Count, const char* Option) {
    std::string sql;
    for (int i = 0; i < Count; ++i)
      sql += (i > 0 ? ", c" : "c") + std::to_string(i) + " INTEGER" + Option;
    return sql;
  };
  EXPECT_EQ(RunCode("CREATE TABLE f (" + columns(1025, "") + ")"), ZELTIM_FLDLIMIT);
  // Slot 0 and 30 secondary slots: a 32nd index item has no slot.
  EXPECT_EQ(RunCode("CREATE TABLE i (" + columns(32, " UNIQUE") + ")"), ZELTIM_INDEXLIMIT);
  // The key names c0 to c128, and the table below has all 129 of them, so the refusal comes from
  // their number and not from an unknown column.
  std::string keys;
  for (int i = 0; i < 129; ++i) keys += (i > 0 ? ", c" : "c") + std::to_string(i);
  EXPECT_EQ(RunCode("CREATE TABLE k (" + columns(129, "") + ", PRIMARY KEY (" + keys + "))"),
            ZELTIM_INDEXLIMIT);
  for (const char* name : {"f", "i", "k"})
    EXPECT_FALSE(FDirectory->DataTableExists(name, false, false));
}

TEST_F(CreateTableStatement, IfNotExistsLeavesAnExistingTableAlone) {
  ASSERT_EQ(RunCode("CREATE TABLE t (a INTEGER)"), 0);
  const std::vector<std::string> before = {ReadFileContents(FilePath("t.dat")),
                                           ReadFileContents(FilePath("t.idx"))};
  // The columns differ from those of the existing table, so replacing it would change the files
  // compared below.
  EXPECT_EQ(RunCode("CREATE TABLE IF NOT EXISTS t (b VARCHAR(9), c INTEGER)"), 0);
  EXPECT_EQ(RunCode("CREATE TABLE t (b VARCHAR(9))"), ZELTIM_TABLEEXISTS);
  EXPECT_EQ((std::vector<std::string>{ReadFileContents(FilePath("t.dat")),
                                      ReadFileContents(FilePath("t.idx"))}),
            before);
}

TEST_F(CreateTableStatement, OnlyStopWordsReplaceTheStopWordList) {
  ASSERT_EQ(RunCode("CREATE TABLE plain (a MEMO, TEXT INDEX (a))"), 0);
  ASSERT_EQ(RunCode("CREATE TABLE spaced (a MEMO, TEXT INDEX (a) SPACE CHARS '-')"), 0);
  ASSERT_EQ(RunCode("CREATE TABLE worded (a MEMO, TEXT INDEX (a) STOP WORDS 'x y')"), 0);
  const TTableShape plain = Shape("plain");
  const TTableShape spaced = Shape("spaced");
  // SPACE CHARS alone keeps the engine's stop words.
  EXPECT_FALSE(plain.StopWords.empty());
  EXPECT_EQ(spaced.StopWords, plain.StopWords);
  EXPECT_NE(spaced.Chars, plain.Chars);
  // The list is kept with a space after each word, also after the last.
  EXPECT_EQ(Shape("worded").StopWords, "x y ");
  EXPECT_EQ(plain.Indexes.back(), spaced.Indexes.back());
}

TEST_F(CreateTableStatement, CreateIndexBuildsWhatAddSecondaryIndexBuilds) {
  ASSERT_EQ(RunCode("CREATE TABLE s (a INTEGER, b VARCHAR(10))"), 0);
  ASSERT_EQ(RunCode("CREATE TABLE d (a INTEGER, b VARCHAR(10))"), 0);
  ASSERT_EQ(
      RunCode("CREATE UNIQUE NOCASE INDEX ix ON s (b DESC, RecordID) COMPRESS DUPBYTE NOKEYSTATS"),
      0);
  // The same index as the statement above, written by hand: DUPBYTE stands for
  // KEY_COMPRESSION_LEAD, b is field 2, and its DESC sets both its own flag and that of the index.
  TIndexDefinition index;
  index.IndexName = "ix";
  index.KeyUnique = true;
  index.KeyCaseInsensitive = true;
  index.KeyCompressionType = KEY_COMPRESSION_LEAD;
  index.NoKeyStatistics = true;
  index.KeyDescending = true;
  index.KeyFieldCount = 2;
  index.KeyFields[0] = 2;
  index.KeyDescendingFields[0] = true;
  index.KeyFields[1] = RECORD_ID_FIELD_NUM;
  TDataCursor& direct = Cursor("d");
  // Exclusive use is asked for before the cursor opens, and the cursor is closed again before
  // Shape reads the table.
  direct.SetExclusive(true);
  direct.OpenCursor(false);
  direct.AddSecondaryIndex(index, false, false, false);
  direct.CloseCursor(false);
  EXPECT_EQ(Shape("s"), Shape("d"));

  EXPECT_EQ(RunCode("CREATE INDEX ix ON s (a)"), ZELTIM_INDEXEXISTS);
  // The key differs from that of the existing ix, so the last comparison would show whether this
  // statement had replaced the index.
  EXPECT_EQ(RunCode("CREATE INDEX IF NOT EXISTS ix ON s (a)"), 0);
  EXPECT_EQ(RunCode("CREATE INDEX iy ON s (nothing)"), ZELTIM_SQLPARSE);
  EXPECT_EQ(Shape("s"), Shape("d"));
}

TEST_F(CreateTableStatement, APathPartNamesTheDirectory) {
  const std::string other = FilePath("other");
  ASSERT_TRUE(std::filesystem::create_directory(other));
  EXPECT_EQ(RunCode("CREATE TABLE \"" + other + "/p\" (a INTEGER)"), 0);
  EXPECT_TRUE(std::filesystem::exists(other + "/p.dat"));
  // The table belongs to the folder named in the statement and must not turn up in the session's
  // own directory.
  EXPECT_FALSE(FDirectory->DataTableExists("p", false, false));
  EXPECT_EQ(RunRows("DROP TABLE \"" + other + "/p\""), 0);
  EXPECT_FALSE(std::filesystem::exists(other + "/p.dat"));

  // The in-memory directory: nothing reaches the folder.
  EXPECT_EQ(RunCode("CREATE TABLE Memory\\m (a INTEGER)"), 0);
  // The directory's name is matched without regard to case, so this is the table just created.
  EXPECT_EQ(RunCode("CREATE TABLE memory\\m (a INTEGER)"), ZELTIM_TABLEEXISTS);
  EXPECT_FALSE(FDirectory->DataTableExists("m", false, false));
  EXPECT_EQ(RunCode("DROP TABLE Memory\\m"), 0);
  EXPECT_EQ(RunCode("CREATE TABLE IF NOT EXISTS Memory\\m (a INTEGER)"), 0);
}

}  // namespace
}  // namespace zeltim::test
