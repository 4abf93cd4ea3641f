/*
 * Builds the reports page from top to bottom: the register choice, the two options and the two
 * range boxes. RangeBox lays out both pairs of editors alike and hands its three buttons back
 * through reference parameters. Each button carries its number as a dynamic property that TagOf
 * reads back, so one handler can serve a report button and its export neighbour. No signal is
 * connected here; the widgets are reached through the page's members.
 */
#include "app/reports/reports_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace korvadin {
namespace {

const char* const TAG = "tag";

QPushButton* AddButton(QWidget* Box, QHBoxLayout& Row, const char* Caption, int Tag) {
  auto* Button = new QPushButton(QString::fromUtf8(Caption), Box);
  Button->setProperty(TAG, Tag);
  Row.addWidget(Button);
  return Button;
}

// A range box: two captioned editors over the "YENİ", "RAPORLA" and "EXPORT" buttons.
QGroupBox* RangeBox(QWidget* Parent, const char* Title, const char* FromCaption, QWidget* From,
                    const char* ToCaption, QWidget* To, QPushButton*& New, QPushButton*& Report,
                    QPushButton*& Export) {
  auto* Box = new QGroupBox(QString::fromUtf8(Title), Parent);
  auto* Grid = new QGridLayout(Box);
  // The editors come in without a parent; from here on the box owns them and deletes them with
  // itself.
  From->setParent(Box);
  To->setParent(Box);
  Grid->addWidget(new QLabel(QString::fromUtf8(FromCaption), Box), 0, 0);
  Grid->addWidget(From, 0, 1);
  Grid->addWidget(new QLabel(QString::fromUtf8(ToCaption), Box), 1, 0);
  Grid->addWidget(To, 1, 1);
  auto* Row = new QHBoxLayout;
  New = AddButton(Box, *Row, "YENİ", 0);
  Report = AddButton(Box, *Row, "RAPORLA", 1);
  Export = AddButton(Box, *Row, "EXPORT", 2);
  // Row 2, column 0, one row high and two columns wide: the buttons run below both the captions
  // and the editors.
  Grid->addLayout(Row, 2, 0, 1, 2);
  return Box;
}

}  // namespace

// An object that never got the property yields an invalid QVariant, which toInt() turns into 0,
// the same tag as "YENİ".
int TagOf(const QObject* Button) { return Button->property(TAG).toInt(); }

TReportsPage::TReportsPage(QWidget* Parent) : QWidget(Parent) {
  auto* Layout = new QVBoxLayout(this);

  auto* Kind = new QGroupBox(QStringLiteral("Rapor Alınacak Evrak Türü"), this);
  auto* KindRow = new QHBoxLayout(Kind);
  RGELEN = new QRadioButton(QStringLiteral("GELEN EVRAK"), Kind);
  RGIDEN = new QRadioButton(QStringLiteral("GİDEN EVRAK"), Kind);
  // Both radio buttons have Kind as their parent, so Qt lets only one be on; checking one at the
  // start means there is a choice from the beginning.
  RGELEN->setChecked(true);
  KindRow->addWidget(RGELEN);
  KindRow->addWidget(RGIDEN);
  Layout->addWidget(Kind);

  auto* Options = new QGroupBox(QStringLiteral("Raporlama Seçenekleri"), this);
  auto* OptionRows = new QVBoxLayout(Options);
  CheckBox1 = new QCheckBox(QStringLiteral("Sayfa Başlarında Dönem adı bulunsun"), Options);
  CheckBox2 = new QCheckBox(QStringLiteral("Sorgulama Kriteri Kullanma (Tüm Kayıtlar Listelensin)"),
                            Options);
  OptionRows->addWidget(CheckBox1);
  OptionRows->addWidget(CheckBox2);
  Layout->addWidget(Options);

  auto* Ranges = new QGroupBox(QStringLiteral("Raporlama, Export ve Raporlama Kriterleri"), this);
  auto* RangeRow = new QHBoxLayout(Ranges);
  BA_NO = new QLineEdit;
  BI_NO = new QLineEdit;
  RangeRow->addWidget(RangeBox(Ranges, "Sıra Numarası Aralığına Göre", "Başlangıç No", BA_NO,
                               "Bitiş No", BI_NO, SpeedButton1, NoReport, NoExport));
  BA_TA = new zplat::TDateEdit;
  BI_TA = new zplat::TDateEdit;
  for (zplat::TDateEdit* Date : {BA_TA, BI_TA}) Date->SetEmptyAllowed(false);
  RangeRow->addWidget(RangeBox(Ranges, "Tarih Aralığına Göre", "Başlangıç Tarihi", BA_TA,
                               "Bitiş Tarihi", BI_TA, SpeedButton5, DateReport, DateExport));
  Layout->addWidget(Ranges);
  // The stretch takes up spare height, so the groups stay together at the top when the page grows.
  Layout->addStretch(1);
}

}  // namespace korvadin
