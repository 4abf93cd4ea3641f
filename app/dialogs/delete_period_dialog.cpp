/*
 * Asks for a period's password and a tick before the period may be deleted, and reports the answer
 * in drm. ShowModal stores the expected password, resets the controls and blocks until the dialog
 * closes; the caller then reads drm. Nothing is deleted here.
 */
#include "app/dialogs/delete_period_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/data/period_password.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/events/guarded_handler.h"

namespace korvadin {

Tdonem_sil* donem_sil = nullptr;

Tdonem_sil::Tdonem_sil(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Dönem Sil"));
  Edit2 = new QLineEdit(this);
  Edit2->setMaxLength(20);
  Edit2->setMinimumWidth(160);
  CheckBox1 = new QCheckBox(QStringLiteral("Aktif Dönemi Silme işlemini onaylıyorum."), this);
  RzButton1 = new QPushButton(QStringLiteral("Tamam"), this);
  RzButton2 = new QPushButton(QStringLiteral("Vazgeç"), this);
  auto* password = new QHBoxLayout;
  password->addWidget(new QLabel(QStringLiteral("Dönem Şifresi :"), this));
  password->addWidget(Edit2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(RzButton1);
  buttons->addWidget(RzButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(password);
  layout->addWidget(CheckBox1);
  layout->addLayout(buttons);
  // The window takes the layout's size hint and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  zplat::ConnectGuarded(RzButton1, &QPushButton::clicked, this, [this](bool) { RzButton1Click(); });
  zplat::ConnectGuarded(RzButton2, &QPushButton::clicked, this, [this](bool) { reject(); });
  donem_sil = this;
}

Tdonem_sil::~Tdonem_sil() {
  // The pointer is cleared only when it still names this dialog, so destroying an older one does
  // not drop a newer one.
  if (donem_sil == this) donem_sil = nullptr;
}

void Tdonem_sil::ShowModal(const std::string& Password) {
  FPassword = Password;
  // The reset must come before exec, or a confirmation from an earlier showing would still stand
  // in drm when this one is cancelled.
  FormShow();
  exec();
}

void Tdonem_sil::FormShow() {
  CheckBox1->setChecked(false);
  Edit2->clear();
  drm = false;
}

void Tdonem_sil::RzButton1Click() {
  // The password is checked before the tick, so a wrong one is reported even when the tick is
  // missing.
  if (!PeriodPasswordMatches(Edit2->text().toStdString(), FPassword)) {
    Edit2->clear();
    Edit2->setFocus();
    zplat::MessageDlg("\r\nHatalı şifre.", zplat::TMsgDlgType::mtWarning,
                      zplat::TMsgDlgButtons::mbOK);
    return;
  }
  // A right password without the tick leaves the dialog open, with the password still in its box
  // and no message.
  if (!CheckBox1->isChecked()) return;
  drm = true;
  accept();
}

}  // namespace korvadin
