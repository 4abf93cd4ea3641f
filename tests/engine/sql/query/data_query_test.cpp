// The query model: a new query's defaults, freeing a query whose result is its source table's
// own cursor or a cursor of its own, the fixed definition slots, the correlation-name list,
// the source-table comparers and the name writers of columns and source tables.
#include "engine/sql/query/data_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_alias_list.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/records/field_definition.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"
#include "tests/engine/sql/parser/sql_parse_fixture.h"

namespace zeltim::test {
namespace {

// Checks the query model without executing any SQL. Tests build a TDataQuery bare over a
// TQueryStatement, or take one from TSqlParse, whose Query() comes linked to its source tables.
// The cursor tests create the sample table first, attach heap cursors to the query and its source
// table, then judge ownership by which tables stay open. The remaining tests use standalone lists,
// source tables and result fields built on a null owner, so they need neither a parse nor a
// directory.
TEST(DataQuery, CreateSetsTheDocumentedDefaults) {
  TQueryStatement statement;
  TDataQuery query(&statement);
  EXPECT_EQ(query.QueryStatement(), &statement);
  EXPECT_EQ(query.ParentQuery(), nullptr);
  EXPECT_EQ(query.QueryType(), qtNone);
  EXPECT_EQ(query.SubSelectType(), TSubSelectType::stNone);
  EXPECT_EQ(query.MergeType(), TMergeType::mtNone);
  EXPECT_EQ(query.TopRows(), -1);
  // -1 stands for no limit. Zero is a limit of its own and gives an empty result.
  EXPECT_EQ(query.MaxNumOfRows(), -1);
  EXPECT_EQ(query.RangeStart(), -1);
  EXPECT_EQ(query.RangeEnd(), -1);
  EXPECT_EQ(query.IndexPageSize(), 4096);
  EXPECT_EQ(query.BlobBlockSize(), 512);
  EXPECT_EQ(query.UserMajorVersion(), 1);
  EXPECT_EQ(query.UserMinorVersion(), 0);
  EXPECT_EQ(query.LastAutoInc(), -1);
  EXPECT_EQ(query.LocaleID(), 0);
  EXPECT_FALSE(query.OrderByCaseInsensitive());
  EXPECT_TRUE(query.SpaceChars().none());
  EXPECT_TRUE(query.IncludeChars().none());
  EXPECT_EQ(query.DateFormat(), "yyyy-mm-dd");
  EXPECT_EQ(query.TimeFormat(), "hh:mm:ss.zzz ampm");
  EXPECT_EQ(query.DecSeparator(), '.');
  // Asserted, because the next line dereferences the pointer.
  ASSERT_NE(query.StopWords(), nullptr);
  EXPECT_EQ(query.StopWords()->Count(), 0);
  EXPECT_EQ(query.TransactionTables(), nullptr);
  EXPECT_FALSE(query.WantLiveResult());
  EXPECT_FALSE(query.IsOpen());
  EXPECT_EQ(query.MasterSourceTable(), nullptr);
  EXPECT_EQ(query.ResultTable(), nullptr);
  EXPECT_EQ(query.FieldCount(), 0);
  EXPECT_EQ(query.IndexCount(), 0);
  EXPECT_EQ(query.StatementText(), "");
}

using DataQueryCursorTest = CursorTest;

// The in-place result is the source table's own cursor: the source table frees it first and
// the query only forgets it (ASan reports a second free). A result of the query's own is
// closed and freed by the query (the leak check reports it otherwise).
TEST_F(DataQueryCursorTest, DestroyFreesAnInPlaceResultOnceAndAnOwnResult) {
  CreateOrders();
  for (const bool inPlace : {true, false}) {
    // Held on the heap so that reset() can destroy the query at a chosen point, while the
    // directory lives on to be inspected.
    auto parse = std::make_unique<TSqlParse>();
    parse->Parse(std::string("SELECT * FROM ") + SAMPLE_TABLE);
    TSourceTable* source = parse->Query().MasterSourceTable();
    ASSERT_NE(source, nullptr);
    auto* sourceCursor = new TDataCursor(Directory());
    sourceCursor->SetTableName(SAMPLE_TABLE);
    // Attached before it is opened, so the cursor already has an owner if OpenCursor throws.
    source->SetDataCursor(sourceCursor);
    sourceCursor->OpenCursor(false);
    TDataCursor* result = sourceCursor;
    if (!inPlace) {
      // In this pass two cursors are open on the same table, and both must be closed for the
      // directory's list to become empty.
      result = new TDataCursor(Directory());
      result->SetTableName(SAMPLE_TABLE);
      result->OpenCursor(false);
    }
    parse->Query().SetResultTable(result, inPlace);
    EXPECT_EQ(parse->Query().InPlaceResult(), inPlace);
    parse.reset();
    // A cursor left open would keep its table in this list. The streamed flag tells which pass
    // failed.
    EXPECT_TRUE(Directory()->DataTableList().empty()) << inPlace;
  }
}

// Calls CloseResultTable directly instead of destroying the query, because the source table then
// still holds the cursor and its state can be read afterwards.
TEST_F(DataQueryCursorTest, CloseResultTableOnlyForgetsAnInPlaceResult) {
  CreateOrders();
  TSqlParse parse;
  parse.Parse(std::string("SELECT * FROM ") + SAMPLE_TABLE);
  auto* cursor = new TDataCursor(Directory());
  cursor->SetTableName(SAMPLE_TABLE);
  parse.Query().MasterSourceTable()->SetDataCursor(cursor);
  cursor->OpenCursor(false);
  parse.Query().SetResultTable(cursor, true);
  parse.Query().CloseResultTable();
  EXPECT_EQ(parse.Query().ResultTable(), nullptr);
  EXPECT_FALSE(parse.Query().InPlaceResult());
  // The source table's cursor is untouched.
  EXPECT_TRUE(cursor->IsOpen());
}

TEST(DataQuery, StoresIntoTheFixedSlotsAreChecked) {
  TSqlParse parse;
  parse.Parse("SELECT * FROM Gelen");
  TDataQuery& query = parse.Query();
  // Runs Action and reduces an engine error to its code and table name. {0, ""} means nothing was
  // thrown, so a store that goes unrefused shows up as an unequal pair. Other exception types pass
  // through and fail the test.
  auto codeAndTable = [](auto&& Action) -> std::pair<uint16_t, std::string> {
    try {
      Action();
    } catch (const EZELTIMEngineError& E) {
      return {E.ErrorCode(), E.ErrorTableName()};
    }
    return {0, ""};
  };
  using Result = std::pair<uint16_t, std::string>;
  // Slots count from zero, so MAX_QUERY_FIELDS - 1 is the last index. The same MAX_QUERY_FIELDS is
  // valid as a count but refused as an index below.
  query.SetFieldDefinition(MAX_QUERY_FIELDS - 1, std::make_unique<TFieldDefinition>());
  EXPECT_NE(query.FieldDefinition(MAX_QUERY_FIELDS - 1), nullptr);
  query.SetFieldCount(MAX_QUERY_FIELDS);
  EXPECT_EQ(codeAndTable([&] {
              query.SetFieldDefinition(MAX_QUERY_FIELDS, std::make_unique<TFieldDefinition>());
            }),
            Result(ZELTIM_FLDLIMIT, "Gelen"));
  EXPECT_EQ(codeAndTable([&] { query.SetFieldCount(MAX_QUERY_FIELDS + 1); }),
            Result(ZELTIM_FLDLIMIT, "Gelen"));

  query.SetIndexDefinition(TEXT_INDEX_SLOT, std::make_unique<TIndexDefinition>());
  // The full-text definition stored just before does not use up this count: 30 is still accepted.
  query.SetIndexCount(30);
  EXPECT_EQ(codeAndTable([&] {
              query.SetIndexDefinition(MAX_QUERY_INDEXES, std::make_unique<TIndexDefinition>());
            }),
            Result(ZELTIM_INDEXLIMIT, "Gelen"));
  // The 31st secondary index would take the full-text slot.
  EXPECT_EQ(codeAndTable([&] { query.SetIndexCount(31); }), Result(ZELTIM_INDEXLIMIT, "Gelen"));
  TIndexDefinition index;
  // Storing at a position raises KeyFieldCount to that position plus one, here MAX_KEY_FIELDS,
  // although the earlier positions were never set. One position further is refused with the index
  // limit code, not the field limit code.
  query.SetIndexKeyField(index, MAX_KEY_FIELDS - 1, 7, true);
  EXPECT_EQ(index.KeyFields[MAX_KEY_FIELDS - 1], 7);
  EXPECT_EQ(index.KeyFieldCount, MAX_KEY_FIELDS);
  EXPECT_EQ(codeAndTable([&] { query.SetIndexKeyField(index, MAX_KEY_FIELDS, 8, false); }),
            Result(ZELTIM_INDEXLIMIT, "Gelen"));
}

TEST(SourceAliasStringList, FindsAcrossLetterCaseAtTheFirstEqualItem) {
  TSourceAliasStringList list;
  list.Add("a");
  list.Add("B");
  int index = -1;
  EXPECT_TRUE(list.Find("b", index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(list.Find("A", index));
  EXPECT_EQ(index, 0);
  // On a miss Find still sets the index, to the place where the text would go: "aa" sorts after
  // "a" and before "B", which gives 1.
  EXPECT_FALSE(list.Find("aa", index));
  EXPECT_EQ(index, 1);
  // Root case folding, not a Turkish locale: "I" and "i" are one letter.
  list.Add("GIDEN");
  EXPECT_TRUE(list.Find("giden", index));
  // With duplicates off, adding an equal name returns the position of the existing item and leaves
  // the count at 3.
  EXPECT_EQ(list.Add("Giden"), index);
  EXPECT_EQ(list.Count(), 3);
  // With duplicates on, "b" is stored beside "B" at positions 1 and 2. Either position is accepted
  // as the match.
  list.SetDuplicates(true);
  list.Add("b");
  EXPECT_EQ(list.Count(), 4);
  EXPECT_TRUE(list.Find("B", index));
  EXPECT_TRUE(index == 1 || index == 2);
}

TEST(SourceTable, ComparersOrderAscending) {
  TSourceTable first(nullptr), second(nullptr);
  first.SetOutputOrder(1);
  second.SetOutputOrder(2);
  // Equal join orders beside unequal output orders show that each comparer looks at its own key:
  // the join comparer gives 0 where the other gives -1.
  first.SetJoinOrder(3);
  second.SetJoinOrder(3);
  EXPECT_EQ(CompareSourceTablesByOutputOrder(&first, &second), -1);
  EXPECT_EQ(CompareSourceTablesByOutputOrder(&second, &first), 1);
  EXPECT_EQ(CompareSourceTablesByJoinOrder(&first, &second), 0);
}

TEST(SourceTable, TableNameSplitsDirectoryAndDropsTheDataExtension) {
  // The last separator splits the name, and backslashes in the directory become slashes. Only the
  // data extension is dropped, in either letter case, so "Gelen.txt" stays whole. The memory
  // directory comes back in one fixed spelling whatever case was given.
  const struct {
    const char* Given;
    const char* Directory;
    const char* Table;
  } cases[] = {
      {"Gelen", "", "Gelen"},
      {"Gelen.DAT", "", "Gelen"},
      {"Gelen.txt", "", "Gelen.txt"},
      {"c:\\arsiv\\Gelen.dat", "c:/arsiv", "Gelen"},
      {"/var/arsiv//Gelen", "/var/arsiv", "Gelen"},
      {"MEMORY\\Gelen", "Memory", "Gelen"},
  };
  for (const auto& c : cases) {
    TSourceTable table(nullptr);
    table.SetTableName(c.Given);
    EXPECT_EQ(table.DirectoryName(), c.Directory) << c.Given;
    EXPECT_EQ(table.TableName(), c.Table) << c.Given;
    // Without a correlation name the table is known by its bare name.
    EXPECT_EQ(table.AliasName(), c.Table) << c.Given;
  }
  TSourceTable named(nullptr);
  // The correlation name is set first, so this fails if SetTableName overwrites one that already
  // exists.
  named.SetAliasName("g");
  named.SetTableName("Gelen");
  EXPECT_EQ(named.AliasName(), "g");
}

// The result name is filled from the field name while it is still empty. "*" names no single
// column and leaves it empty, "Konu" then fills it, and "Tarih" changes the field name alone.
TEST(ResultField, FieldNameGivesTheResultNameOnlyWhenThereIsNone) {
  TResultField field(nullptr);
  EXPECT_TRUE(field.AutoResultName());
  field.SetFieldName("*");
  EXPECT_EQ(field.ResultName(), "");
  field.SetFieldName("Konu");
  EXPECT_EQ(field.ResultName(), "Konu");
  field.SetFieldName("Tarih");
  EXPECT_EQ(field.FieldName(), "Tarih");
  EXPECT_EQ(field.ResultName(), "Konu");
}

}  // namespace
}  // namespace zeltim::test
