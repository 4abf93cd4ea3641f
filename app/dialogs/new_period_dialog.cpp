/*
 * Collects the name, password and protection tick of a new period without storing them anywhere
 * itself. ShowModal clears drm, runs the dialog and returns; drm then says whether the three
 * controls hold a confirmed entry. The controls are not cleared between showings, so they may hold
 * text even after a cancelled one.
 */
#include "app/dialogs/new_period_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_borders.h"
#include "platform/ui/events/guarded_handler.h"

namespace korvadin {

Tyeni_donem_* yeni_donem_ = nullptr;

Tyeni_donem_::Tyeni_donem_(QWidget* Parent)
    : QDialog(Parent, SINGLE_BORDER_DIALOG) {
  setWindowTitle(QStringLiteral("Yeni Dönem Oluştur"));
  auto* fields = new QGridLayout;
  Edit1 = new QLineEdit(this);
  Edit1->setMaxLength(25);
  Edit2 = new QLineEdit(this);
  Edit2->setMaxLength(20);
  CheckBox1 = new QCheckBox(QStringLiteral("Dönem Şifre Korumalı"), this);
  fields->addWidget(new QLabel(QStringLiteral("Dönem Adı"), this), 0, 0);
  fields->addWidget(Edit1, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("Giriş Şifresi"), this), 1, 0);
  fields->addWidget(Edit2, 1, 1);
  fields->addWidget(CheckBox1, 2, 1);
  RzButton1 = new QPushButton(QStringLiteral("Oluştur"), this);
  RzButton2 = new QPushButton(QStringLiteral("Vazgeç"), this);
  // Enter in either text box presses this button, so it passes through the same name check as a
  // click.
  RzButton1->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(RzButton1);
  buttons->addWidget(RzButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Edit1->setMinimumWidth(220);
  zplat::ConnectGuarded(RzButton1, &QPushButton::clicked, this, [this](bool) { RzButton1Click(); });
  zplat::ConnectGuarded(RzButton2, &QPushButton::clicked, this, [this](bool) { reject(); });
  yeni_donem_ = this;
}

Tyeni_donem_::~Tyeni_donem_() {
  // Only the dialog the global pointer currently names may clear it.
  if (yeni_donem_ == this) yeni_donem_ = nullptr;
}

void Tyeni_donem_::ShowModal() {
  FormShow();
  exec();
}

void Tyeni_donem_::FormShow() {
  // Cleared on each showing because the dialog object is reused; "Vazgeç" and Esc do not set it
  // themselves.
  drm = false;
  Edit1->setFocus();
}

void Tyeni_donem_::RzButton1Click() {
  // The trimmed name is written back to the box, because the caller reads the name from there: "
  // 2026 " is handed on as "2026".
  Edit1->setText(Edit1->text().trimmed());
  // A name of spaces alone is empty by now and keeps the dialog open without a message.
  if (Edit1->text().isEmpty()) return;
  drm = true;
  accept();
}

}  // namespace korvadin
