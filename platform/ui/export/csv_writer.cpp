/*
 * Builds the CSV text in memory: the labels and each record go through the same row routine, which
 * quotes values only where needed.
 */
#include "platform/ui/export/export_writers.h"

namespace zplat {
namespace {

void PutCsvValue(std::string& Out, const std::string& Value) {
  // Without a separator, quote or line break the value goes out bare; otherwise it is wrapped and
  // its quotes doubled, so a"b becomes "a""b".
  if (Value.find_first_of(";\"\r\n") == Value.npos) {
    Out += Value;
    return;
  }
  Out += '"';
  for (const char C : Value) {
    if (C == '"') Out += '"';
    Out += C;
  }
  Out += '"';
}

}  // namespace

std::string WriteCsvExport(const TExportTable& Table) {
  std::string Out = "\xEF\xBB\xBF";
  const auto PutRow = [&](const auto& Count, const auto& ValueAt) {
    for (size_t C = 0; C < Count; ++C) {
      if (C > 0) Out += ';';
      PutCsvValue(Out, ValueAt(C));
    }
    Out += "\r\n";
  };
  PutRow(Table.Columns.size(),
         [&](size_t C) -> const std::string& { return Table.Columns[C].Label; });
  for (const auto& Row : Table.Rows)
    PutRow(Row.size(), [&](size_t C) -> const std::string& { return Row[C].Text; });
  return Out;
}

}  // namespace zplat
