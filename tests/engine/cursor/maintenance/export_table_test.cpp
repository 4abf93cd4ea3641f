/*
 * Checks the bytes that a table export writes and the errors it raises. Rows are put into a ledger
 * table through the fixture, exported to a file in the test directory, and the whole file is
 * compared with literal text. The cases vary the column list, the delimiter and the formats of
 * numbers, dates and times, since a delimiter inside a formatted value decides whether it is
 * quoted. The failure cases check the error's code, message, field and table.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/cursor/maintenance/delimited_fixture.h"

namespace zeltim::test {
namespace {

class ExportTableTest : public LedgerTest {};

// One value for each column, several at an edge: a code with trailing blanks, a leap day, and
// 9007199254740993, which is 2^53 + 1 and would be changed by a passage through a double. The memo
// is NULL because FillLedgerRecord writes no memos.
const TLedgerRow FULL_LEDGER_ROW = {"x",
                                    "ab  ",
                                    "-3",
                                    "2.5",
                                    "12.34",
                                    "2024-02-29",
                                    "13:05:09",
                                    "2024-02-29 13:05:09",
                                    "True",
                                    std::nullopt,
                                    "9007199254740993"};

TEST_F(ExportTableTest, WritesQuotedStringsEmptyNullsAndLineEnds) {
  TDataCursor& cursor = CreateLedger();
  TLedgerRow row(LEDGER_COLUMNS);
  row[LEDGER_NAME - 1] = "say \"hi\"";
  row[LEDGER_QTY - 1] = "5";
  InsertLedgerRow(cursor, row);
  // Three of the eleven columns are exported, and the day is left NULL in the row.
  TDataCursor::TDelimitedFieldList list = {*cursor.GetFieldDefinition(LEDGER_NAME),
                                           *cursor.GetFieldDefinition(LEDGER_QTY),
                                           *cursor.GetFieldDefinition(LEDGER_DAY)};
  EXPECT_EQ(cursor.ExportTable(FDir.File("hi.txt"), ',', false, false, '.', "hh:mm", "dd.mm.yyyy",
                               1023, list),
            1);
  // The inner quotes are doubled, the number stands bare, and the NULL day leaves nothing between
  // the last comma and the line end.
  EXPECT_EQ(ReadFileContents(FDir.File("hi.txt")), "\"say \"\"hi\"\"\",5,\r\n");
}

TEST_F(ExportTableTest, WritesEveryTypeInTheCallersFormats) {
  TDataCursor& cursor = CreateLedger();
  InsertLedgerRow(cursor, FULL_LEDGER_ROW);
  // A row of NULLs only; its line is just the ten delimiters between eleven empty fields.
  InsertLedgerRow(cursor, TLedgerRow(LEDGER_COLUMNS));
  struct TCase {
    char Delimiter;
    TDelimitedFormats Formats;
    std::string Line;
  };
  // A number or date whose text holds the delimiter is quoted, so that it keeps its column.
  const TCase cases[] = {
      {';',
       {'.', "dd.mm.yyyy", "hh:mm:ss"},
       "\"x\";\"ab  \";-3;2.5;12.34;29.02.2024;13:05:09;29.02.2024 13:05:09;True;;"
       "9007199254740993\r\n"},
      {',',
       {',', "yyyy-mm-dd", "hh:mm"},
       "\"x\",\"ab  \",-3,\"2,5\",\"12,34\",2024-02-29,13:05,2024-02-29 13:05,True,,"
       "9007199254740993\r\n"},
      {'.',
       {',', "dd.mm.yyyy", "hh.mm"},
       "\"x\".\"ab  \".-3.2,5.12,34.\"29.02.2024\".\"13.05\".\"29.02.2024 13.05\".True.."
       "9007199254740993\r\n"},
  };
  // With '.' as delimiter and ',' as decimal separator, 2,5 stays bare while 29.02.2024 is quoted;
  // with ',' for both, "2,5" needs the quotes. The format hh:mm drops the seconds, so 13:05:09
  // becomes 13:05.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.Delimiter));
    EXPECT_EQ(Export(cursor, "all.txt", c.Delimiter, true, c.Formats), 2);
    const std::string d(1, c.Delimiter);
    const std::string header = "Name" + d + "Code" + d + "Qty" + d + "Price" + d + "Cost" + d +
                               "Day" + d + "At" + d + "Stamp" + d + "Paid" + d + "Note" + d +
                               "Big\r\n";
    // The cases share one file name, so the comparison also requires each export to replace the
    // previous contents.
    EXPECT_EQ(ReadFileContents(FDir.File("all.txt")),
              header + c.Line + std::string(LEDGER_COLUMNS - 1, c.Delimiter) + "\r\n");
  }
}

TEST_F(ExportTableTest, FailuresRaiseTheExportError) {
  TDataCursor& cursor = CreateLedger();
  std::vector<uint8_t> buffer(cursor.RecordSize());
  cursor.InitRecord(buffer.data());
  // A timestamp of no milliseconds has no text.
  const double zero = 0;
  // The raw value goes straight into the record, past the text conversion of FillLedgerRecord, and
  // InsertLedgerRecord stores the buffer unchanged.
  cursor.PutField(LEDGER_STAMP, buffer.data(), &zero, false, false);
  InsertLedgerRecord(cursor, buffer);
  struct TCase {
    TDataCursor::TDelimitedFieldList List;
    std::string Message;
    std::string Field;
  };
  const TCase cases[] = {
      {{}, "No fields specified for export data", ""},
      {AllColumns(cursor), "Error exporting data value", "Stamp"},
  };
  // An empty list fails without naming a field, whereas a value that can't be written names its
  // column. Both errors carry the table's name.
  for (const TCase& c : cases) {
    try {
      cursor.ExportTable(FDir.File("bad.txt"), ',', false, false, '.', "hh:mm", "yyyy", 0, c.List);
      ADD_FAILURE() << "no error";
    } catch (const EZELTIMEngineError& E) {
      EXPECT_EQ(E.ErrorCode(), ZELTIM_EXPORTERROR);
      EXPECT_EQ(E.ErrorMessage(), c.Message);
      EXPECT_EQ(E.ErrorFieldName(), c.Field);
      EXPECT_EQ(E.ErrorTableName(), "ledger");
    }
  }
}

}  // namespace
}  // namespace zeltim::test
