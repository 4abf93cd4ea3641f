// Preparing SELECT statements over small tables: the result each is delivered by (live on the
// source cursor or canned in a table of its own), the result table's fields and indexes, what
// an index answers, the result directory and temporary name, INTO other places, the password
// of an encrypted result, and copying a result into a new table.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "tests/engine/sql/exec/statement_fixture.h"

namespace zeltim::test {
namespace {

// Prepares SQL statements over two small tables and checks what preparation alone settles, as no
// test here executes its prepared statement. The fixture's SetUp builds the tables, Prepare hands
// out a prepared statement, and SelectShape turns that into one line of text, with SelectTypeText
// and SelectKeyText writing its columns and keys, to be compared with a literal. Canned results
// are therefore still empty tables; ExpectSoundTable checks their headers and index trees, and the
// saving test appends rows itself. NamesAndAmounts reads a table back through a cursor of its own,
// so it sees what was stored rather than what a result cursor holds.
std::string SelectTypeText(const TFieldDefinition& Field) {
  switch (Field.DataType) {
    case dtString:
      return "S" + std::to_string(Field.Length);
    case dtInteger:
      return Field.SubType == stAutoInc ? "AI" : "I";
    case dtSmallInt:
      return "SI";
    case dtWord:
      return "W";
    case dtFloat:
      return "F";
    case dtDate:
      return "D";
    case dtTime:
      return "T";
    case dtTimestamp:
      return "TS";
    case dtBoolean:
      return "BO";
    case dtLargeInt:
      return "L";
    case dtBCD:
      return "N" + std::to_string(Field.Decimals);
    case dtBlob:
      return Field.SubType == stMemo ? "M" : "B";
    default:
      return "?" + std::to_string(Field.DataType);
  }
}

// Writes the index name, the key fields in brackets, the flags in the fixed order u, i, d, and the
// compression type after "c". A unique key on descending field 1 and the record identifier, with
// the descending flag set and type 3, gives "(-1,R)udc3".
std::string SelectKeyText(const TIndexDefinition& Index) {
  std::string text = Index.IndexName + "(";
  for (uint8_t i = 0; i < Index.KeyFieldCount; ++i) {
    const uint16_t field = Index.KeyFields[i];
    text += i > 0 ? "," : "";
    text += Index.KeyDescendingFields[i] ? "-" : "";
    // The record identifier and the record hash are no columns of the table, so they get letters
    // that cannot be mistaken for field numbers.
    text += field == RECORD_ID_FIELD_NUM     ? "R"
            : field == RECORD_HASH_FIELD_NUM ? "H"
                                             : std::to_string(field);
  }
  text += ")";
  if (Index.KeyUnique) text += "u";
  if (Index.KeyCaseInsensitive) text += "i";
  if (Index.KeyDescending) text += "d";
  return text + "c" + std::to_string(Index.KeyCompressionType);
}

// "live" or "canned", the result's fields (number, name, type, "=" computed, "h" hidden),
// the live cursor's index or the result table's indexes, and what the preparation found.
std::string SelectShape(TQueryStatement& Statement) {
  TDataQuery& query = *Statement.DataQuery();
  TDataCursor& cursor = *query.ResultTable();
  std::string text = query.IsLiveResult() ? "live" : "canned";
  if (query.InPlaceResult()) text += " inplace";
  text += " |";
  const bool live = query.IsLiveResult();
  // A live cursor is described by its mapped fields, because the table under it may have more
  // columns than the SELECT names. A canned result is described by the physical fields of its own
  // table, which brings in the hidden counts and sums.
  const uint16_t count = live ? cursor.FieldCount() : cursor.PhysicalFieldCount();
  for (uint16_t pos = 1; pos <= count; ++pos) {
    const TFieldDefinition& field =
        live ? *cursor.GetFieldDefinitionByPos(pos) : *cursor.GetPhysicalFieldDefinitionByPos(pos);
    text += " " + std::to_string(field.FieldNum) + ":" + field.FieldName + ":" +
            SelectTypeText(field) + (field.ExpressionField ? "=" : "") + (field.Hidden ? "h" : "");
  }
  text += " |";
  if (live) {
    text += " idx " + std::to_string(cursor.IndexPos());
  } else {
    // Slot 0 is the primary key, which IndexCount does not count, hence the "<=". A result table
    // without further indexes still prints one key, such as "(R)uc0".
    for (uint8_t slot = 0; slot <= cursor.IndexCount(); ++slot) {
      text += " " + SelectKeyText(*cursor.GetIndexDefinition(slot));
    }
  }
  text += " |";
  if (query.SingleRowResult()) text += " single";
  if (query.GroupedResult()) text += " grouped";
  if (query.DistinctResult()) text += " distinct";
  // The number after "simple@" is the index position that answers a lone aggregate: MIN(AMOUNT)
  // gives 2, the position of ByAmount.
  if (query.SimpleFunctionResult()) {
    text += " simple@" + std::to_string(query.SimpleFunctionIndexPos());
  }
  // This is independent of live or canned: with TOP the result is canned and still reports the
  // source index.
  if (query.OrderByExistingIndex()) text += " order@" + std::to_string(query.OrderByIndexPos());
  for (const auto& column : query.ResultFields()) {
    // Only columns that keep a count are listed, as result column, count column and sum column.
    // "n1=5/6" means that column 1 has its count in field 5 and its sum in field 6; "n3=7/0" means
    // a count without a sum column.
    if (column->CountNum() != 0) {
      text += " n" + std::to_string(column->ResultNum()) + "=" +
              std::to_string(column->CountNum()) + "/" + std::to_string(column->SumNum());
    }
  }
  return text;
}

// Fixture with table p, holding three rows, and table u, left empty. The expected texts depend on
// the field numbers and index positions that SetUp produces.
class SelectPreparationTest : public SqlStatementTest {
 protected:
  void SetUp() override {
    // GoogleTest does not call an overridden SetUp by itself, so the base set-up has to be run
    // here, before the directory is used.
    SqlStatementTest::SetUp();
    FPrivate = FDir.Path() + "private/";
    std::filesystem::create_directories(FPrivate);
    FDirectory->DataSession()->SetPrivateDirectory(FPrivate);
    // The column order fixes the field numbers used as bare literals below: NAME is 2, AMOUNT is 4
    // and PARENT is 8. A column added anywhere but at the end would shift them.
    Run("CREATE TABLE p (ID AUTOINC, NAME VARCHAR(10), QTY SMALLINT, AMOUNT INTEGER, "
        "PRICE FLOAT, DAY DATE, NOTE MEMO, PARENT INTEGER, PRIMARY KEY (ID))",
        false);
    // The order of creation fixes the index positions in the expected shapes: the primary key is
    // 0, ByNameCI 1, ByAmount 2 and ByDayDesc 3.
    Run("CREATE NOCASE INDEX ByNameCI ON p (NAME)", false);
    Run("CREATE INDEX ByAmount ON p (AMOUNT)", false);
    Run("CREATE INDEX ByDayDesc ON p (DAY DESC)", false);
    Run("CREATE TABLE u (K INTEGER, W VARCHAR(8))", false);
    // Unlike ByNameCI this index respects case, so it can serve a plain ORDER BY W or MAX(W), as
    // "order@1" and "simple@1" show.
    Run("CREATE INDEX ByW ON u (W)", false);
    AppendRows("p", {{"Ayse", 5, 0}, {"ali", 7, 1}, {"Zeki", 3, 1}});
  }

  // Rows of p: NAME, AMOUNT, PARENT (0 for NULL); ID numbers itself.
  struct TPRow {
    std::string Name;
    int32_t Amount;
    int32_t Parent;
  };
  // Fills only fields 2, 4 and 8 and leaves the others as InitRecord set them, so the table named
  // must have the column layout of p.
  void AppendRows(const std::string& Table, const std::vector<TPRow>& Rows) {
    TDataCursor cursor(FDirectory);
    cursor.SetTableName(Table);
    cursor.OpenCursor(false);
    for (const TPRow& row : Rows) {
      std::vector<uint8_t> buffer(cursor.RecordSize(), 0);
      cursor.InitRecord(buffer.data());
      // Ten characters of VARCHAR(10) and a closing zero. A longer name is cut to 10 bytes, which
      // keeps that zero in place.
      std::vector<char> name(11, 0);
      std::memcpy(name.data(), row.Name.data(), std::min<size_t>(row.Name.size(), 10));
      cursor.PutField(2, buffer.data(), name.data(), false, false);
      cursor.PutField(4, buffer.data(), &row.Amount, false, false);
      // A Parent of 0 is never written, so the field stays as InitRecord left it. A real parent
      // number 0 cannot be expressed by these rows.
      if (row.Parent != 0) cursor.PutField(8, buffer.data(), &row.Parent, false, false);
      cursor.AppendRecord(buffer.data(), true, true, false, false, false);
    }
    cursor.CloseCursor(false);
  }

  TQueryStatement* Prepare(const std::string& Text, bool WantLive = true, int32_t MaxRows = -1) {
    TQueryStatement* statement = NewStatement();
    // Both settings must come before PrepareStatement, which chooses between live and canned by
    // them. "SELECT NAME FROM p" is live by default but canned with WantLive false, and "SELECT ID
    // FROM p" becomes canned with a limit of 1.
    statement->SetWantLiveResult(WantLive);
    statement->SetMaxNumOfRows(MaxRows);
    statement->PrepareStatement(Text, 1, 1);
    return statement;
  }

  // The files in the private folder and the session's own folder in it, but the directory's
  // lock file and the mark of the session's folder.
  std::vector<std::string> PrivateFiles() const {
    std::vector<std::string> names;
    // The walk is recursive because temporary results lie in a subfolder of the private folder;
    // only bare file names are collected, in no fixed order.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FPrivate)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || extension == ".lck" || extension == ".own") continue;
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // The result table's headers and every index tree pass the storage engine's checks.
  static void ExpectSoundTable(TDataCursor& Cursor) {
    // In a helper a failed ASSERT leaves only the helper, so the calling test goes on; the check
    // keeps the code below from using a closed cursor.
    ASSERT_TRUE(Cursor.IsOpen());
    TDataTable& table = *Cursor.DataTable();
    // The headers on disk, which an exclusive table writes when flushed.
    Cursor.FlushBuffers(true, false, true, true, true);
    EXPECT_NO_THROW(table.CheckHeaders());
    // The loop moves the cursor from index to index, so the position is kept here and put back at
    // the end for the caller.
    const uint8_t previous = Cursor.IndexPos();
    for (uint8_t slot = 0; slot <= Cursor.IndexCount(); ++slot) {
      // The position is switched before the tree object is made, so that each round checks the
      // tree of its own slot.
      Cursor.SetIndexPos(slot);
      TIndexTree tree(Cursor, table, &Cursor);
      const int32_t root = tree.GetRootPageNumber();
      // Root page 0 means an index without any page, as in a result with no rows yet, and passes
      // without a walk. The slot is cast because a uint8_t would be printed as a character.
      EXPECT_TRUE(root == 0 || tree.VerifyIndexSubtree(root, nullptr, -1)) << int(slot);
    }
    Cursor.SetIndexPos(previous);
  }

  // Private directory given to the session. It ends in a slash, so names can be appended directly.
  std::string FPrivate;
};

TEST_F(SelectPreparationTest, StatementsAndTheirShapes) {
  // Some cases come in pairs that differ in one point. MAX(W) is answered by index 1, but with
  // LOCALE CODE 1055 the "simple@1" is gone; ORDER BY W likewise changes from live to a canned
  // table with its own key.
  const struct {
    std::string Text;
    std::string Shape;
    // The defaults serve nearly all cases; just two entries near the end set these members, to
    // show a refused live result and a row limit.
    bool WantLive = true;
    int32_t MaxRows = -1;
  } cases[] = {
      {"SELECT * FROM p",
       "live inplace | 1:ID:AI 2:NAME:S10 3:QTY:SI 4:AMOUNT:I 5:PRICE:F 6:DAY:D 7:NOTE:M "
       "8:PARENT:I | idx 0 |"},
      {"SELECT NAME, AMOUNT + 1 AS A1 FROM p WHERE QTY > 1",
       "live inplace | 1:NAME:S10 2:A1:I= 3:Sys__Field__3:Ih | idx 0 |"},
      // Only an index of the order asked gives it: NAME's index ignores case.
      {"SELECT NAME FROM p ORDER BY NAME", "canned | 1:NAME:S10 | (1,R)uc3 |"},
      {"SELECT NAME FROM p ORDER BY NAME NOCASE", "live inplace | 1:NAME:S10 | idx 1 | order@1"},
      {"SELECT AMOUNT FROM p ORDER BY AMOUNT", "live inplace | 1:AMOUNT:I | idx 2 | order@2"},
      {"SELECT AMOUNT FROM p ORDER BY AMOUNT DESC", "canned | 1:AMOUNT:I | (-1,R)udc3 |"},
      {"SELECT DAY, NAME FROM p ORDER BY DAY DESC, NAME",
       "canned | 1:DAY:D 2:NAME:S10 | (-1,2,R)uc3 |"},
      {"SELECT DAY FROM p ORDER BY DAY DESC", "live inplace | 1:DAY:D | idx 3 | order@3"},
      // With TOP the driver's index still gives the order the first rows are taken in.
      {"SELECT AMOUNT FROM p ORDER BY AMOUNT TOP 2", "canned | 1:AMOUNT:I | (1,R)uc3 | order@2"},
      {"SELECT DISTINCT NAME FROM p", "canned | 1:NAME:S10 | (R)uc0 Distinct(H)c1 | distinct"},
      {"SELECT DISTINCT NAME, COUNT(*) FROM p GROUP BY NAME",
       "canned | 1:NAME:S10 2:Count Of *:I | (1,R)uc3 GroupBy(1)c3 | grouped"},
      {"SELECT COUNT(*), SUM(AMOUNT) FROM p",
       "canned | 1:Count Of *:I 2:Sum Of AMOUNT:L | (R)uc0 | single grouped"},
      {"SELECT COUNT(*) FROM p WHERE PARENT = 1",
       "canned | 1:Count Of *:I | (R)uc0 | single grouped simple@0"},
      {"SELECT MIN(AMOUNT) FROM p",
       "canned | 1:Min Of AMOUNT:I | (R)uc0 | single grouped simple@2"},
      {"SELECT MAX(NAME) FROM p", "canned | 1:Max Of NAME:S10 | (R)uc0 | single grouped"},
      {"SELECT MAX(W) FROM u", "canned | 1:Max Of W:S8 | (R)uc0 | single grouped simple@1"},
      {"SELECT MAX(W) FROM u LOCALE CODE 1055", "canned | 1:Max Of W:S8 | (R)uc0 | single grouped"},
      {"SELECT W FROM u ORDER BY W", "live inplace | 1:W:S8 | idx 1 | order@1"},
      {"SELECT W FROM u ORDER BY W LOCALE CODE 1055", "canned | 1:W:S8 | (1,R)uc3 |"},
      {"SELECT NOTE + NOTE AS TWICE FROM p", "canned | 1:TWICE:M | (R)uc0 |"},
      {"SELECT AVG(QTY), NAME, AVG(PRICE), STDDEV(AMOUNT) FROM p GROUP BY NAME",
       "canned | 1:Average Of QTY:I 2:NAME:S10 3:Average Of PRICE:F 4:StdDev Of AMOUNT:F "
       "5:Sys__Avg__Count5:Ih 6:Sys__Avg__Sum6:Lh 7:Sys__Avg__Count7:Ih "
       "8:Sys__StdDev__Count8:Ih 9:Sys__StdDev__Sum9:Fh | (2,R)uc3 GroupBy(2)c3 | grouped "
       "n1=5/6 n3=7/0 n4=8/9"},
      // One key column for each key field of the driver, however often it is selected.
      {"SELECT NAME, ID, ID FROM p TOP 5", "canned | 1:NAME:S10 2:ID:I 3:ID_1:I | (2,R)uc3 |"},
      {"SELECT * INTO R FROM p",
       "canned | 1:ID:I 2:NAME:S10 3:QTY:SI 4:AMOUNT:I 5:PRICE:F 6:DAY:D 7:NOTE:M 8:PARENT:I "
       "| (1,R)uc3 |"},
      {"SELECT NAME FROM p INTERSECT SELECT W FROM u",
       "canned | 1:NAME:S10 2:Sys__Intersect__Mark2:BOh | (R)uc0 |"},
      {"SELECT p.NAME, u.W FROM p, u WHERE p.AMOUNT = u.K",
       "canned | 1:NAME:S10 2:W:S8 | (R)uc0 |"},
      {"SELECT p.ID, q.ID FROM p LEFT OUTER JOIN p q ON q.PARENT = p.ID",
       "canned | 1:ID:I 2:ID_1:I | (1,R)uc3 |"},
      {"SELECT NAME FROM p WHERE AMOUNT IN (SELECT K FROM u)", "canned | 1:NAME:S10 | (R)uc0 |"},
      {"SELECT NAME FROM p", "canned | 1:NAME:S10 | (R)uc0 |", false},
      {"SELECT ID FROM p", "canned | 1:ID:I | (1,R)uc3 |", true, 1},
      {"SELECT @@IDENTITY", "canned | 1:Identity:I | (R)uc0 |"},
  };
  for (const auto& c : cases) {
    TQueryStatement* statement = Prepare(c.Text, c.WantLive, c.MaxRows);
    EXPECT_EQ(SelectShape(*statement), c.Shape) << c.Text;
    // A live result is a cursor on the source table and has no table of its own to check.
    if (!statement->DataQuery()->IsLiveResult()) ExpectSoundTable(*statement->ResultTable());
  }
}

// The NAME and AMOUNT values of a table in physical order, "N" for NULL.
std::string NamesAndAmounts(TDataDirectory* Directory, const std::string& Table,
                            uint16_t NameField = 2, uint16_t AmountField = 4) {
  // A separate cursor is opened on the table, so a test sees stored values, not the buffer of the
  // cursor it edited with. The amount field must be a 32-bit integer, since it is read into an
  // int32_t.
  TDataCursor cursor(Directory);
  cursor.SetTableName(Table);
  cursor.OpenCursor(false);
  // Physical order makes the text independent of any index: after AMOUNT of the first row changes
  // from 5 to 70, that row still comes first.
  cursor.SetIndexPos(PHYSICAL_INDEX_POS);
  cursor.SetToBegin();
  std::vector<uint8_t> buffer(cursor.RecordSize());
  std::string text;
  while (cursor.GetNextRecord(buffer.data()) == 0) {
    // One zero byte more than the field's data size guarantees that the text ends, whatever the
    // field holds.
    std::vector<char> name(cursor.GetFieldDefinitionByNumber(NameField)->DataSize + 1u, 0);
    int32_t amount = 0;
    bool blank = true;
    cursor.GetField(NameField, buffer.data(), name.data(), blank);
    text += (blank ? std::string("N") : std::string(name.data())) + "=";
    cursor.GetField(AmountField, buffer.data(), &amount, blank);
    // Every row ends in a space, the last one too, so the expected texts must end in one as well.
    text += (blank ? std::string("N") : std::to_string(amount)) + " ";
  }
  cursor.CloseCursor(false);
  return text;
}

TEST_F(SelectPreparationTest, ALiveResultReadsAndEditsItsTable) {
  // The mapping numbers the fields as selected: NAME is 1, TENFOLD 2 and AMOUNT 3, whereas AMOUNT
  // is field 4 in p itself.
  TQueryStatement* statement = Prepare("SELECT NAME, AMOUNT * 10 AS TENFOLD, AMOUNT FROM p");
  TDataCursor& live = *statement->ResultTable();
  ASSERT_TRUE(statement->IsLiveResult());
  EXPECT_EQ(live.TableName(), "p");
  // The delivered cursor counts as a client of its table.
  EXPECT_EQ(live.DataTable()->ClientUseCount(), 1);
  // A live result can be read straight after preparation, without executing the statement.
  live.SetToBegin();
  std::vector<uint8_t> buffer(live.RecordSize());
  ASSERT_EQ(live.GetNextRecord(buffer.data()), 0);
  // The computed column reads the table's AMOUNT, which the mapping shows as field 3.
  int32_t value = 0;
  bool blank = true;
  live.GetField(2, buffer.data(), &value, blank);
  EXPECT_FALSE(blank);
  EXPECT_EQ(value, 50);
  ASSERT_EQ(live.GetCurrentRecord(buffer.data(), true), 0);
  const int32_t amount = 70;
  live.PutField(3, buffer.data(), &amount, false, false);
  // The computed column is worked out from the record buffer: 70 * 10 gives 700 although
  // ModifyRecord has not yet stored anything.
  live.GetField(2, buffer.data(), &value, blank);
  EXPECT_EQ(value, 700);
  live.ModifyRecord(buffer.data(), true, true, false);
  // Read through another cursor, this shows that the edit reached p and not a copy.
  EXPECT_EQ(NamesAndAmounts(FDirectory, "p"), "Ayse=70 ali=7 Zeki=3 ");

  // A field only an expression reads is a hidden field of the mapping.
  TDataCursor& computed = *Prepare("SELECT AMOUNT - 1 AS LESS FROM p")->ResultTable();
  computed.SetToBegin();
  std::vector<uint8_t> row(computed.RecordSize());
  ASSERT_EQ(computed.GetNextRecord(row.data()), 0);
  computed.GetField(1, row.data(), &value, blank);
  // The first row now holds 70 from the edit above, so the expected value is 69 and not 4.
  EXPECT_EQ(value, 69);
}

TEST_F(SelectPreparationTest, ResultsGoWhereIntoPointsAndReplaceTables) {
  // The part before the backslash selects the in-memory directory and the rest is the table name,
  // so the result is called just "R".
  TQueryStatement* memory = Prepare("SELECT NAME INTO \"Memory\\R\" FROM p");
  EXPECT_TRUE(memory->DataQuery()->ResultDataDirectory()->InMemory());
  EXPECT_EQ(memory->ResultTable()->TableName(), "R");
  EXPECT_FALSE(memory->ResultTable()->Temporary());

  const std::string other = FDir.Path() + "other/";
  std::filesystem::create_directories(other);
  TQueryStatement* elsewhere = Prepare("SELECT NAME INTO \"" + other + "R2\" FROM p");
  EXPECT_TRUE(std::filesystem::exists(other + "R2.dat"));
  delete elsewhere;
  // Deleting the statement does not remove a table named by INTO, in contrast to a temporary
  // result, whose files go with it.
  EXPECT_TRUE(std::filesystem::exists(other + "R2.dat"));

  Run("CREATE TABLE old (X INTEGER)", false);
  TQueryStatement* replacing = Prepare("SELECT NAME, AMOUNT INTO old FROM p");
  // The old column X is absent from the shape: the existing table was replaced as a whole, not
  // extended.
  EXPECT_EQ(SelectShape(*replacing), "canned | 1:NAME:S10 2:AMOUNT:I | (R)uc0 |");

  // A table in use is refused by its directory and left whole, its password forgotten too.
  const auto error =
      EngineErrorOf([&] { Prepare("SELECT * INTO p FROM p ENCRYPTED WITH 'never kept'"); });
  // The later lines read the optional, so the test must stop here if no error was raised.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->ErrorCode(), ZELTIM_OSEACCES);
  EXPECT_FALSE(FDirectory->DataSession()->CheckForPassword("never kept"));
  EXPECT_EQ(NamesAndAmounts(FDirectory, "p"), "Ayse=5 ali=7 Zeki=3 ");
}

TEST_F(SelectPreparationTest, AnEncryptedResultLeavesTheSessionWithoutItsPassword) {
  TQueryStatement* statement = Prepare("SELECT NAME INTO E FROM p ENCRYPTED WITH 'secret'");
  EXPECT_TRUE(statement->ResultTable()->Encrypted());
  // The result table is open and encrypted at this point, yet the session no longer knows the
  // password that INTO used.
  EXPECT_FALSE(FDirectory->DataSession()->CheckForPassword("secret"));
  // A password the session held before stays.
  FDirectory->DataSession()->AddPassword("known");
  Prepare("SELECT NAME INTO E2 FROM p ENCRYPTED WITH 'known'");
  EXPECT_TRUE(FDirectory->DataSession()->CheckForPassword("known"));
}

TEST_F(SelectPreparationTest, ATemporaryResultGoesWithItsStatement) {
  // No index gives this order, so the result is canned, and without INTO it becomes a temporary
  // table.
  TQueryStatement* statement = Prepare("SELECT NAME FROM p ORDER BY NAME");
  TDataCursor& result = *statement->ResultTable();
  EXPECT_TRUE(result.Temporary());
  EXPECT_EQ(result.ErrorTableName(), "query (" + result.TableName() + ")");
  EXPECT_TRUE(statement->DataQuery()->ResultDataDirectory()->Directory().starts_with(
      FPrivate + "zeltim-tmp-"));
  // Shows that files did exist; without this the empty list after the delete would prove nothing.
  EXPECT_FALSE(PrivateFiles().empty());
  delete statement;
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});
}

TEST_F(SelectPreparationTest, RefusalsOfTheClauses) {
  std::string names = "QTY";
  // The loop adds 126 names to the first one, making exactly the 127 allowed; the refused cases
  // append one more for 128.
  for (int i = 1; i < 127; ++i) names += ", QTY";
  const struct {
    std::string Text;
    std::string Message;  // empty: accepted
  } cases[] = {
      {"SELECT NAME FROM p HAVING NAME = 'x'",
       "A GROUP BY clause must exist in order to use the HAVING clause"},
      // A key holds the 127 items and the record identifier.
      {"SELECT QTY, COUNT(*) FROM p GROUP BY " + names, ""},
      {"SELECT QTY, COUNT(*) FROM p GROUP BY " + names + ", QTY",
       "Maximum number of GROUP BY columns (127) exceeded"},
      {"SELECT QTY FROM p ORDER BY " + names, ""},
      {"SELECT QTY FROM p ORDER BY " + names + ", QTY",
       "Maximum number of ORDER BY columns (127) exceeded"},
  };
  for (const auto& c : cases) {
    const auto error = EngineErrorOf([&] { Prepare(c.Text); });
    if (c.Message.empty()) {
      // GoogleTest evaluates the streamed message only when the check fails, which is when the
      // error holds a value, so reading it here cannot hit an empty optional.
      EXPECT_FALSE(error.has_value()) << c.Text << ": " << error->ErrorMessage();
    } else {
      ASSERT_TRUE(error.has_value()) << c.Text;
      EXPECT_EQ(error->ErrorCode(), ZELTIM_SQLPARSE);
      // Only the beginning is compared, so the message may carry further text after the expected
      // words.
      EXPECT_EQ(error->ErrorMessage().substr(0, c.Message.size()), c.Message) << c.Text;
    }
  }
}

TEST_F(SelectPreparationTest, ASubSelectOnTheChangedTableIsCanned) {
  // What decides is whether the sub-select reads the table being changed, not how that table is
  // spelled: the third case names p by its full path and is canned too. The SELECT that feeds an
  // INSERT follows the same rule.
  const struct {
    std::string Text;
    bool Live;
  } cases[] = {
      // Live, the rows a DELETE removes would change what the later rows are tested against.
      {"DELETE FROM p WHERE PARENT IN (SELECT ID FROM p)", false},
      {"DELETE FROM u WHERE K IN (SELECT AMOUNT FROM p)", true},
      {"DELETE FROM p WHERE PARENT IN (SELECT AMOUNT FROM \"" + FDir.Path() + "p\")", false},
      {"UPDATE p SET QTY = 1 WHERE AMOUNT IN (SELECT AMOUNT FROM p)", false},
      {"INSERT INTO p SELECT * FROM p", false},
      {"INSERT INTO u SELECT AMOUNT, NAME FROM p", true},
      // A SELECT changes nothing.
      {"SELECT NAME FROM p WHERE AMOUNT IN (SELECT AMOUNT FROM p)", true},
  };
  for (const auto& c : cases) {
    TQueryStatement* statement = Prepare(c.Text);
    // The SELECT of an INSERT counts as a sub-query as well, so every case has exactly one, and
    // SubQuery(0) below is valid.
    ASSERT_EQ(statement->DataQuery()->SubQueryCount(), 1u) << c.Text;
    EXPECT_EQ(statement->DataQuery()->SubQuery(0)->IsLiveResult(), c.Live) << c.Text;
  }
}

TEST_F(SelectPreparationTest, ResultsAreSavedWithTheirVisibleColumns) {
  TQueryStatement* live = Prepare("SELECT NAME, AMOUNT FROM p");
  ASSERT_TRUE(live->IsLiveResult());
  live->SaveResultToTable("", "saved", false);
  // The saved table has the columns of the SELECT list, so NAME is field 1 and AMOUNT field 2, not
  // 2 and 4 as in p.
  EXPECT_EQ(NamesAndAmounts(FDirectory, "saved", 1, 2), "Ayse=5 ali=7 Zeki=3 ");

  TQueryStatement* grouped =
      Prepare("SELECT NAME, SUM(AMOUNT) AS TOTAL, AVG(QTY) FROM p GROUP BY NAME");
  TDataCursor& result = *grouped->ResultTable();
  // Rows as execution leaves them, the hidden AVG count and sum included.
  for (const auto& [name, total] :
       std::vector<std::pair<std::string, int64_t>>{{"Ayse", 5}, {"Zeki", 3}}) {
    std::vector<uint8_t> buffer(result.RecordSize(), 0);
    result.InitRecord(buffer.data());
    std::vector<char> text(11, 0);
    std::memcpy(text.data(), name.data(), name.size());
    result.PutField(1, buffer.data(), text.data(), false, false);
    result.PutField(2, buffer.data(), &total, false, false);
    const int32_t count = 1;
    // Three columns are visible, so the hidden ones start at field 4, which is the count belonging
    // to AVG(QTY).
    result.PutField(4, buffer.data(), &count, false, false);
    result.AppendRecord(buffer.data(), true, true, false, false, false);
  }
  // Checked again with rows present, so the key trees are now walked instead of being skipped as
  // empty.
  ExpectSoundTable(result);
  grouped->SaveResultToTable(FDir.Path(), "totals", false);
  TDataCursor saved(FDirectory);
  saved.SetTableName("totals");
  saved.OpenCursor(false);
  // Only the three selected columns are saved; the hidden fields from number 4 on stay behind.
  ASSERT_EQ(saved.PhysicalFieldCount(), 3);
  EXPECT_EQ(saved.GetPhysicalFieldDefinitionByPos(2)->FieldName, "TOTAL");
  EXPECT_EQ(saved.GetPhysicalFieldDefinitionByPos(3)->FieldName, "Average Of QTY");
  // The rows come back in the order they were appended, so the expected text does not rest on any
  // key of the saved table.
  saved.SetIndexPos(PHYSICAL_INDEX_POS);
  saved.SetToBegin();
  std::vector<uint8_t> row(saved.RecordSize());
  std::string rows;
  while (saved.GetNextRecord(row.data()) == 0) {
    char name[11] = {};
    int64_t total = 0;
    bool blank = true;
    saved.GetField(1, row.data(), name, blank);
    saved.GetField(2, row.data(), &total, blank);
    rows += std::string(name) + "=" + std::to_string(total) + " ";
  }
  EXPECT_EQ(rows, "Ayse=5 Zeki=3 ");
  saved.CloseCursor(false);
}

TEST_F(SelectPreparationTest, TablesLastAutoIncNamesAreOpenedAndRefreshed) {
  // The table is named as a text argument, not in FROM, and gets a cursor of its own in both
  // cases: in the first p is also the source, in the second only u is.
  for (const std::string text : {"SELECT LASTAUTOINC('p') AS L, NAME FROM p",
                                 "SELECT W FROM u WHERE K > IDENT_CURRENT('p') ORDER BY W DESC"}) {
    TQueryStatement* statement = Prepare(text);
    TDataQuery& query = *statement->DataQuery();
    ASSERT_EQ(query.ExtraTableCount(), 1u) << text;
    TDataCursor* cursor = query.ExtraTable(0)->DataCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->IsOpen()) << text;
    EXPECT_TRUE(cursor->ReadOnly()) << text;
    EXPECT_NO_THROW(query.RefreshExtraTables());
    // Closing the cursor behind the query's back is what makes the next refresh fail: the same
    // call passed just above while the cursor was open.
    cursor->CloseCursor(false);
    const auto error = EngineErrorOf([&] { query.RefreshExtraTables(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->ErrorCode(), ZELTIM_SQLEXEC);
    EXPECT_EQ(error->ErrorMessage(), "Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
  }
}

}  // namespace
}  // namespace zeltim::test
