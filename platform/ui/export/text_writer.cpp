/*
 * Writes a table as plain text in two forms. The aligned form takes two passes, since a column's
 * width is known only after all its texts are measured; it then pads the cells, draws a rule under
 * the labels and drops trailing blanks. The tabbed form needs no widths and writes the cells
 * straight out. Both flatten each value to one line first, so that a value cannot break up rows or
 * columns.
 */
#include <algorithm>

#include "platform/ui/export/export_text.h"
#include "platform/ui/export/export_writers.h"

namespace zplat {
namespace {

// One line per value: tabs and line breaks become blanks.
std::u32string OneLine(const std::string& Value) {
  std::u32string Codes = Utf8CodePoints(Value);
  for (char32_t& Code : Codes)
    if (Code == '\t' || Code == '\r' || Code == '\n') Code = ' ';
  return Codes;
}

}  // namespace

std::string WriteTextExport(const TExportTable& Table) {
  const size_t Count = Table.Columns.size();
  std::vector<std::u32string> Labels;
  std::vector<size_t> Widths(Count, 0);
  for (size_t C = 0; C < Count; ++C) {
    Labels.push_back(OneLine(Table.Columns[C].Label));
    // Widths count code points, not bytes: ü takes one place although it has two bytes in UTF-8.
    Widths[C] = Labels[C].size();
  }
  std::vector<std::vector<std::u32string>> Rows;
  for (const auto& Row : Table.Rows) {
    auto& Line = Rows.emplace_back();
    for (size_t C = 0; C < Count; ++C) {
      Line.push_back(OneLine(Row[C].Text));
      Widths[C] = std::max(Widths[C], Line.back().size());
    }
  }
  std::string Out;
  const auto PutLine = [&](const std::vector<std::u32string>& Values, bool Heading) {
    std::u32string Line;
    for (size_t C = 0; C < Count; ++C) {
      if (C > 0) Line += U"  ";
      // The subtraction cannot wrap below zero, as Widths holds the column's longest text, label
      // included. In a column 5 wide, the number 42 gets three blanks before it.
      const std::u32string Pad(Widths[C] - Values[C].size(), U' ');
      if (!Heading && Table.Columns[C].IsNumber()) {
        Line += Pad + Values[C];
      } else {
        Line += Values[C] + Pad;
      }
    }
    while (!Line.empty() && Line.back() == U' ') Line.pop_back();
    Out += CodePointsToUtf8(Line) + "\r\n";
  };
  PutLine(Labels, true);
  std::u32string Rule;
  for (size_t C = 0; C < Count; ++C)
    Rule += (C > 0 ? U"  " : U"") + std::u32string(Widths[C], U'-');
  Out += CodePointsToUtf8(Rule) + "\r\n";
  for (const auto& Row : Rows) PutLine(Row, false);
  return Out;
}

std::string WriteTabbedExport(const TExportTable& Table) {
  std::string Out;
  const auto PutLine = [&](size_t Count, const auto& TextAt) {
    for (size_t C = 0; C < Count; ++C) {
      if (C > 0) Out += '\t';
      Out += CodePointsToUtf8(OneLine(TextAt(C)));
    }
    Out += "\n";
  };
  PutLine(Table.Columns.size(),
          [&](size_t C) -> const std::string& { return Table.Columns[C].Label; });
  for (const auto& Row : Table.Rows)
    PutLine(Row.size(), [&](size_t C) -> const std::string& { return Row[C].Text; });
  return Out;
}

}  // namespace zplat
