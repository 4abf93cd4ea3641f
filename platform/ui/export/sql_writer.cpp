/*
 * Turns a table into an SQL script: one CREATE TABLE with a type per column, then one INSERT per
 * row. The column's kind decides whether a literal comes from the cell's number or from its text,
 * so display formatting does not reach numbers and dates. Names and texts pass through the quoting
 * helpers first. A row must not have more cells than there are columns.
 */
#include <charconv>
#include <cmath>

#include "platform/rtl/date_time_format.h"
#include "platform/ui/export/export_writers.h"

namespace zplat {
namespace {

// A quote inside the name is doubled so that it does not end the identifier: a"b becomes "a""b".
std::string QuotedName(const std::string& Name) {
  std::string Out = "\"";
  for (const char C : Name) {
    if (C == '"') Out += '"';
    Out += C;
  }
  return Out + "\"";
}

// The same doubling for string literals: O'Neil becomes 'O''Neil'.
std::string QuotedText(const std::string& Text) {
  std::string Out = "'";
  for (const char C : Text) {
    if (C == '\'') Out += '\'';
    Out += C;
  }
  return Out + "'";
}

const char* SqlType(TExportKind Kind) {
  switch (Kind) {
    case TExportKind::Integer:
      return "INTEGER";
    case TExportKind::Float:
      return "FLOAT";
    case TExportKind::Currency:
      return "NUMERIC(18,4)";
    case TExportKind::Boolean:
      return "BOOLEAN";
    case TExportKind::Date:
      return "DATE";
    case TExportKind::Time:
      return "TIME";
    case TExportKind::DateTime:
      return "TIMESTAMP";
    default:
      return "VARCHAR";
  }
}

// Values as SQL literals, not display texts: numbers with a "." and no grouping, dates and
// times in ISO form, NULL as NULL.
std::string SqlLiteral(const TExportCell& Cell, TExportKind Kind) {
  if (Cell.Null) return "NULL";
  TFormatSettings Iso;
  // The slash in the patterns below stands for this separator, so a date comes out like
  // 2024-03-05.
  Iso.DateSeparator = '-';
  Iso.TimeSeparator = ':';
  switch (Kind) {
    case TExportKind::Integer:
    case TExportKind::Float:
    case TExportKind::Currency: {
      char Buffer[64];
      // Gives the shortest form that reads back as the same number. No terminating null is added,
      // so the string must end at Result.ptr.
      const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Cell.Number);
      return std::string(Buffer, Result.ptr);
    }
    case TExportKind::Boolean:
      return Cell.Number != 0 ? "TRUE" : "FALSE";
    case TExportKind::Date:
      return QuotedText(FormatDateTime("yyyy/mm/dd", Cell.Number, Iso));
    case TExportKind::Time:
      return QuotedText(FormatDateTime("hh:nn:ss", Cell.Number, Iso));
    case TExportKind::DateTime:
      return QuotedText(FormatDateTime("yyyy/mm/dd hh:nn:ss", Cell.Number, Iso));
    default:
      return QuotedText(Cell.Text);
  }
}

}  // namespace

std::string WriteSqlExport(const TExportTable& Table, const std::string& TableName) {
  std::string Columns;
  std::string Out = "CREATE TABLE " + QuotedName(TableName) + " (\n";
  for (size_t C = 0; C < Table.Columns.size(); ++C) {
    const std::string Name = QuotedName(Table.Columns[C].Label);
    Out += "  " + Name + " " + SqlType(Table.Columns[C].Kind) +
           (C + 1 < Table.Columns.size() ? ",\n" : "\n");
    // Collected once, in the order of the values, and reused by every INSERT.
    Columns += (C > 0 ? ", " : "") + Name;
  }
  Out += ");\n";
  for (const auto& Row : Table.Rows) {
    Out += "INSERT INTO " + QuotedName(TableName) + " (" + Columns + ") VALUES (";
    for (size_t C = 0; C < Row.size(); ++C)
      Out += (C > 0 ? ", " : "") + SqlLiteral(Row[C], Table.Columns[C].Kind);
    Out += ");\n";
  }
  return Out;
}

}  // namespace zplat
