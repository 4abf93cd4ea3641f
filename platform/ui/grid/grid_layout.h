// A data grid's columns and their layout in an INI file: one section per grid, one key per
// column in display order, the field name as key and "width;;title;;T|F" (read-only) as value.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ini/ini_file.h"

namespace zplat {

struct TGridColumn {
  std::string FieldName;
  int DisplayWidth = 10;  // in characters
  std::string Title;
  bool ReadOnly = false;
  // Shown as a link; clicking it makes the row current and fires the grid's OnURLOpen.
  bool Link = false;

  bool operator==(const TGridColumn&) const = default;
};

// The section holds exactly Columns afterwards, written in one rewrite of the file.
void SaveGridLayout(TIniFile& File, const std::string& Section,
                    const std::vector<TGridColumn>& Columns);
// The columns the section lists, each as its designed column (link flag) with the stored
// width, title and flag; entries of unknown fields (HasField false), twice listed fields, bad
// widths and broken values are skipped. Designed when the section lists no usable column.
std::vector<TGridColumn> LoadGridLayout(const TIniFile& File, const std::string& Section,
                                        const std::vector<TGridColumn>& Designed,
                                        const std::function<bool(const std::string&)>& HasField);

}  // namespace zplat
