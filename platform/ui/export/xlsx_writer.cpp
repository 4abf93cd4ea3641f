/*
 * Writes a table as an XLSX workbook with one sheet, labels in the first row and records below,
 * each cell typed and formatted by its column's kind. The library writes into the temporary of a
 * TReplacingFile, which replaces the target only after the workbook has closed without error. An
 * error on the way throws, and unwinding closes the workbook and removes the temporary.
 */
#include <xlsxwriter.h>

#include <memory>

#include "platform/ui/export/export_writers.h"
#include "platform/ui/files/replacing_file.h"

namespace zplat {
namespace {

// A sheet cell holds at most 32,767 characters; longer texts are cut at a character's start.
std::string SheetText(const std::string& Text) {
  // Compared with bytes, which is strict enough: a UTF-8 text never has more characters than
  // bytes.
  constexpr size_t Limit = 32767;
  if (Text.size() <= Limit) return Text;
  // Steps back while the first byte cut off is a continuation byte. If a two-byte character starts
  // at 32766, End goes from 32767 to 32766 and the character is dropped whole.
  size_t End = Limit;
  while (End > 0 && (static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80) --End;
  return Text.substr(0, End);
}

// For the paths that throw: closing is also what frees the workbook and its formats.
struct TWorkbookCloser {
  void operator()(lxw_workbook* Book) const {
    if (Book) workbook_close(Book);
  }
};

}  // namespace

void WriteXlsxExport(const TExportTable& Table, const std::string& FileName) {
  // Declared before Book so that it is destroyed after it: the workbook must be closed before its
  // file is removed.
  TReplacingFile File(FileName);
  // The library writes the workbook by name when it closes: into the temporary itself.
  std::unique_ptr<lxw_workbook, TWorkbookCloser> Book(workbook_new(File.TemporaryName().c_str()));
  if (!Book) throw EFileWriteError("Unable to write to " + FileName);
  lxw_worksheet* Sheet = workbook_add_worksheet(Book.get(), "Sheet 1");
  const auto NewFormat = [&](const char* NumberFormat, bool Bold) {
    lxw_format* Format = workbook_add_format(Book.get());
    format_set_font_name(Format, "Calibri");
    format_set_font_size(Format, 11);
    if (NumberFormat) format_set_num_format(Format, NumberFormat);
    if (Bold) format_set_bold(Format);
    return Format;
  };
  lxw_format* Heading = NewFormat(nullptr, true);
  lxw_format* Plain = NewFormat(nullptr, false);
  lxw_format* Integer = NewFormat("#,##0", false);
  lxw_format* Float = NewFormat("#,##0.00", false);
  lxw_format* Currency = NewFormat("\"\xE2\x82\xBA\"#,##0.00", false);
  lxw_format* Date = NewFormat("dd.mm.yyyy", false);
  lxw_format* Time = NewFormat("hh:mm", false);
  lxw_format* DateTime = NewFormat("dd.mm.yyyy hh:mm:ss", false);
  worksheet_set_footer(Sheet, "&CPage &P of &N");

  for (size_t C = 0; C < Table.Columns.size(); ++C)
    worksheet_write_string(Sheet, 0, lxw_col_t(C), SheetText(Table.Columns[C].Label).c_str(),
                           Heading);
  for (size_t R = 0; R < Table.Rows.size(); ++R) {
    // Row 0 holds the labels, so the first record goes to row 1.
    const lxw_row_t Row = lxw_row_t(R + 1);
    for (size_t C = 0; C < Table.Rows[R].size(); ++C) {
      const TExportCell& Cell = Table.Rows[R][C];
      const lxw_col_t Col = lxw_col_t(C);
      // A null leaves the cell out altogether, instead of showing 0 or an empty text.
      if (Cell.Null) continue;
      lxw_error Error = LXW_NO_ERROR;
      switch (Table.Columns[C].Kind) {
        case TExportKind::Text:
          Error = worksheet_write_string(Sheet, Row, Col, SheetText(Cell.Text).c_str(), Plain);
          break;
        case TExportKind::Integer:
          Error = worksheet_write_number(Sheet, Row, Col, Cell.Number, Integer);
          break;
        case TExportKind::Float:
          Error = worksheet_write_number(Sheet, Row, Col, Cell.Number, Float);
          break;
        case TExportKind::Currency:
          Error = worksheet_write_number(Sheet, Row, Col, Cell.Number, Currency);
          break;
        case TExportKind::Boolean:
          Error = worksheet_write_boolean(Sheet, Row, Col, Cell.Number != 0, Plain);
          break;
        case TExportKind::Date:
          // A sheet keeps a date as a day number with the time as its fraction, and only the
          // format makes it look like a date; 0.5 is noon.
          Error = worksheet_write_number(Sheet, Row, Col, Cell.Number, Date);
          break;
        case TExportKind::Time:
          Error = worksheet_write_number(Sheet, Row, Col, Cell.Number, Time);
          break;
        case TExportKind::DateTime:
          Error = worksheet_write_number(Sheet, Row, Col, Cell.Number, DateTime);
          break;
      }
      if (Error != LXW_NO_ERROR) {
        throw EFileWriteError("Unable to write to " + FileName + ": " + lxw_strerror(Error));
      }
    }
  }
  // The file is written here, so this result must be checked before Commit. release() keeps the
  // closer from closing the workbook a second time.
  const lxw_error Error = workbook_close(Book.release());
  if (Error != LXW_NO_ERROR)
    throw EFileWriteError("Unable to write to " + FileName + ": " + lxw_strerror(Error));
  File.Commit();
}

}  // namespace zplat
