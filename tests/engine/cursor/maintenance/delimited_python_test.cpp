// Delimited files checked against Python's csv module: what export writes reads
// back with csv.reader as the same values, and what csv.writer writes imports
// as the same values.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "tests/engine/cursor/maintenance/delimited_fixture.h"
#include "tests/support/python_check.h"

namespace zeltim::test {
namespace {

// Two lowercase hex digits for each byte, so "a," becomes "612c", the same form that Python's
// bytes.hex() prints. The result holds no blanks or line ends, which lets the tests separate
// fields by blanks and rows by line ends whatever the values hold. The loop reads unsigned chars
// because a negative char would be widened to more than two digits.
std::string Hex(const std::string &Text) {
  std::string hex;
  char digits[3];
  for (unsigned char c : Text) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    hex += digits;
  }
  return hex;
}

class DelimitedPythonTest : public LedgerTest {
protected:
  // The base set-up runs first; a skip raised in SetUp keeps the test's body from running.
  void SetUp() override {
    LedgerTest::SetUp();
    if (PythonCommand().empty())
      GTEST_SKIP() << "python3 is not available";
  }

  // Texts made of letters and what a file must carry through quotes: quotes of
  // both kinds, the delimiters, blanks, line ends alone and paired. Never empty
  // and, for a String field, without trailing blanks (the field drops them).
  std::string RandomText(size_t MaxLength, bool TrailingBlanks) {
    // Pieces are joined at random, so quotes, delimiters and line ends also meet in runs that no
    // single piece holds.
    static const char *const pieces[] = {"a",  "Z",  "q",    "\"", "'",  ",",
                                         ";",  "\t", "|",    " ",  "  ", "\r\n",
                                         "\n", "\r", "\"\"", "''", "x y"};
    std::string text;
    // Between 1 and MaxLength characters. The last piece may overshoot and is cut by the resize,
    // which can leave a lone \r of a "\r\n" pair.
    const size_t length = 1 + FRandom() % MaxLength;
    while (text.size() < length)
      text += pieces[FRandom() % std::size(pieces)];
    text.resize(length);
    if (!TrailingBlanks) {
      while (!text.empty() && text.back() == ' ')
        text.pop_back();
      // A text of blanks alone is trimmed to nothing. It must not stay empty, because
      // ExportReadsBackWithCsvReader expects the same bare "=" for NULL and for an empty text.
      if (text.empty())
        text = "b";
    }
    return text;
  }

  // The tests compare texts, so each value is built in exactly the form ReadLedger gives back:
  // padded dates and times, and no trailing zeros in the fractions.
  TLedgerRow RandomRow() {
    const auto two = [](int Value) {
      return (Value < 10 ? "0" : "") + std::to_string(Value);
    };
    // Years run from 1950 to 2049, and days stop at 28 so that the date exists in every month.
    const std::string day = std::to_string(1950 + FRandom() % 100) + "-" +
                            two(1 + FRandom() % 12) + "-" +
                            two(1 + FRandom() % 28);
    const std::string time = two(FRandom() % 24) + ":" + two(FRandom() % 60) +
                             ":" + two(FRandom() % 60);
    // The last digit is drawn from 1 to 9, so the two decimals never end in a zero: 1234 and 5
    // make 12345 cents, written "123.45". The smallest amount, 1 cent, becomes "0.01" through the
    // padding of two().
    const int64_t cents = int64_t(FRandom() % 9999999) * 10 + 1 + FRandom() % 9;
    std::string cost =
        std::to_string(cents / 100) + "." + two(int(cents % 100));
    if (FRandom() % 2)
      cost = "-" + cost;
    // A whole number plus 0.25, 0.5 or 0.75 is exact in a double, so the price survives the way
    // through text unchanged. It is never whole, so dropping one zero below is enough: "-2.50"
    // becomes "-2.5", while "7.25" stays.
    const double price = double(int64_t(FRandom() % 4000000) - 2000000) +
                         0.25 * (1 + FRandom() % 3);
    char priceText[64];
    std::snprintf(priceText, sizeof priceText, "%.2f", price);
    std::string priceString = priceText;
    if (priceString.back() == '0')
      priceString.pop_back();
    // The cast to int32_t also yields negative quantities. The last value reaches about 4.3e15,
    // well past 32 bits but within int64_t. The memo is nullopt because FillLedgerRecord leaves it
    // NULL.
    TLedgerRow row = {RandomText(39, false),
                      RandomText(11, true),
                      std::to_string(int32_t(FRandom())),
                      priceString,
                      cost,
                      day,
                      time,
                      day + " " + time,
                      FRandom() % 2 ? "True" : "False",
                      std::nullopt,
                      std::to_string(int64_t(FRandom()) * 1000003 - 7)};
    // Each field turns NULL with a chance of one in six, independently of the others.
    for (size_t i = 0; i < row.size(); ++i) {
      if (FRandom() % 6 == 0)
        row[i].reset();
    }
    return row;
  }

  // A NULL quantity imports as the field's default.
  static TLedgerRow AsImported(TLedgerRow Row) {
    // CreateLedger gives the quantity the default 42. Rows from InsertLedgerRow keep their NULL,
    // so only expectations about imported tables go through here.
    if (!Row[LEDGER_QTY - 1])
      Row[LEDGER_QTY - 1] = "42";
    return Row;
  }

  // Fixed seed; gtest builds a new fixture object for each test, so each test starts the sequence
  // anew.
  std::mt19937 FRandom{4511};
};

// Random rows are exported and the file is checked twice: csv.reader prints each field as hex for
// comparison with the same rows encoded here, then the file is imported into a second ledger and
// read back.
TEST_F(DelimitedPythonTest, ExportReadsBackWithCsvReader) {
  const char delimiters[] = {',', ';', '\t', '|'};
  for (char delimiter : delimiters) {
    SCOPED_TRACE(int(delimiter));
    // The delimiter's code is part of the name ("ledger44" for the comma), so each pass works on a
    // table of its own.
    TDataCursor &cursor =
        CreateLedger("ledger" + std::to_string(int(delimiter)));
    std::vector<TLedgerRow> rows;
    for (int i = 0; i < 40; ++i) {
      rows.push_back(RandomRow());
      InsertLedgerRow(cursor, rows.back());
    }
    // The result counts records only; the header line is not among them.
    ASSERT_EQ(Export(cursor, "out.txt", delimiter, true), int32_t(rows.size()));

    std::string expected;
    // One line per row in the script's output form. The "=" keeps an empty field visible: "a",
    // NULL, "5" gives "=61 = =35".
    for (const TLedgerRow &row : rows) {
      for (size_t i = 0; i < row.size(); ++i) {
        expected +=
            (i > 0 ? " " : "") + std::string("=") + Hex(row[i].value_or(""));
      }
      expected += "\n";
    }
    // newline='' keeps the line ends inside quoted values as they are, latin-1 maps each byte to
    // one character and back, and strict=True makes the reader raise on malformed quoting instead
    // of accepting it.
    const std::string script =
        "import csv, sys\n"
        "path, delimiter = sys.stdin.read().split('\\n')[:2]\n"
        "with open(path, newline='', encoding='latin-1') as f:\n"
        "    rows = list(csv.reader(f, delimiter=chr(int(delimiter)), "
        "strict=True))\n"
        "assert rows[0][0] == 'Name' and rows[0][-1] == 'Big', rows[0]\n"
        "for row in rows[1:]:\n"
        "    print(' '.join('=' + v.encode('latin-1').hex() for v in row))\n";
    std::string output;
    // to_string gives the delimiter's code, "44" for the comma, which the script turns back with
    // chr(int(...)). A tab therefore travels as plain digits.
    ASSERT_TRUE(
        RunPython(script, output,
                  FDir.File("out.txt") + "\n" + std::to_string(delimiter)))
        << output;
    EXPECT_EQ(output, expected);

    // And the file imports back as the same table.
    TDataCursor &copy = CreateLedger("copy" + std::to_string(int(delimiter)));
    // The call names no columns: the list is empty and the file starts with a header line.
    TDataCursor::TDelimitedFieldList list;
    EXPECT_EQ(ImportFile(copy, "out.txt", list, true, delimiter),
              int32_t(rows.size()));
    std::vector<TLedgerRow> imported;
    for (const TLedgerRow &row : rows)
      imported.push_back(AsImported(row));
    EXPECT_EQ(ReadLedger(copy), imported);
  }
}

// The opposite direction: rows go to Python as typed hex cells, csv.writer makes the file, and the
// import must restore them.
TEST_F(DelimitedPythonTest, CsvWriterFilesImport) {
  const char delimiters[] = {',', ';', '\t'};
  for (char delimiter : delimiters) {
    SCOPED_TRACE(int(delimiter));
    std::vector<TLedgerRow> rows;
    // Integers, Booleans and the price go as Python numbers, unquoted;
    // everything else as quoted strings; NULL as None.
    static const char kinds[] = "ssifssssbsi";
    std::string input =
        FDir.File("in.csv") + "\n" + std::to_string(delimiter) + "\n";
    for (int i = 0; i < 60; ++i) {
      rows.push_back(RandomRow());
      // A cell is its kind letter followed by the hex of its text, so a quantity of -3 becomes
      // "i2d33"; a NULL is a bare "n". The kinds string has one letter for each ledger column, in
      // column order.
      for (size_t f = 0; f < rows.back().size(); ++f) {
        const std::optional<std::string> &value = rows.back()[f];
        input +=
            (f > 0 ? " " : "") +
            (value ? std::string(1, kinds[f]) + Hex(*value) : std::string("n"));
      }
      input += "\n";
    }
    // The first two lines are the path and the delimiter's code, the rest are rows; "if line"
    // skips the empty piece after the last line end. None is written as an empty value, which has
    // to import as NULL, or as 42 for the quantity.
    const std::string script =
        "import csv, sys\n"
        "lines = sys.stdin.read().split('\\n')\n"
        "path, delimiter = lines[0], chr(int(lines[1]))\n"
        "def value(cell):\n"
        "    kind, text = cell[0], bytes.fromhex(cell[1:]).decode('latin-1')\n"
        "    if kind == 'n': return None\n"
        "    if kind == 'i': return int(text)\n"
        "    if kind == 'f': return float(text)\n"
        "    if kind == 'b': return text == 'True'\n"
        "    return text\n"
        "with open(path, 'w', newline='', encoding='latin-1') as f:\n"
        "    w = csv.writer(f, delimiter=delimiter, "
        "quoting=csv.QUOTE_NONNUMERIC)\n"
        "    for line in lines[2:]:\n"
        "        if line: w.writerow([value(c) for c in line.split(' ')])\n";
    std::string output;
    ASSERT_TRUE(RunPython(script, output, input)) << output;

    TDataCursor &cursor = CreateLedger("csv" + std::to_string(int(delimiter)));
    // This file has no header line, so the columns are listed in the order in which the cells were
    // written.
    TDataCursor::TDelimitedFieldList list = AllColumns(cursor);
    EXPECT_EQ(ImportFile(cursor, "in.csv", list, false, delimiter),
              int32_t(rows.size()));
    std::vector<TLedgerRow> imported;
    for (const TLedgerRow &row : rows)
      imported.push_back(AsImported(row));
    EXPECT_EQ(ReadLedger(cursor), imported);
  }
}

} // namespace
} // namespace zeltim::test
