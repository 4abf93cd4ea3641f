/*
 * Reads a dataset into an export table that no longer depends on it. ReadExportTable first fixes
 * the visible fields and their kinds, then walks the records from first to last, and CellOf turns
 * each field into a typed number and a formatted text. A TPositionKeeper spans the walk, so the
 * record position is restored and the controls are enabled again on return and on an exception
 * alike.
 */
#include "platform/ui/export/export_table.h"

#include "platform/db/db.h"
#include "platform/rtl/date_time_format.h"
#include "platform/rtl/format_float.h"

namespace zplat {
namespace {

// Types not named here, memos among them, are exported as text.
TExportKind KindOf(TFieldType Type) {
  switch (Type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      return TExportKind::Integer;
    case ftFloat:
    case ftBCD:
      return TExportKind::Float;
    case ftCurrency:
      return TExportKind::Currency;
    case ftBoolean:
      return TExportKind::Boolean;
    case ftDate:
      return TExportKind::Date;
    case ftTime:
      return TExportKind::Time;
    case ftDateTime:
    case ftTimeStamp:
      return TExportKind::DateTime;
    default:
      return TExportKind::Text;
  }
}

// Memo, formatted memo and Oracle CLOB fields are blob types too, but they hold text and are
// therefore let through.
bool IsBinary(TFieldType Type) {
  return Type == ftBytes || Type == ftVarBytes ||
         (IsBlobFieldType(Type) && Type != ftMemo && Type != ftFmtMemo && Type != ftOraClob);
}

TExportCell CellOf(TField& Field, TExportKind Kind, const TExportSettings& Settings) {
  TExportCell Cell;
  // A binary field leaves with Null still true, so for the writers it looks the same as a NULL
  // value.
  if (Field.IsNull() || IsBinary(Field.DataType())) {
    Cell.Text = Settings.NullText;
    return Cell;
  }
  Cell.Null = false;
  switch (Kind) {
    case TExportKind::Text:
      Cell.Text = Field.AsString();
      break;
    case TExportKind::Integer:
      Cell.Number = double(Field.AsLargeInt());
      Cell.Text = FormatFloat(Settings.IntegerFormat, Cell.Number, Settings.Format);
      break;
    case TExportKind::Float:
      Cell.Number = Field.AsFloat();
      Cell.Text = FormatFloat(Settings.FloatFormat, Cell.Number, Settings.Format);
      break;
    case TExportKind::Currency: {
      // Rounded from the exact currency value, not from its nearest double.
      const TCurrency Value = Field.AsCurrency();
      // The currency value is a scaled integer; dividing by its scale gives the amount for typed
      // cells, while the text below is formatted from the integer itself.
      Cell.Number = double(Value) / CURRENCY_SCALE;
      Cell.Text = FormatCurr(Settings.CurrencyFormat, Value, Settings.Format);
      break;
    }
    case TExportKind::Boolean:
      Cell.Number = Field.AsBoolean() ? 1 : 0;
      Cell.Text = Field.AsBoolean() ? Settings.TrueText : Settings.FalseText;
      break;
    case TExportKind::Date:
    case TExportKind::Time:
    case TExportKind::DateTime:
      Cell.Number = Field.AsDateTime();
      Cell.Text = FormatDateTime(Kind == TExportKind::Date   ? Settings.DateFormat
                                 : Kind == TExportKind::Time ? Settings.TimeFormat
                                                             : Settings.DateTimeFormat,
                                 Cell.Number, Settings.Format);
      break;
  }
  return Cell;
}

// Puts the dataset back on its record and lets its controls show again, however the reading
// ends.
class TPositionKeeper {
 public:
  explicit TPositionKeeper(TDataSet& DataSet) : FDataSet(DataSet) {
    FDataSet.DisableControls();
    // With no record or no bookmark support FMark stays empty, which tells the destructor not to
    // move the dataset.
    if (!FDataSet.IsEmpty() && FDataSet.BookmarkAvailable()) FMark = FDataSet.Bookmark();
  }
  ~TPositionKeeper() {
    // An exception leaving a destructor would end the program, so a failed jump is swallowed, and
    // EnableControls still runs to balance DisableControls.
    try {
      if (!FMark.empty()) FDataSet.GotoBookmark(FMark);
    } catch (...) {
      // A record gone meanwhile leaves the dataset where the reading ended.
    }
    FDataSet.EnableControls();
  }
  TPositionKeeper(const TPositionKeeper&) = delete;
  TPositionKeeper& operator=(const TPositionKeeper&) = delete;

 private:
  TDataSet& FDataSet;
  TBookmark FMark;
};

}  // namespace

TExportTable ReadExportTable(TDataSet& DataSet, const TExportSettings& Settings) {
  TExportTable Table;
  Table.Settings = Settings;
  // Both checks come before the keeper exists, so if they raise, neither the position nor the
  // controls have been touched.
  DataSet.CheckActive();
  DataSet.CheckBrowseMode();
  std::vector<TField*> Fields;
  for (int I = 0; I < DataSet.FieldCount(); ++I) {
    TField* Field = DataSet.Fields()[I];
    if (!Field->Visible()) continue;
    // Fields and Columns grow together, so index C means the same field in both, and every row
    // gets exactly one cell per column.
    Fields.push_back(Field);
    Table.Columns.push_back({Field->DisplayLabel(), KindOf(Field->DataType())});
  }
  // Must be created before First moves the dataset, or the user's record would be lost.
  TPositionKeeper Keeper(DataSet);
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
    // The reference holds only for this pass, because adding the next row may move the rows in
    // memory.
    std::vector<TExportCell>& Row = Table.Rows.emplace_back();
    for (size_t C = 0; C < Fields.size(); ++C)
      Row.push_back(CellOf(*Fields[C], Table.Columns[C].Kind, Settings));
  }
  return Table;
}

}  // namespace zplat
