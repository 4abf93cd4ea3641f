/*
 * Changes the password and protection flag stored in the current row of a periods dataset.
 * ShowModal borrows the dataset for the length of exec, and the confirm handler checks the old
 * password against the row, then edits and posts both fields together. A wrong password or a
 * failed post leaves the dialog open, so another attempt can be made on the same row.
 */
#include "app/dialogs/password_change_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/data/period_password.h"
#include "app/dialogs/dialog_borders.h"
#include "platform/db/dataset/dataset.h"
#include "platform/db/fields/field.h"
#include "platform/db/types/dataset_state.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/events/guarded_handler.h"

namespace korvadin {

Tsifre_degis* sifre_degis = nullptr;

Tsifre_degis::Tsifre_degis(QWidget* Parent)
    : QDialog(Parent, SINGLE_BORDER_DIALOG) {
  setWindowTitle(QStringLiteral("Şifre Değişimi :"));
  Edit1 = new QLineEdit(this);
  Edit2 = new QLineEdit(this);
  Edit2->setMaxLength(20);
  Edit1->setMinimumWidth(180);
  CheckBox1 = new QCheckBox(QStringLiteral("Dönem Şifre Korumalı"), this);
  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("Eski Şifre"), this), 0, 0);
  fields->addWidget(Edit1, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("Yeni Şifre"), this), 1, 0);
  fields->addWidget(Edit2, 1, 1);
  fields->addWidget(CheckBox1, 2, 1);
  RzButton1 = new QPushButton(QStringLiteral("Tamam"), this);
  RzButton2 = new QPushButton(QStringLiteral("Vazgeç"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(RzButton1);
  buttons->addWidget(RzButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  zplat::ConnectGuarded(RzButton1, &QPushButton::clicked, this, [this](bool) { RzButton1Click(); });
  zplat::ConnectGuarded(RzButton2, &QPushButton::clicked, this, [this](bool) { reject(); });
  sifre_degis = this;
}

Tsifre_degis::~Tsifre_degis() {
  // A later dialog may have taken over the pointer; in that case it is left alone.
  if (sifre_degis == this) sifre_degis = nullptr;
}

void Tsifre_degis::ShowModal(zplat::TDataSet& Periods) {
  // The dataset is borrowed, not owned. It must stay open and on the chosen row until exec
  // returns, because the row is read only at the click.
  FPeriods = &Periods;
  FormShow();
  exec();
  // Forgotten after closing, so the dialog keeps no pointer to a dataset that may be gone before
  // the next showing.
  FPeriods = nullptr;
}

void Tsifre_degis::FormShow() {
  Edit1->clear();
  Edit2->clear();
  Edit1->setFocus();
}

void Tsifre_degis::RzButton1Click() {
  // FPeriods is set here because the button can be clicked only while ShowModal is running.
  zplat::TDataSet& periods = *FPeriods;
  // The stored password is read from the row at each click, so the check follows the row's present
  // content.
  if (!PeriodPasswordMatches(Edit1->text().toStdString(),
                             periods.FieldByName("SIFRE")->AsString())) {
    zplat::MessageDlg("\r\nEski şifre hatalı !", zplat::TMsgDlgType::mtWarning,
                      zplat::TMsgDlgButtons::mbOK);
    return;
  }
  // The row enters edit state only after the old password has matched; a refused attempt leaves
  // the dataset as it was.
  periods.Edit();
  try {
    periods.FieldByName("SIFRE")->SetAsString(Edit2->text().toStdString());
    // The flag is written from the tick as it stands, so confirming can change the protection
    // along with the password.
    periods.FieldByName("SIFRES")->SetAsBoolean(CheckBox1->isChecked());
    periods.Post();
  } catch (...) {
    // Left in edit state, the new password would be posted by whatever moves the list next.
    if (periods.State() == zplat::TDataSetState::dsEdit) periods.Cancel();
    // Passed on so that the guarded click handler deals with the failure; accept is skipped and
    // the dialog stays open.
    throw;
  }
  accept();
}

}  // namespace korvadin
