/*
 * Feeds delimited text to the table import and checks the records, field lists, errors and
 * progress that come out. A test creates one ledger table, builds a field list with Columns,
 * passes text and list to Import, then compares the returned count and the rows read back by
 * ReadLedger. Where several texts share one cursor, the table is emptied before the next import,
 * because imports append and the counts would otherwise add up. Failing imports are checked
 * through the code, message, line and column of the raised EZELTIMEngineError, and through the
 * records left in the table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/cursor/maintenance/delimited_fixture.h"

namespace zeltim::test {
namespace {

class ImportTableTest : public LedgerTest {};

TEST_F(ImportTableTest, LinesBecomeRecords) {
  struct TCase {
    const char *Name;
    std::string Text;
    // Field numbers by position in the line. An entry of 0 skips its column, so with {NAME, QTY,
    // 0} the line ",,c" still appends a record, but the c is dropped.
    std::vector<uint16_t> Columns;
    bool Headers;
    char Delimiter;
    TDelimitedFormats Formats;
    std::vector<TLedgerRow> Rows;
  };
  const TDelimitedFormats plain = LedgerFormats();
  // In the case with every type the decimal separator is a comma, so 12,34 can stand unquoted only
  // because the delimiter is ';'. Its last value is 2^53 + 1, which a double cannot hold: a
  // conversion by way of one would read back changed. Blanks around bare values are dropped, while
  // 'ab  ' keeps its trailing blanks because they are inside the quotes. Header names match fields
  // regardless of case, as NAME does.
  const TCase cases[] = {
      {"quoted values hold the delimiter",
       "'a,b',7\r\n\"x\"\r\n",
       {LEDGER_NAME, LEDGER_QTY},
       false,
       ',',
       plain,
       {ImportedRow({{LEDGER_NAME, "a,b"}, {LEDGER_QTY, "7"}}),
        ImportedRow({{LEDGER_NAME, "x"}})}},
      {"no line end after the last line, empty lines, blanks",
       "\r\n  a , 1\r\n\r\n\r\nb,2",
       {LEDGER_NAME, LEDGER_QTY},
       false,
       ',',
       plain,
       {ImportedRow({{LEDGER_NAME, "a"}, {LEDGER_QTY, "1"}}),
        ImportedRow({{LEDGER_NAME, "b"}, {LEDGER_QTY, "2"}})}},
      {"empty values keep the blank record's values, empty entries skip "
       "columns",
       "a,,\"\"\r\n,,c\r\n",
       {LEDGER_NAME, LEDGER_QTY, 0},
       false,
       ',',
       plain,
       {ImportedRow({{LEDGER_NAME, "a"}}), ImportedRow({})}},
      {"every type, quoted or not, in the caller's formats",
       "x;'ab  ';-3;\"2,5\";12,34;29.02.2024;13.05.09;\"29.02.2024 "
       "13.05.09\";true;memo;"
       "9007199254740993\r\n",
       {LEDGER_NAME, LEDGER_CODE, LEDGER_QTY, LEDGER_PRICE, LEDGER_COST,
        LEDGER_DAY, LEDGER_AT, LEDGER_STAMP, LEDGER_PAID, LEDGER_NOTE,
        LEDGER_BIG},
       false,
       ';',
       {',', "dd.mm.yyyy", "hh.mm.ss"},
       {{"x", "ab  ", "-3", "2.5", "12.34", "2024-02-29", "13:05:09",
         "2024-02-29 13:05:09", "True", std::nullopt, "9007199254740993"}}},
      {"a header line names the columns",
       "Qty,NAME\r\n3,c\r\n",
       {},
       true,
       ',',
       plain,
       {ImportedRow({{LEDGER_NAME, "c"}, {LEDGER_QTY, "3"}})}},
      {"names replace the entries passed at their positions",
       "Name,Qty\r\na,1,5\r\n",
       {LEDGER_PRICE, LEDGER_CODE, LEDGER_BIG},
       true,
       ',',
       plain,
       {ImportedRow(
           {{LEDGER_NAME, "a"}, {LEDGER_QTY, "1"}, {LEDGER_BIG, "5"}})}},
      {"double-quoted values hold line ends",
       "\"two\r\nlines\",1\r\n\"\"\"q\"\" 'r'\",2\r\n",
       {LEDGER_NAME, LEDGER_QTY},
       false,
       ',',
       plain,
       {ImportedRow({{LEDGER_NAME, "two\r\nlines"}, {LEDGER_QTY, "1"}}),
        ImportedRow({{LEDGER_NAME, "\"q\" 'r'"}, {LEDGER_QTY, "2"}})}},
  };
  TDataCursor &cursor = CreateLedger();
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    cursor.EmptyTable();
    // Built anew for each case, since an import with a header line writes the names it finds into
    // the list it is given.
    TDataCursor::TDelimitedFieldList list = Columns(cursor, c.Columns);
    EXPECT_EQ(Import(cursor, c.Text, list, c.Headers, c.Delimiter, c.Formats),
              int32_t(c.Rows.size()));
    EXPECT_EQ(ReadLedger(cursor), c.Rows);
  }
}

// Names overwrite list entries by position. "Name,,Qty" replaces the first and third of Price,
// Code and Big, the empty name in the middle leaves Code as passed, and the list grows from three
// entries to five with the added ones empty.
TEST_F(ImportTableTest, HeaderLineFillsTheList) {
  TDataCursor &cursor = CreateLedger();
  TDataCursor::TDelimitedFieldList list =
      Columns(cursor, {LEDGER_PRICE, LEDGER_CODE, LEDGER_BIG});
  Import(cursor, "Name,,Qty\r\n", list, true);
  // Asserted rather than expected, because the checks below index up to list[4] and would read
  // past a shorter list.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0]->FieldName, "Name");
  EXPECT_EQ(list[1]->FieldName, "Code");
  EXPECT_EQ(list[2]->FieldName, "Qty");
  EXPECT_FALSE(list[3].has_value());
  EXPECT_FALSE(list[4].has_value());
}

TEST_F(ImportTableTest, FailuresNameTheirLineAndColumnAndKeepEarlierRecords) {
  struct TCase {
    std::string Text;
    bool Headers;
    std::vector<uint16_t> Columns;
    uint16_t Code;
    std::string Message;
    int32_t Line, Column;
    // Records still in the table after the error. An import is not rolled back, so a failure on
    // the second record leaves the first.
    int32_t Kept;
  };
  const std::vector<uint16_t> two = {LEDGER_NAME, LEDGER_QTY};
  // Only double quotes may hold a line end; a single-quoted value that meets one is reported as
  // unclosed. A CR must be followed by LF, and an LF alone is an invalid expression. The text with
  // a zero byte passes its length, 11, since the string would otherwise end at that byte.
  const TCase cases[] = {
      {"a,1\r\n",
       false,
       {},
       ZELTIM_IMPORTERROR,
       "No fields specified in import data",
       1,
       1,
       0},
      {" ,\r\na\r\n",
       true,
       {},
       ZELTIM_IMPORTERROR,
       "No fields specified in import data",
       1,
       1,
       0},
      {"a,1\r\nb,2,3\r\n", false, two, ZELTIM_IMPORTERROR,
       "Invalid number of fields in import data", 2, 5, 1},
      {"a,1\r\n\r\nb, x1\r\n", false, two, ZELTIM_IMPORTERROR,
       "Invalid expression x1 found  in import data", 3, 4, 1},
      {"a,1\rb\r\n", false, two, ZELTIM_IMPORTERROR,
       "Expected \n but instead found b in import data", 1, 5, 0},
      {"a,1\r\n\"two\r\nlines,2", false, two, ZELTIM_IMPORTERROR,
       "Expected \" but instead found \"two\r\nlines,2 in import data", 2, 1,
       1},
      {"a,1\r\nb,'x\r\n',3\r\n", false, two, ZELTIM_IMPORTERROR,
       "Expected ' but instead found 'x in import data", 2, 3, 1},
      {"a,1\nb,2\r\n", false, two, ZELTIM_IMPORTERROR,
       "Invalid expression \n found  in import data", 1, 4, 0},
      {std::string("a,1\r\nb\0,2\r\n", 11), false, two, ZELTIM_IMPORTERROR,
       "Invalid expression  found  in import data", 2, 2, 1},
      {"\"a\"b,1\r\n", false, two, ZELTIM_IMPORTERROR,
       "Invalid expression b found  in import data", 1, 4, 0},
      // Nothing is appended before the header line is known good.
      {"Name,Nope\r\na,1\r\n", true, {}, ZELTIM_OUTOFRANGE, "", 0, 0, 0},
  };
  TDataCursor &cursor = CreateLedger();
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Text);
    cursor.EmptyTable();
    TDataCursor::TDelimitedFieldList list = Columns(cursor, c.Columns);
    try {
      Import(cursor, c.Text, list, c.Headers);
      // Without this an import that returns normally would skip every check in the handler.
      ADD_FAILURE() << "no error";
    } catch (const EZELTIMEngineError &E) {
      EXPECT_EQ(E.ErrorCode(), c.Code);
      EXPECT_EQ(E.ErrorMessage(), c.Message);
      EXPECT_EQ(E.ErrorLine(), c.Line);
      EXPECT_EQ(E.ErrorColumn(), c.Column);
    }
    EXPECT_EQ(cursor.RecordCount(), c.Kept);
  }
}

// The list is empty here as well, yet no missing-fields error is raised: that error needs a line
// to fail on. Progress is reported exactly once, as 100.
TEST_F(ImportTableTest, EmptyFileReportsDoneAndAppendsNothing) {
  TDataCursor &cursor = CreateLedger();
  std::vector<uint16_t> reported;
  cursor.SetProgressCallback(&reported, [](void *Data, uint16_t Percent) {
    static_cast<std::vector<uint16_t> *>(Data)->push_back(Percent);
  });
  TDataCursor::TDelimitedFieldList list;
  EXPECT_EQ(Import(cursor, "", list), 0);
  EXPECT_EQ(reported, std::vector<uint16_t>{100});
  EXPECT_EQ(cursor.RecordCount(), 0);
}

// Lines of random lengths across the 64 KB pieces the file is read in, long
// leading blanks among them, quoted values with line ends inside, and line
// numbers counted over the file.
TEST_F(ImportTableTest, LinesCrossPieceBoundaries) {
  // The fixed seed and the plain remainders give the same text on every run, so a failure can be
  // repeated.
  std::mt19937 random(20261212);
  std::string text;
  std::vector<TLedgerRow> rows;
  // 3,000,000 bytes span more than 45 pieces of 65,536 bytes, so many lines straddle a boundary at
  // varying offsets.
  while (text.size() < 3'000'000) {
    const int32_t qty = int32_t(random() % 100000);
    // The row number makes each name unique, so a lost, doubled or swapped record shows in the
    // comparison.
    std::string name = "n" + std::to_string(rows.size());
    if (random() % 5 == 0)
      name += "\r\n\"";
    std::string quoted = "\"";
    // Quotes inside the value are doubled: a name ending in CR, LF and one quote is written with
    // three quotes at its end, two for the value and one closing it.
    for (char c : name)
      quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    // At most 19,999 blanks, which keeps every line well below the 64 KB a line may take.
    const size_t blanks = random() % 4 == 0 ? random() % 20000 : random() % 8;
    text +=
        std::string(blanks, ' ') + quoted + "," + std::to_string(qty) + "\r\n";
    rows.push_back(
        ImportedRow({{LEDGER_NAME, name}, {LEDGER_QTY, std::to_string(qty)}}));
  }
  TDataCursor &cursor = CreateLedger();
  std::vector<uint16_t> reported;
  cursor.SetProgressCallback(&reported, [](void *Data, uint16_t Percent) {
    static_cast<std::vector<uint16_t> *>(Data)->push_back(Percent);
  });
  TDataCursor::TDelimitedFieldList list =
      Columns(cursor, {LEDGER_NAME, LEDGER_QTY});
  EXPECT_EQ(Import(cursor, text, list), int32_t(rows.size()));
  EXPECT_EQ(ReadLedger(cursor), rows);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 100);
  // Equal neighbours pass, so a percentage may be reported twice but may not fall.
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));

  // Every line end counts, those inside quoted values too.
  int32_t lines = 1;
  // The count starts at 1, so after N line ends it is N + 1, the number of the line appended
  // below.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    lines += text[i] == '\r' && text[i + 1] == '\n';
  cursor.EmptyTable();
  try {
    // In " bad,x" the x is the sixth character, counting the leading blank, hence column 6.
    Import(cursor, text + " bad,x\r\n", list);
    ADD_FAILURE() << "no error";
  } catch (const EZELTIMEngineError &E) {
    EXPECT_EQ(E.ErrorMessage(), "Invalid expression x found  in import data");
    EXPECT_EQ(E.ErrorLine(), lines);
    EXPECT_EQ(E.ErrorColumn(), 6);
  }
  EXPECT_EQ(cursor.RecordCount(), int32_t(rows.size()));
}

// A line fills the 64 KB buffer exactly (leading blanks make it long); one byte
// more can never fit; a line whose CR is the last byte of a piece goes on in
// the next.
TEST_F(ImportTableTest, LongestLineFillsTheBuffer) {
  // Length covers the whole line with its line end: padded(65536, "a,1\r\n") is 65,531 blanks and
  // 5 bytes of text. It must not be less than the line's size, or the unsigned subtraction wraps.
  const auto padded = [](size_t Length, const std::string &Line) {
    return std::string(Length - Line.size(), ' ') + Line;
  };
  struct TCase {
    const char *Name;
    std::string Text;
    int32_t Appended; // -1: the second line fails
  };
  // The short first line makes the long one start 5 bytes into the file, so it is not aligned with
  // a piece. In the last case 65,532 bytes come before "b,2\r", which makes the CR byte 65,536 and
  // leaves its LF to the next piece.
  const TCase cases[] = {
      {"fills", "b,2\r\n" + padded(65536, "a,1\r\n") + "c,3\r\n", 3},
      {"one byte more", "b,2\r\n" + padded(65537, "a,1\r\n") + "c,3\r\n", -1},
      {"last line without line end fills", "b,2\r\n" + padded(65536, "a,1"), 2},
      {"CR last in the piece", padded(65532, "a,1\r\n") + "b,2\r\nc,3\r\n", 3},
  };
  TDataCursor &cursor = CreateLedger();
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    cursor.EmptyTable();
    TDataCursor::TDelimitedFieldList list =
        Columns(cursor, {LEDGER_NAME, LEDGER_QTY});
    if (c.Appended >= 0) {
      EXPECT_EQ(Import(cursor, c.Text, list), c.Appended);
      EXPECT_EQ(cursor.RecordCount(), c.Appended);
      continue;
    }
    try {
      Import(cursor, c.Text, list);
      ADD_FAILURE() << "no error";
    } catch (const EZELTIMEngineError &E) {
      EXPECT_EQ(E.ErrorMessage(), "Invalid expression  found  in import data");
      EXPECT_EQ(E.ErrorLine(), 2);
      EXPECT_EQ(E.ErrorColumn(), 1);
    }
    // Only the short line before the overlong one was appended; "c,3" after it is not reached.
    EXPECT_EQ(cursor.RecordCount(), 1);
  }
}

} // namespace
} // namespace zeltim::test
