// The formats the export dialog offers, one per family, and the one call that writes an
// export table in any of them.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/export/export_table.h"

namespace zplat {

enum class TExportFormat { Xlsx, Rtf, Text, Csv, Html, Xml, Pdf, Sql, Clipboard };

struct TExportFormatInfo {
  TExportFormat Format;
  const char* Caption;
  const char* Extension;  // with its ".", empty for the clipboard
};

// In the order the dialog lists them.
const std::vector<TExportFormatInfo>& ExportFormats();
const TExportFormatInfo& ExportFormatInfo(TExportFormat Format);

// Writes Table to FileName (through a replacing file) or, for the clipboard, onto the
// system clipboard as text. Failures raise EFileWriteError.
void ExportTable(const TExportTable& Table, TExportFormat Format, const std::string& FileName);

}  // namespace zplat
