// What an export writes: the visible fields of a dataset under their display labels and every
// record's values, typed and as text under the export's fixed settings. Every writer works
// from this, so all formats agree on the values.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"

namespace zplat {

class TDataSet;
class TField;

// The settings the program fixes for every export.
struct TExportSettings {
  std::string IntegerFormat = "#,###,##0";
  std::string FloatFormat = "#,###,##0.00";
  std::string CurrencyFormat = "\xE2\x82\xBA#,###,##0.00";  // the Turkish lira sign first
  std::string DateFormat = "dd/MM/yyyy";                    // "/" is the date separator: 17.09.2026
  std::string TimeFormat = "hh:mm";
  std::string DateTimeFormat = "dd/MM/yyyy hh:mm:ss";
  std::string TrueText = "true";
  std::string FalseText = "false";
  std::string NullText;  // NULL values are written empty
  // Separators and the rest of the record the texts above are written under.
  TFormatSettings Format = [] {
    TFormatSettings Settings;
    Settings.DecimalSeparator = ',';
    Settings.ThousandSeparator = '.';
    Settings.DateSeparator = '.';
    Settings.TimeSeparator = ':';
    return Settings;
  }();
};

enum class TExportKind { Text, Integer, Float, Currency, Boolean, Date, Time, DateTime };

struct TExportColumn {
  std::string Label;
  TExportKind Kind = TExportKind::Text;
  bool IsNumber() const {
    return Kind == TExportKind::Integer || Kind == TExportKind::Float ||
           Kind == TExportKind::Currency;
  }
};

struct TExportCell {
  bool Null = true;
  // Numbers, booleans (1 or 0) and date-times (days since 30.12.1899, the spreadsheet serial).
  double Number = 0;
  // Text values as they are; the others as the settings write them; NULL as NullText.
  std::string Text;
};

struct TExportTable {
  std::vector<TExportColumn> Columns;
  std::vector<std::vector<TExportCell>> Rows;
  TExportSettings Settings;
};

// Every record of DataSet from its first, the visible fields in order; the dataset's record
// and its controls are as they were afterwards, also after a failure. Binary fields (BLOBs
// other than memos, byte fields) are written empty.
TExportTable ReadExportTable(TDataSet& DataSet, const TExportSettings& Settings = {});

}  // namespace zplat
