// The general settings dialog: how many days ahead the reminders look, kept in "Ayarlar.ini",
// and the reset of both register grids to their designed columns.
#pragma once

#include <QDialog>
#include <cstdint>

class QLineEdit;
class QPushButton;

namespace korvadin {

class TAYAR_FORMU : public QDialog {
 public:
  explicit TAYAR_FORMU(QWidget* Parent = nullptr);
  ~TAYAR_FORMU() override;

  QLineEdit* Edit1;  // the days ahead
  QPushButton* RzButton4;  // "Ayarları Kaydet"
  QPushButton* RzButton1;  // "Vazgeç"
  QPushButton* RzButton2;  // "Varsayılan Sütun Ayarları"

  // Shows the dialog modally with the days stored now.
  void ShowModal();

  // The day box's text as a whole decimal number in 32 bits, -1 for any other text.
  static int32_t DayCount(const QString& Text);

 private:
  void FormShow();
  void RzButton4Click();
  void RzButton2Click();
};

// The program's one settings dialog while it exists.
extern TAYAR_FORMU* AYAR_FORMU;

}  // namespace korvadin
