// The delete-period dialog: the period's password and a confirmation tick. It confirms only
// when the password matches the selected period's and the tick is set.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace korvadin {

class Tdonem_sil : public QDialog {
 public:
  explicit Tdonem_sil(QWidget* Parent = nullptr);
  ~Tdonem_sil() override;

  QLineEdit* Edit2;      // password, at most 20 characters
  QCheckBox* CheckBox1;  // "Aktif Dönemi Silme işlemini onaylıyorum."
  QPushButton* RzButton1;
  QPushButton* RzButton2;
  // True when the user confirmed.
  bool drm = false;

  // Shows the dialog modally for a period whose stored password is Password (empty for a
  // period without one): the password emptied, the tick cleared, drm false.
  void ShowModal(const std::string& Password);

 private:
  void FormShow();
  void RzButton1Click();

  std::string FPassword;
};

// The program's one delete-period dialog while it exists.
extern Tdonem_sil* donem_sil;

}  // namespace korvadin
