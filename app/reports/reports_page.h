// The content of the register area's page "RAPORLAR": which register to report, the report
// options, and the serial-number and date ranges with their "YENİ", "RAPORLA" and "EXPORT"
// buttons (tag 1 reports, tag 2 exports). The main window connects the buttons.
#pragma once

#include <QWidget>

#include "platform/ui/date_edit/date_edit.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvadin {

class TReportsPage : public QWidget {
 public:
  explicit TReportsPage(QWidget* Parent);

  QRadioButton* RGELEN;  // "GELEN EVRAK", chosen at start
  QRadioButton* RGIDEN;  // "GİDEN EVRAK"
  QCheckBox* CheckBox1;  // the period's name on every page
  QCheckBox* CheckBox2;  // every record, the ranges ignored
  QLineEdit* BA_NO;      // "Başlangıç No"
  QLineEdit* BI_NO;      // "Bitiş No"
  // The date boxes take a date typed as the register's grid takes it; an empty or wrong one
  // is refused when a button reads it.
  zplat::TDateEdit* BA_TA;  // "Başlangıç Tarihi"
  zplat::TDateEdit* BI_TA;  // "Bitiş Tarihi"
  // The serial-number box: "YENİ", "RAPORLA", "EXPORT".
  QPushButton *SpeedButton1, *NoReport, *NoExport;
  // The date box: "YENİ", "RAPORLA", "EXPORT".
  QPushButton *SpeedButton5, *DateReport, *DateExport;
};

// The tag a report or export button carries: 1 reports, 2 exports.
int TagOf(const QObject* Button);

}  // namespace korvadin
