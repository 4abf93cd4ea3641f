/*
 * Turns grid columns into the entries of one INI section and back. Saving replaces the section
 * with one entry per column; loading parses each entry, drops those it cannot use and falls back
 * to the designed columns when none remain. The link flag is not stored, so loading takes it from
 * the designed columns.
 */
#include "platform/ui/grid/grid_layout.h"

#include <charconv>
#include <optional>

#include "platform/rtl/text_compare.h"

namespace zplat {
namespace {

constexpr std::string_view kSeparator = ";;";
constexpr int kMaxWidth = 10000;

// For "12;;Name;;F" the separators are at 2 and 8, so the title is the 4 characters from 4.
// Searching from both ends lets a title contain ";;" itself. The caller fills in FieldName.
std::optional<TGridColumn> ParseEntry(const std::string& Value) {
  const size_t First = Value.find(kSeparator);
  const size_t Last = Value.rfind(kSeparator);
  if (First == Value.npos || Last == First) return std::nullopt;
  TGridColumn Column;
  const char* Begin = Value.data();
  const auto [End, Error] = std::from_chars(Begin, Begin + First, Column.DisplayWidth);
  // The End check rejects "12px", where from_chars stops after 12 without an error. Widths from 1
  // to 10000 pass.
  if (Error != std::errc() || End != Begin + First || Column.DisplayWidth <= 0 ||
      Column.DisplayWidth > kMaxWidth)
    return std::nullopt;
  const std::string Flag = Value.substr(Last + kSeparator.size());
  if (Flag != "T" && Flag != "F") return std::nullopt;
  Column.ReadOnly = Flag == "T";
  Column.Title = Value.substr(First + kSeparator.size(), Last - First - kSeparator.size());
  return Column;
}

}  // namespace

void SaveGridLayout(TIniFile& File, const std::string& Section,
                    const std::vector<TGridColumn>& Columns) {
  std::vector<std::pair<std::string, std::string>> Entries;
  for (const TGridColumn& Column : Columns)
    Entries.emplace_back(Column.FieldName, std::to_string(Column.DisplayWidth) +
                                               std::string(kSeparator) + Column.Title +
                                               std::string(kSeparator) +
                                               (Column.ReadOnly ? "T" : "F"));
  File.ReplaceSection(Section, Entries);
}

std::vector<TGridColumn> LoadGridLayout(const TIniFile& File, const std::string& Section,
                                        const std::vector<TGridColumn>& Designed,
                                        const std::function<bool(const std::string&)>& HasField) {
  std::vector<TGridColumn> Columns;
  for (const auto& [Field, Value] : File.ReadSectionValues(Section)) {
    if (!HasField(Field)) continue;
    std::optional<TGridColumn> Column = ParseEntry(Value);
    if (!Column) continue;
    bool Listed = false;
    // The first usable entry of a field wins; a broken one before it does not count.
    for (const TGridColumn& Other : Columns) Listed = Listed || SameText(Other.FieldName, Field);
    if (Listed) continue;
    Column->FieldName = Field;
    for (const TGridColumn& Design : Designed)
      if (SameText(Design.FieldName, Field)) Column->Link = Design.Link;
    Columns.push_back(std::move(*Column));
  }
  return Columns.empty() ? Designed : Columns;
}

}  // namespace zplat
