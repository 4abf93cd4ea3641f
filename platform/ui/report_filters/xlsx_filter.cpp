// The Excel filter: the report's lines of text as the rows of one worksheet. The library
// writes by file name, so the workbook is made in a private temporary folder and read back.
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <iterator>
#include <map>
#include <set>

#include "platform/ui/report_filters/report_filters.h"
#include "platform/ui/report_filters/text_filters_common.h"

namespace zplat {
namespace {

// Texts whose left edges lie within a millimetre share a column.
int32_t ColumnKey(const TDisplayText& Text) { return Text.X / 1000; }

struct TWorkbookGuard {
  lxw_workbook* Book;
  ~TWorkbookGuard() {
    // workbook_close frees the workbook; closing here only runs on an error path.
    if (Book != nullptr) workbook_close(Book);
  }
};

}  // namespace

std::string XlsxBytes(const TDisplayDocument& Document) {
  const std::vector<report_filters::TTextRow> Rows = report_filters::TextRows(Document);
  // The columns are the left edges of left-aligned texts (a cell's start); a centred or
  // right-aligned text goes to the column it lies in.
  std::set<int32_t> Keys;
  for (const auto& Row : Rows)
    for (const TDisplayText* Text : Row.Texts)
      if (Text->Align == TTextAlign::taLeftJustify) Keys.insert(ColumnKey(*Text));
  std::map<int32_t, lxw_col_t> Columns;
  for (int32_t Key : Keys) Columns.emplace(Key, lxw_col_t(Columns.size()));
  auto ColumnOf = [&Columns](const TDisplayText& Text) -> lxw_col_t {
    auto Next = Columns.upper_bound(ColumnKey(Text));
    return Next == Columns.begin() ? 0 : std::prev(Next)->second;
  };
  if (Rows.size() > LXW_ROW_MAX || Columns.size() > LXW_COL_MAX)
    throw EReportExportError("The report is too large for an Excel sheet");

  QTemporaryDir Folder;
  if (!Folder.isValid()) throw EReportExportError("No temporary folder for the Excel file");
  const QString Name = Folder.filePath(QStringLiteral("report.xlsx"));
  const std::string NameText = QDir::toNativeSeparators(Name).toStdString();
  TWorkbookGuard Guard{workbook_new(NameText.c_str())};
  if (Guard.Book == nullptr) throw EReportExportError("The Excel file could not be started");
  lxw_worksheet* Sheet = workbook_add_worksheet(Guard.Book, nullptr);
  lxw_format* Bold = workbook_add_format(Guard.Book);
  format_set_bold(Bold);
  for (lxw_row_t R = 0; R < lxw_row_t(Rows.size()); ++R) {
    // Texts falling in the same column of a line are joined with a blank.
    std::map<lxw_col_t, std::pair<std::string, bool>> Cells;
    for (const TDisplayText* Text : Rows[R].Texts) {
      auto& [Value, IsBold] = Cells[ColumnOf(*Text)];
      Value += (Value.empty() ? "" : " ") + Text->Text;
      IsBold = IsBold || Text->Bold;
    }
    for (const auto& [Column, Cell] : Cells) {
      if (worksheet_write_string(Sheet, R, Column, Cell.first.c_str(),
                                 Cell.second ? Bold : nullptr) != LXW_NO_ERROR)
        throw EReportExportError("A text could not be written to the Excel file");
    }
  }
  const lxw_error Closed = workbook_close(Guard.Book);
  Guard.Book = nullptr;
  if (Closed != LXW_NO_ERROR)
    throw EReportExportError(std::string("The Excel file could not be written: ") +
                             lxw_strerror(Closed));
  QFile File(Name);
  if (!File.open(QIODevice::ReadOnly))
    throw EReportExportError("The Excel file could not be read back");
  return File.readAll().toStdString();
}

}  // namespace zplat
